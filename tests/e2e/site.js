// The site under test: an instance made by scripts/serve.sh (exactly as
// `make serve` makes it) in a temporary directory, served by lighttpd on a
// free port, and a fresh headless chromium driven by playwright-core.
'use strict';
const { chromium } = require('playwright-core');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');

const SOURCE = path.resolve(__dirname, '..', '..');
const BUILD = process.env.TOVI_BUILD || path.join(SOURCE, 'build');
const LAUNCH_ARGS = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'];

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// Starts the site; `serveOutput` is what serve.sh printed.
async function startSite() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tovi-e2e-'));
  const instance = path.join(dir, 'site');
  const port = await freePort();
  const serveOutput = execFileSync(path.join(SOURCE, 'scripts', 'serve.sh'), [BUILD], {
    env: { ...process.env, INSTANCE: instance, PORT: String(port) }, encoding: 'utf8',
  });
  return {
    dir, instance, port, serveOutput,
    // Runs make serve's script again on the same instance and port.
    serveAgain() {
      return execFileSync(path.join(SOURCE, 'scripts', 'serve.sh'), [BUILD], {
        env: { ...process.env, INSTANCE: instance, PORT: String(port) }, encoding: 'utf8',
      });
    },
    // Sets the administrator password as the README says.
    setAdminPassword(password) {
      execFileSync(path.join(SOURCE, 'scripts', 'admin-password.sh'), [instance], { input: password + '\n' });
    },
    base: `http://127.0.0.1:${port}`,
    url(query) { return `http://127.0.0.1:${port}/cgi-bin/tovi${query ? '?' + query : ''}`; },
    // The mobile program on the same data.
    mobileUrl(query) { return `http://127.0.0.1:${port}/cgi-bin/kesra${query ? '?' + query : ''}`; },
    stop() {
      execFileSync(path.join(SOURCE, 'scripts', 'web-server.sh'), ['stop', path.join(instance, 'run')]);
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}

// A browser with a profile of its own, gone when closed; `options` (such as
// a handset's viewport and user agent) replace the desktop defaults.
async function openBrowser(options = {}) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'tovi-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true, args: LAUNCH_ARGS, viewport: { width: 1280, height: 900 }, locale: 'ja-JP',
    ...options,
  });
  context.setDefaultTimeout(20000);
  const close = context.close.bind(context);
  context.close = async () => { await close(); fs.rmSync(profile, { recursive: true, force: true }); };
  return context;
}

// A plain HTTP GET (no browser): status, headers and body bytes.
function get(url) {
  return new Promise((resolve, reject) => {
    http.get(url, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks) }));
    }).on('error', reject);
  });
}

// Saves a screenshot when SCREENSHOTS names a directory.
async function shot(page, name) {
  if (!process.env.SCREENSHOTS) return;
  fs.mkdirSync(process.env.SCREENSHOTS, { recursive: true });
  await page.screenshot({ path: path.join(process.env.SCREENSHOTS, name + '.png'), fullPage: true });
}

module.exports = { startSite, openBrowser, get, shot };

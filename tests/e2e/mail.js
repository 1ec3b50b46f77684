// Real mail servers for the browser tests: exim4 and dovecot on loopback,
// started by scripts/mail-peers.sh (mailboxes alice and bob, read through
// POP3; further mailboxes take mail into a Maildir that is read directly),
// and a decoder of the messages the site sends.
'use strict';
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');

const SOURCE = path.resolve(__dirname, '..', '..');
const SCRIPT = path.join(SOURCE, 'scripts', 'mail-peers.sh');
const POP_PASSWORDS = { alice: 'secret', bob: 'pa ss word' };

// Starts the servers; `boxes` are mailboxes besides alice and bob.
function startMailPeers(boxes = []) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tovi-e2e-mail-'));
  fs.chmodSync(dir, 0o755);
  const run = path.join(dir, 'run');
  execFileSync(SCRIPT, ['start', run], { stdio: ['ignore', 'ignore', 'inherit'] });
  const env = fs.readFileSync(path.join(run, 'ports.env'), 'utf8');
  for (const box of boxes) {
    const home = path.join(run, 'maildirs', box);
    fs.mkdirSync(home, { recursive: true });
    execFileSync('chown', ['-R', 'Debian-exim:Debian-exim', home]);
  }
  return {
    smtpPort: Number(/SMTP_PORT=(\d+)/.exec(env)[1]),
    popPort: Number(/POP_PORT=(\d+)/.exec(env)[1]),
    // The decoded messages of a Maildir mailbox, taken out of it.
    takeMaildir(box) {
      const inbox = path.join(run, 'maildirs', box, 'Maildir', 'new');
      if (!fs.existsSync(inbox)) return [];
      return fs.readdirSync(inbox).sort().map((name) => {
        const file = path.join(inbox, name);
        const raw = fs.readFileSync(file, 'latin1');
        fs.rmSync(file);
        return decodeMail(raw);
      });
    },
    stop() {
      execFileSync(SCRIPT, ['stop', run]);
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}

// One POP3 session: ask(line, multiline) answers the server's reply.
function popSession(port) {
  const socket = net.connect(port, '127.0.0.1');
  let data = Buffer.alloc(0);
  let pending = null;
  function check() {
    if (!pending) return;
    const text = data.toString('latin1');
    const lineEnd = text.indexOf('\r\n');
    if (lineEnd < 0) return;
    let end = lineEnd + 2;
    if (text.startsWith('+OK') && pending.multi) {
      const stop = text.indexOf('\r\n.\r\n', lineEnd);
      if (stop < 0) return;
      end = stop + 5;
    }
    const reply = text.slice(0, end);
    data = data.subarray(end);
    const done = pending;
    pending = null;
    if (reply.startsWith('+OK')) done.resolve(reply);
    else done.reject(new Error('POP3: ' + reply));
  }
  socket.on('data', (chunk) => { data = Buffer.concat([data, chunk]); check(); });
  socket.on('error', (e) => { if (pending) pending.reject(e); });
  return {
    ask(line, multi = false) {
      return new Promise((resolve, reject) => {
        pending = { resolve, reject, multi };
        if (line) socket.write(line + '\r\n');
        check();
      });
    },
    close() { socket.end(); },
  };
}

// Every message of a POP3 mailbox, taken out of it and decoded.
async function takePop(port, user) {
  const pop = popSession(port);
  try {
    await pop.ask(null);
    await pop.ask('USER ' + user);
    await pop.ask('PASS ' + POP_PASSWORDS[user]);
    const count = Number(/^\+OK (\d+)/.exec(await pop.ask('STAT'))[1]);
    const mails = [];
    for (let i = 1; i <= count; i++) {
      const reply = await pop.ask('RETR ' + i, true);
      const body = reply.slice(reply.indexOf('\r\n') + 2, reply.length - 3).replace(/^\.\./gm, '.');
      mails.push(decodeMail(body));
      await pop.ask('DELE ' + i);
    }
    await pop.ask('QUIT');
    return mails;
  } finally {
    pop.close();
  }
}

// Waits until `take` has given `count` messages (or 15 s passed) and
// answers them all.
async function collect(take, count) {
  const mails = [];
  for (let i = 0; i < 150 && mails.length < count; i++) {
    mails.push(...(await take()));
    if (mails.length < count) await new Promise((r) => setTimeout(r, 100));
  }
  return mails;
}

function decodeWords(text) {
  return text.replace(/\?=\s+=\?/g, '?==?').replace(/=\?([^?]+)\?([BbQq])\?([^?]*)\?=/g, (m, charset, kind, data) => {
    const bytes = kind.toUpperCase() === 'B' ? Buffer.from(data, 'base64')
      : Buffer.from(data.replace(/_/g, ' ').replace(/=([0-9A-Fa-f]{2})/g, (x, h) => String.fromCharCode(parseInt(h, 16))), 'latin1');
    return new TextDecoder(charset.toLowerCase()).decode(bytes);
  });
}

// A message as { from, to, subject, text }.
function decodeMail(raw) {
  const split = raw.indexOf('\r\n\r\n');
  const head = raw.slice(0, split).replace(/\r\n[ \t]+/g, ' ');
  const body = raw.slice(split + 4);
  const header = (name) => {
    const m = new RegExp('^' + name + ':\\s*(.*)$', 'im').exec(head);
    return m ? m[1] : '';
  };
  const charset = (/charset="?([^";\s]+)/i.exec(header('Content-Type')) || [, 'us-ascii'])[1].toLowerCase();
  const bytes = /base64/i.test(header('Content-Transfer-Encoding')) ? Buffer.from(body, 'base64') : Buffer.from(body, 'latin1');
  return {
    from: decodeWords(header('From')),
    to: decodeWords(header('To')),
    subject: decodeWords(header('Subject')),
    text: new TextDecoder(charset).decode(bytes).replace(/\r\n/g, '\n'),
  };
}

module.exports = { startMailPeers, takePop, collect, decodeMail };

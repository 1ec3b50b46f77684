// End-to-end tests of a served site in a real browser: the flow of a firm's
// first day (administrator, group, user, login, top page, a setting,
// logout), the site password, refused passwords, and what the web server
// must never hand out.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startSite, openBrowser, get, shot } = require('./site');

let site, browser, page;
const USER = { lastname: '山田', firstname: '太郎', email: 'yamada@example.co.jp', password: 'first-pw-1' };
const NEW_PASSWORD = 'yamada-pw-2';
const GROUP = '工事部';

before(async () => {
  site = await startSite();
  browser = await openBrowser();
  page = await browser.newPage();
});

after(async () => {
  if (browser) await browser.close();
  if (site) site.stop();
});

function adminPassword() {
  const m = /管理者パスワード \(administrator password\): (\S+)/.exec(site.serveOutput);
  assert.ok(m, 'make serve prints the administrator password:\n' + site.serveOutput);
  return m[1];
}

// Submits a form and waits until the browser has settled on the next page
// (through redirects and the script hops of the sign-in pages).
async function submit(selector, waitFor) {
  await Promise.all([page.waitForURL(waitFor), page.click(selector)]);
  await page.waitForLoadState('load');
}

async function adminLogin(password) {
  await page.context().clearCookies();
  await page.goto(site.url('_d=system&_f=index'));
  await page.fill('#admin #password', password);
  await submit('#admin button[type=submit]', /_d=system&_f=index/);
}

async function userLogin(name, password) {
  await page.goto(site.url());
  await page.selectOption('#gid', { label: GROUP });
  await page.selectOption('#uid', { label: name });
  await page.fill('#login #password', password);
  await page.click('#login button[type=submit]');
}

// Runs fn and gives its duration in milliseconds.
async function timed(fn) {
  const start = Date.now();
  await fn();
  return Date.now() - start;
}

test('the login page is in Japanese', async () => {
  await page.goto(site.url());
  assert.equal(await page.getAttribute('html', 'lang'), 'ja');
  assert.match(await page.textContent('.gatebox .sub'), /ユーザーを選んでパスワードを入力してください/);
  assert.equal(await page.textContent('#login button[type=submit]'), 'ログイン');
  assert.equal(await page.evaluate(() => document.characterSet), 'Shift_JIS');
  await shot(page, 'login');
});

test('the web server hands out no data, log, settings, key or password file', async () => {
  const refused = ['/cgi-bin/ap.txt', '/cgi-bin/env.ini', '/cgi-bin/auth.txt', '/cgi-bin/mm.txt',
    '/cgi-bin/', '/db/', '/file/', '/log/', '/html/login.html', '/run/lighttpd.conf', '/run/port',
    '/tovi1001/../cgi-bin/ap.txt', '/cgi-bin/tovi/../ap.txt', '/cgi-bin/%61p.txt', '/cgi-bin/AP.TXT'];
  for (const url of refused) {
    const answer = await get(site.base + url);
    assert.ok(answer.status === 403 || answer.status === 404, `${url} answered ${answer.status}`);
  }
  // A file of each kind in each directory of the instance that must stay
  // out of reach, asked for by every path that could lead there.
  const fs = require('node:fs');
  assert.ok(fs.existsSync(site.instance + '/cgi-bin/ap.txt'));
  const planted = { 'cgi-bin': 'secret.key', db: 'user.dbf', file: 'e20250101.log', log: 'access.log',
    html: 'planted.html', run: 'planted.txt' };
  for (const [dir, name] of Object.entries(planted)) {
    fs.writeFileSync(`${site.instance}/${dir}/${name}`, 'planted secret');
    for (const url of [`/${dir}/${name}`, `/tovi1001/../${dir}/${name}`, `/cgi-bin/../${dir}/${name}`,
      `/tovi1001/%2e%2e/${dir}/${name}`, `/cgi-bin/tovi/../../${dir}/${name}`]) {
      const answer = await get(site.base + url);
      assert.ok(!answer.body.toString().includes('planted secret'), `${url} handed out ${dir}/${name}`);
    }
    fs.rmSync(`${site.instance}/${dir}/${name}`);
  }
  const css = await get(site.base + '/tovi1001/css/tovi.css');
  assert.equal(css.status, 200);
  assert.match(css.headers['content-type'], /^text\/css/);
});

test('a wrong administrator password waits and is refused', async () => {
  await page.goto(site.url('_d=system&_f=index'));
  await page.fill('#admin #password', 'not-the-password');
  const ms = await timed(() => submit('#admin button[type=submit]', /tovi/));
  assert.ok(ms >= 1900, `answered after ${ms} ms`);
  assert.match(await page.textContent('#message'), /管理者パスワードが違います/);
  await page.goto(site.url('_d=system&_f=index'));
  assert.equal(await page.locator('#admin').count(), 1, 'still asks for the password');
});

test('the administrator adds a group and a user', async () => {
  await adminLogin(adminPassword());
  await shot(page, 'admin-menu');
  await page.goto(site.url('_d=system&_f=group_new'));
  await page.fill('#group #name', GROUP);
  await submit('#save', /_f=groups/);
  assert.match(await page.textContent('#groups'), new RegExp(GROUP));

  await page.goto(site.url('_d=system&_f=user_new'));
  for (const key of ['lastname', 'firstname', 'email']) await page.fill('#' + key, USER[key]);
  await page.check(`#gids label:has-text("${GROUP}") input`);
  await page.fill('#password', USER.password);
  await page.fill('#retype', USER.password);
  await shot(page, 'admin-user-new');
  await submit('#save', /_f=users/);
  const users = await page.textContent('#users');
  assert.match(users, /山田 太郎|山田太郎/);
  assert.match(users, new RegExp(GROUP));
  await shot(page, 'admin-users');
});

test('a wrong user password waits and is refused', async () => {
  await page.context().clearCookies();
  const ms = await timed(async () => {
    await userLogin('山田 太郎', 'wrong-password');
    await page.waitForSelector('#message');
  });
  assert.ok(ms >= 1900, `answered after ${ms} ms`);
  assert.match(await page.textContent('#message'), /ユーザーまたはパスワードが違います/);
  await shot(page, 'error');
});

test('the user logs in, sees the top page, changes a setting and logs out', async () => {
  await userLogin('山田 太郎', USER.password);
  // The first login asks for the user's own password first.
  await page.waitForURL(/_f=first_login/);
  await shot(page, 'first-login');
  await page.fill('#password', NEW_PASSWORD);
  await page.fill('#retype', NEW_PASSWORD);
  await submit('#first button[type=submit]', /_f=index|_d=common&_f=&|_nc=1/);
  assert.match(await page.textContent('h1'), /山田 太郎 さん/);
  assert.equal(await page.locator('.bar nav a.on').textContent(), 'トップ');
  await shot(page, 'top');

  await page.goto(site.url('_d=user&_f=config'));
  assert.equal(await page.inputValue('#reload_ms'), '300000');
  await page.selectOption('#reload_ms', '600000');
  await submit('#save_reload', /_f=config/);
  assert.equal(await page.inputValue('#reload_ms'), '600000', 'the setting is kept');
  await shot(page, 'config');

  await submit('#logout', /tovi/);
  assert.match(await page.textContent('.gatebox .sub'), /ログアウトしました/);
  await page.goto(site.url('_d=common&_f=index'));
  assert.equal(await page.locator('#login').count(), 1, 'the top page asks for a login again');
  // The user who logged in last is offered before any group is chosen.
  await page.waitForFunction(() => document.getElementById('uid').value !== '');
  assert.equal(await page.$eval('#uid option:checked', (o) => o.textContent.replace(/\s+/g, ' ')), '山田 太郎');

  // The new password is the one that logs in now.
  await userLogin('山田 太郎', NEW_PASSWORD);
  await page.waitForURL(/_d=common&_f=index/);
  assert.match(await page.textContent('h1'), /山田 太郎 さん/);
});

// The periodic task's loop, which make serve starts beside the server, has
// run the task: its stamp names the minute.
async function taskStamped() {
  const stamp = path.join(site.instance, 'file', 'task.txt');
  for (let i = 0; i < 100 && !fs.existsSync(stamp); i++) await new Promise((r) => setTimeout(r, 100));
  assert.match(fs.readFileSync(stamp, 'utf8'), /^\d{4}\/\d{1,2}\/\d{1,2} \d{1,2}:\d{2}$/);
}

test('make serve runs the periodic task, again after a second make serve', async () => {
  assert.match(site.serveOutput, /periodic task: once a minute/);
  await taskStamped();
  fs.rmSync(path.join(site.instance, 'file', 'task.txt'));
  site.serveAgain();
  await taskStamped();
});

test('make serve again keeps the data; the console sets the administrator password', async () => {
  const output = site.serveAgain();
  assert.match(output, /administrator password: unchanged/);
  assert.doesNotMatch(output, /管理者パスワード \(administrator password\)/);
  await page.goto(site.url('_d=common&_f=index'));
  assert.match(await page.textContent('h1'), /山田 太郎 さん/, 'the login and the user outlive the restart');

  site.setAdminPassword('console-pw-4');
  await page.context().clearCookies();
  await page.goto(site.url('_d=system&_f=index'));
  await page.fill('#admin #password', 'console-pw-4');
  await submit('#admin button[type=submit]', /_d=system&_f=index/);
  assert.match(await page.textContent('h1'), /管理メニュー/);
  site.setAdminPassword(adminPassword());
  await userLogin('山田 太郎', NEW_PASSWORD);
  await page.waitForURL(/_d=common&_f=index/);
});

test('a page outside the template tree is refused', async () => {
  // Logged in from the test before, so the gate lets every area through.
  const attempts = ['_d=..&_f=cgi-bin/env', '_d=common&_f=../../cgi-bin/env', '_f=../cgi-bin/env',
    '_d=/etc&_f=passwd', '_d=common&_f=/etc/passwd', '_d=..%2F..%2F..%2Fetc&_f=passwd'];
  for (const query of attempts) {
    const response = await page.goto(site.url(query));
    const body = await response.text();
    assert.doesNotMatch(body, /HTML=|root:x:0/, `${query} showed a file outside the templates`);
    assert.match(await page.textContent('#code'), /エラー番号 11/, `${query} is refused as no page`);
  }
});

test('the site password page shows when one is set', async () => {
  const SITE_PASSWORD = 'site-pw-3';
  await adminLogin(adminPassword());
  await page.goto(site.url('_d=system&_f=security'));
  await page.check('#auth_on');
  await page.fill('#auth_pw', SITE_PASSWORD);
  await page.fill('#auth_rt', SITE_PASSWORD);
  await submit('#save_auth', /_f=security/);

  const other = await openBrowser();
  try {
    const visitor = await other.newPage();
    await visitor.goto(site.url());
    assert.match(await visitor.textContent('.gatebox .sub'), /このサイトを開くにはパスワードが必要です/);
    await shot(visitor, 'auth');
    await visitor.fill('#auth #password', 'wrong-site-password');
    const ms = await timed(async () => {
      await visitor.click('#auth button[type=submit]');
      await visitor.waitForSelector('#message');
    });
    assert.ok(ms >= 1900, `answered after ${ms} ms`);
    assert.match(await visitor.textContent('#message'), /サイトのパスワードが違います/);
    await visitor.goto(site.url());
    await visitor.fill('#auth #password', SITE_PASSWORD);
    await visitor.click('#auth button[type=submit]');
    await visitor.waitForSelector('#login');
  } finally {
    await other.close();
  }

  await page.goto(site.url('_d=system&_f=security'));
  await page.check('#auth_off');
  await submit('#save_auth', /_f=security/);
  assert.equal(await page.isChecked('#auth_off'), true);
});

// Opens each page and fails on a script error in it or on the error page.
async function visitAll(pages) {
  const errors = [];
  const onError = (e) => errors.push(e.message);
  page.on('pageerror', onError);
  try {
    for (const [name, query] of pages) {
      await page.goto(site.url(query));
      await page.waitForLoadState('load');
      if (await page.locator('#message').count() > 0) {
        assert.fail(`${query} shows the error page: ${await page.textContent('#code')}`);
      }
      assert.deepEqual(errors, [], `script errors on ${query}`);
      await shot(page, name);
    }
  } finally {
    page.off('pageerror', onError);
  }
}

test('every page opens without a script error', async () => {
  // Some data first: a link, a project and a phone memo.
  await adminLogin(adminPassword());
  await page.goto(site.url('_d=system&_f=links'));
  await page.fill('#link #name', '国土交通省');
  await page.fill('#link #url', 'https://www.mlit.go.jp/');
  await submit('#link button[type=submit]', /_f=links/);
  const ids = await page.evaluate(() => ({ lid: links[0].id }));
  await page.goto(site.url('_d=system&_f=users'));
  Object.assign(ids, await page.evaluate(() => ({ uid: users[0].id, gid: groups[0].id })));
  await visitAll([
    ['admin-index', '_d=system&_f=index'], ['admin-setup', '_d=system&_f=setup'],
    ['admin-users', '_d=system&_f=users'], ['admin-user-edit', `_d=system&_f=user_edit&uid=${ids.uid}`],
    ['admin-user-order', `_d=system&_f=user_order&gid=${ids.gid}`], ['admin-user-import', '_d=system&_f=user_import'],
    ['admin-groups', '_d=system&_f=groups'], ['admin-group-new', '_d=system&_f=group_new'],
    ['admin-group-edit', `_d=system&_f=group_edit&gid=${ids.gid}`], ['admin-group-order', '_d=system&_f=group_order'],
    ['admin-projects', '_d=system&_f=projects'], ['admin-links', '_d=system&_f=links'],
    ['admin-link-edit', `_d=system&_f=link_edit&lid=${ids.lid}`], ['admin-link-order', '_d=system&_f=link_order'],
    ['admin-holidays', '_d=system&_f=holidays'], ['admin-anniversaries', '_d=system&_f=anniversaries'],
    ['admin-anniversary-import', '_d=system&_f=anniversary_import'], ['admin-mail', '_d=system&_f=mail'],
    ['admin-security', '_d=system&_f=security'], ['admin-schedule-access', '_d=system&_f=schedule_access'],
    ['admin-schedule-access-edit', `_d=system&_f=schedule_access_edit&uid=${ids.uid}`],
  ]);

  await page.context().clearCookies();
  await userLogin('山田 太郎', NEW_PASSWORD);
  await page.waitForURL(/_d=common&_f=index/);
  await page.goto(site.url('_d=project&_f=new'));
  await page.fill('#code', 'K-2025-001');
  await page.fill('#name', '駅前ビル新築工事');
  await page.fill('#place', '東京都千代田区');
  await submit('#project button[type=submit]', /_f=view/);
  assert.match(await page.textContent('#name'), /駅前ビル新築工事/);
  const pid = await page.evaluate(() => p.id);
  await page.goto(site.url('_d=memo&_f=new'));
  await page.selectOption('#uid', { label: '山田 太郎' });
  await page.fill('#name', '佐藤建設 佐藤');
  await page.fill('#tel', '03-1234-5678');
  await page.check('#callback');
  await page.fill('#memo', '見積書の件でお電話ください。');
  await submit('#memo_form button[type=submit]', /view=sent/);
  assert.match(await page.textContent('#list'), /見積書の件/);
  const memoid = await page.evaluate(() => memos[0].id);
  await visitAll([
    ['top', '_d=common&_f=index'], ['user-index', '_d=user&_f=index'], ['user-view', `_d=user&_f=view&uid=${ids.uid}`],
    ['user-tree', '_d=user&_f=tree'], ['user-profile', '_d=user&_f=profile'], ['user-config', '_d=user&_f=config'],
    ['project-index', '_d=project&_f=index'], ['project-search', '_d=project&_f=search&text=%89%77'],
    ['project-view', `_d=project&_f=view&pid=${pid}`], ['project-edit', `_d=project&_f=edit&pid=${pid}`],
    ['project-export', '_d=project&_f=export'], ['memo-index', '_d=memo&_f=index'],
    ['memo-sent', '_d=memo&_f=index&view=sent'], ['memo-edit', `_d=memo&_f=edit&memoid=${memoid}&view=sent`],
    ['memo-config', '_d=memo&_f=config'],
  ]);
  await page.goto(site.url('_d=common&_f=index'));
  assert.match(await page.textContent('#memos'), /見積書の件/);
  assert.match(await page.textContent('#links'), /国土交通省/);
});

test('a login by GET is refused', async () => {
  await page.context().clearCookies();
  await page.goto(site.url());
  await page.selectOption('#gid', { label: GROUP });
  const uid = await page.getAttribute('#uid option:has-text("山田 太郎")', 'value');
  await page.goto(site.url(`_f=enter&uid=${uid}&password=${NEW_PASSWORD}`));
  await page.goto(site.url('_d=common&_f=index'));
  assert.equal(await page.locator('#login').count(), 1, 'a GET with the password logs nobody in');
});

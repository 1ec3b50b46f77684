// End-to-end tests of the schedule in a real browser: entries added,
// changed, left and deleted with their notices sent through a real exim and
// read back through dovecot; a tentative entry fixed on its middle
// candidate; a series changed for one occurrence, the later ones and the
// whole; a schedule list by mail; what each viewer sees in every view; the
// administration's calendar of old entries to purge.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startSite, openBrowser, shot } = require('./site');
const { startMailPeers, takePop, collect } = require('./mail');

let site, mail, browser, page;

// The firm: 山本 writes the entries; 佐藤 and 鈴木 receive their notices in
// the mailboxes alice and bob, 山本 in carol. 伊藤 (same group) and 田中
// (another group) may see only their own groups' schedules.
const USERS = {
  yamamoto: { last: '山本', first: '一郎', email: 'carol@mail.test', group: '工事部' },
  sato: { last: '佐藤', first: '花子', email: 'alice@mail.test', group: '工事部' },
  suzuki: { last: '鈴木', first: '次郎', email: 'bob@mail.test', group: '工事部' },
  ito: { last: '伊藤', first: '三郎', email: 'ito@example.jp', group: '工事部', own: true },
  tanaka: { last: '田中', first: '四郎', email: 'tanaka@example.jp', group: '営業部', own: true },
};

// Dates from today on, as [year, month, day].
function day(offset) {
  const t = new Date();
  t.setDate(t.getDate() + offset);
  return [t.getFullYear(), t.getMonth() + 1, t.getDate()];
}
function ymd(d) { return `year=${d[0]}&month=${d[1]}&day=${d[2]}`; }
// The first Monday at least `offset` days from today.
function monday(offset) {
  const t = new Date();
  t.setDate(t.getDate() + offset);
  while (t.getDay() !== 1) t.setDate(t.getDate() + 1);
  return [t.getFullYear(), t.getMonth() + 1, t.getDate()];
}
function plus(d, n) {
  const t = new Date(d[0], d[1] - 1, d[2] + n);
  return [t.getFullYear(), t.getMonth() + 1, t.getDate()];
}

before(async () => {
  mail = startMailPeers(['carol']);
  site = await startSite();
  browser = await openBrowser();
  page = await browser.newPage();
  page.on('dialog', (dialog) => dialog.accept());
});

after(async () => {
  if (browser) await browser.close();
  if (site) site.stop();
  if (mail) mail.stop();
});

function adminPassword() {
  return /管理者パスワード \(administrator password\): (\S+)/.exec(site.serveOutput)[1];
}

async function submit(selector, waitFor) {
  await Promise.all([page.waitForURL(waitFor), page.click(selector)]);
  await page.waitForLoadState('load');
}

async function adminLogin() {
  await page.context().clearCookies();
  await page.goto(site.url('_d=system&_f=index'));
  await page.fill('#admin #password', adminPassword());
  await submit('#admin button[type=submit]', /_d=system&_f=index/);
}

// Logs the user in (its first login sets its own password).
async function login(key) {
  const user = USERS[key];
  await page.context().clearCookies();
  await page.goto(site.url());
  await page.selectOption('#gid', '');
  await page.waitForSelector('#uid option:nth-child(2)', { state: 'attached' });
  const value = await page.evaluate((last) => {
    const option = [...document.querySelectorAll('#uid option')].find((o) => o.textContent.startsWith(last));
    return option.value;
  }, user.last);
  await page.selectOption('#uid', value);
  await page.fill('#login #password', user.ready ? 'pw-' + key : 'first-' + key);
  await page.click('#login button[type=submit]');
  if (!user.ready) {
    await page.waitForURL(/_f=first_login/);
    await page.fill('#password', 'pw-' + key);
    await page.fill('#retype', 'pw-' + key);
    await submit('#first button[type=submit]', /_f=index|_d=common&_f=&|_nc=1/);
    user.ready = true;
  } else {
    await page.waitForURL(/_d=common&_f=index/);
  }
  await page.goto(site.url('_d=common&_f=index'));
  assert.match(await page.textContent('h1'), new RegExp(user.last));
}

// Every mail the mailboxes got since the last look, as "<subject>" lists.
async function subjects(user, count) {
  const take = user === 'carol' ? async () => mail.takeMaildir('carol') : () => takePop(mail.popPort, user);
  return (await collect(take, count)).map((m) => m.subject).sort();
}

// The entry form: the kind, the date, the time, the members and the rest.
async function fillEntry(entry) {
  if (entry.method) await page.check('#method_' + entry.method);
  if (entry.date) {
    await page.fill('#year', String(entry.date[0]));
    await page.fill('#month', String(entry.date[1]));
    await page.fill('#day', String(entry.date[2]));
  }
  if (entry.hour !== undefined) {
    await page.selectOption('#hour', String(entry.hour));
    await page.selectOption('#minute', '0');
    await page.selectOption('#endhour', String(entry.hour + 1));
    await page.selectOption('#endminute', '0');
  }
  if (entry.subject) await page.fill('#subject', entry.subject);
  if (entry.memo) await page.fill('#memo', entry.memo);
  for (const key of entry.members || []) {
    await page.check(`#uids label:has-text("${USERS[key].last}") input`);
  }
  if (entry.closed) await page.check('#closed');
  if (entry.notify === false) await page.uncheck('#notify');
}

// Adds an entry as the logged-in user; its id.
async function addEntry(entry) {
  await page.goto(site.url('_d=schedule&_f=new'));
  await fillEntry(entry);
  await submit('#save', /_f=view/);
  return page.evaluate(() => e.id);
}

// The ids of the entries a schedule page shows.
async function shownIds(query) {
  await page.goto(site.url(query));
  return page.evaluate(() => [...new Set([...document.querySelectorAll('main a.sc[data-sid]')].map((a) => a.getAttribute('data-sid')))].sort());
}

test('the administrator sets up groups, users, their schedule rights and the mail server', async () => {
  await adminLogin();
  for (const group of ['工事部', '営業部']) {
    await page.goto(site.url('_d=system&_f=group_new'));
    await page.fill('#group #name', group);
    await submit('#save', /_f=groups/);
  }
  for (const [key, user] of Object.entries(USERS)) {
    await page.goto(site.url('_d=system&_f=user_new'));
    await page.fill('#lastname', user.last);
    await page.fill('#firstname', user.first);
    await page.fill('#email', user.email);
    await page.check(`#gids label:has-text("${user.group}") input`);
    await page.fill('#password', 'first-' + key);
    await page.fill('#retype', 'first-' + key);
    await submit('#save', /_f=users/);
  }
  const ids = await page.evaluate(() => Object.fromEntries(users.map((u) => [u.name, u.id])));
  for (const user of Object.values(USERS)) {
    user.id = ids[Object.keys(ids).find((n) => n.startsWith(user.last))];
    if (!user.own) continue;
    await page.goto(site.url(`_d=system&_f=schedule_access_edit&uid=${user.id}`));
    await page.check('#access input[name=access][value="1"]');
    await submit('#access button[type=submit]', /_f=schedule_access/);
  }
  await page.goto(site.url('_d=system&_f=holidays'));
  await page.check('#holidays input[name=sunday]');
  await submit('#holidays button[type=submit]', /_f=holidays/);
  await page.goto(site.url('_d=system&_f=mail'));
  await page.fill('#smtp_host', '127.0.0.1');
  await page.fill('#port', String(mail.smtpPort));
  await submit('#smtp button[type=submit]', /_f=mail/);
  assert.equal(await page.locator('#message').count(), 0, 'the mail server is taken');
});

test('entries are added, changed, left and deleted; their notices arrive through exim and dovecot', async () => {
  const date = day(4);
  await login('yamamoto');
  const meeting = await addEntry({ date, hour: 10, subject: '工程会議', memo: '資料を持参', members: ['yamamoto', 'sato', 'suzuki'] });
  assert.match(await page.textContent('#subject'), /工程会議/);
  assert.match(await page.textContent('#members'), /佐藤[\s\S]*鈴木/);
  assert.match(await page.textContent('#when'), /10:00～11:00/);
  await shot(page, 'schedule-view');
  assert.deepEqual(await subjects('alice', 1), ['予定の登録']);
  assert.deepEqual(await subjects('bob', 1), ['予定の登録']);

  // Changed: a later hour; the members who stay are told.
  await page.goto(site.url(`_d=schedule&_f=edit&sid=${meeting}`));
  assert.equal(await page.inputValue('#subject'), '工程会議');
  await page.selectOption('#hour', '14');
  await page.selectOption('#endhour', '15');
  await submit('#save', /_f=view/);
  assert.match(await page.textContent('#when'), /14:00～15:00/);
  assert.deepEqual(await subjects('alice', 1), ['予定の変更']);
  assert.deepEqual(await subjects('bob', 1), ['予定の変更']);

  // 鈴木 leaves it: 山本 and 佐藤 are told, the entry stays theirs.
  await login('suzuki');
  await page.goto(site.url(`_d=schedule&_f=view&sid=${meeting}`));
  await submit('#leave', /_f=index/);
  assert.equal(await page.locator('.warn').count(), 0, 'no failed notice');
  assert.deepEqual(await subjects('alice', 1), ['予定の変更']);
  assert.deepEqual(await subjects('carol', 1), ['予定の変更']);
  assert.deepEqual(await shownIds(`_d=schedule&_f=week&uid=${USERS.suzuki.id}&${ymd(date)}`), []);
  assert.deepEqual(await shownIds(`_d=schedule&_f=week&uid=${USERS.sato.id}&${ymd(date)}`), [meeting]);

  // 山本 deletes it: 佐藤 is told.
  await login('yamamoto');
  await page.goto(site.url(`_d=schedule&_f=view&sid=${meeting}`));
  await submit('#delete', /_f=index/);
  assert.deepEqual(await subjects('alice', 1), ['予定の削除']);
  assert.deepEqual(await shownIds(`_d=schedule&_f=week&uid=${USERS.sato.id}&${ymd(date)}`), []);
  assert.deepEqual(await subjects('bob', 0), []);
});

test('a tentative entry with three candidates is fixed on the middle one', async () => {
  const dates = [day(6), day(7), day(8)];
  await login('yamamoto');
  await page.goto(site.url('_d=schedule&_f=new'));
  await fillEntry({ method: 'reserve', subject: '現場説明会', members: ['yamamoto', 'sato', 'suzuki'] });
  await page.click('#add_candidate');
  await page.click('#add_candidate');
  for (let i = 0; i < 3; i++) {
    await page.fill(`input[name=year${i}]`, String(dates[i][0]));
    await page.fill(`input[name=month${i}]`, String(dates[i][1]));
    await page.fill(`input[name=day${i}]`, String(dates[i][2]));
    await page.selectOption(`select[name=hour${i}]`, String(9 + i));
  }
  await submit('#save', /_f=view/);
  const first = await page.evaluate(() => e.id);
  assert.equal(await page.locator('#candidates button').count(), 3);
  await shot(page, 'schedule-tentative');
  assert.deepEqual(await subjects('alice', 1), ['予定の登録']);
  assert.deepEqual(await subjects('bob', 1), ['予定の登録']);

  // 佐藤 fixes the middle candidate: 山本 and 鈴木 are told.
  await login('sato');
  await page.goto(site.url(`_d=schedule&_f=view&sid=${first}`));
  await Promise.all([page.waitForURL(/_f=view/), page.click('#candidates tr:nth-child(3) button')]);
  await page.waitForLoadState('load');
  const fixed = await page.evaluate(() => ({ id: e.id, reserve: e.reserve || '', day: e.day, hour: e.hour }));
  assert.deepEqual(fixed.reserve, '');
  assert.equal(Number(fixed.day), dates[1][2]);
  assert.equal(fixed.hour, '10');
  assert.deepEqual(await subjects('bob', 1), ['予定の確定']);
  assert.deepEqual(await subjects('carol', 1), ['予定の確定']);
  assert.deepEqual(await subjects('alice', 0), []);
  // The other candidates are gone.
  for (const [i, d] of [[0, dates[0]], [2, dates[2]]]) {
    assert.deepEqual(await shownIds(`_d=schedule&_f=day&memo=true&uid=${USERS.sato.id}&${ymd(d)}`), [], 'candidate ' + i);
  }
  assert.deepEqual(await shownIds(`_d=schedule&_f=day&memo=true&uid=${USERS.sato.id}&${ymd(dates[1])}`), [fixed.id]);
});

test('a schedule list goes by mail, with the choices kept for the next time', async () => {
  await login('yamamoto');
  await page.goto(site.url('_d=schedule&_f=send'));
  await page.selectOption('#uid', USERS.suzuki.id);
  await page.selectOption('#to', USERS.sato.id);
  await page.selectOption('#span', '14');
  await page.uncheck('#memo');
  await submit('#send button[type=submit]', /sent=1/);
  assert.match(await page.textContent('#sent'), /送りました/);
  const [list] = await collect(() => takePop(mail.popPort, 'alice'), 1);
  assert.match(list.subject, /^鈴木 次郎さんの予定/);
  assert.match(list.text, /現場説明会/);
  assert.equal(await page.isChecked('#memo'), false, 'the memo stays left out');
  assert.equal(await page.isChecked('#member'), true);
});

test('a series is changed for one occurrence, for the later ones and as a whole', async () => {
  const mondays = [0, 7, 14, 21].map((n) => plus(monday(30), n));
  const end = mondays[3];
  await login('yamamoto');
  await page.goto(site.url('_d=schedule&_f=new'));
  await fillEntry({ method: 'repeat', date: mondays[0], hour: 9, subject: '週例会', members: ['yamamoto', 'sato'], notify: false });
  await page.selectOption('#repeat_cycle', '2');
  await page.selectOption('#repeat_wday', '1');
  await page.fill('#endyear', String(end[0]));
  await page.fill('#endmonth', String(end[1]));
  await page.fill('#endday', String(end[2]));
  await submit('#save', /_f=view/);
  assert.match(await page.textContent('#rule'), /毎週月曜日/);
  // The occurrence of each Monday.
  const occurrence = async (d) => (await shownIds(`_d=schedule&_f=day&memo=true&uid=${USERS.yamamoto.id}&${ymd(d)}`))[0];
  const ids = [];
  for (const d of mondays) ids.push(await occurrence(d));
  assert.equal(ids.filter(Boolean).length, 4);

  // This occurrence only: the second Monday gets another subject.
  await page.goto(site.url(`_d=schedule&_f=edit&sid=${ids[1]}`));
  assert.equal(await page.isChecked('#target_one'), true);
  await page.fill('#subject', '臨時の打合せ');
  await page.uncheck('#notify');
  await submit('#save', /_f=view/);
  assert.match(await page.textContent('#subject'), /臨時の打合せ/);
  assert.equal(await page.isVisible('#rule_row'), false, 'it left the series');

  // This and the later ones: from the third Monday at 13:00.
  await page.goto(site.url(`_d=schedule&_f=edit&sid=${ids[2]}`));
  await page.check('#target_later');
  await page.selectOption('#hour', '13');
  await page.selectOption('#endhour', '14');
  await page.uncheck('#notify');
  await submit('#save', /_f=view/);
  assert.match(await page.textContent('#when'), /13:00～14:00/);

  // The whole series of the first Monday (now that Monday alone).
  await page.goto(site.url(`_d=schedule&_f=edit&sid=${ids[0]}`));
  await page.check('#target_all');
  await page.fill('#subject', '週例会(本社)');
  await page.uncheck('#notify');
  await submit('#save', /_f=view/);

  const texts = [];
  for (const d of mondays) {
    await page.goto(site.url(`_d=schedule&_f=day&memo=true&uid=${USERS.yamamoto.id}&${ymd(d)}`));
    texts.push((await page.textContent('#day a.sc')).replace(/\s+/g, ' '));
  }
  assert.match(texts[0], /9:00～10:00.*週例会\(本社\)/);
  assert.match(texts[1], /9:00～10:00.*臨時の打合せ/);
  assert.match(texts[2], /13:00～14:00.*週例会$/);
  assert.match(texts[3], /13:00～14:00.*週例会$/);
  await page.goto(site.url(`_d=schedule&_f=month&uid=${USERS.yamamoto.id}&year=${mondays[0][0]}&month=${mondays[0][1]}`));
  await shot(page, 'schedule-month');
  assert.deepEqual(await subjects('alice', 0), []);
});

test('each viewer sees the entries it may see in every view', async () => {
  const date = day(2);
  await login('yamamoto');
  const open = await addEntry({ date, hour: 9, subject: '打合せ', members: ['yamamoto', 'suzuki'], notify: false });
  const closed = await addEntry({ date, hour: 11, subject: '面談', members: ['yamamoto', 'suzuki'], closed: true, notify: false });
  const forSuzuki = await addEntry({ date, hour: 15, subject: '来客', members: ['suzuki'], closed: true, notify: false });
  await page.goto(site.url(`_d=schedule&_f=new`));
  const suzuki = USERS.suzuki.id;
  const groupId = await page.evaluate(() => groups.find((g) => g.name === '工事部').id);
  const views = {
    month: `_d=schedule&_f=month&uid=${suzuki}&year=${date[0]}&month=${date[1]}`,
    week: `_d=schedule&_f=week&uid=${suzuki}&${ymd(date)}`,
    day: `_d=schedule&_f=day&memo=true&uid=${suzuki}&${ymd(date)}`,
    'group week': `_d=schedule&_f=index&gid=${groupId}&${ymd(date)}`,
    'group day': `_d=schedule&_f=groupday&gid=${groupId}&${ymd(date)}`,
  };
  const viewers = [
    ['creator', 'yamamoto', [open, closed, forSuzuki]],
    ['member', 'suzuki', [open, closed, forSuzuki]],
    ['shares a group', 'ito', [open]],
    ['shares none', 'tanaka', []],
  ];
  // Of these three entries (the views show the others of the day too).
  const ours = (ids) => ids.filter((id) => [open, closed, forSuzuki].includes(id));
  for (const [who, key, sees] of viewers) {
    await login(key);
    for (const [name, query] of Object.entries(views)) {
      assert.deepEqual(ours(await shownIds(query)), [...sees].sort(), `${who} in the ${name} view`);
    }
    // The member view: the schedules of the users the viewer checks.
    await page.goto(site.url('_d=schedule&_f=check'));
    await page.check(`#uids label:has-text("${USERS.suzuki.last}") input`);
    await page.fill('#year', String(date[0]));
    await page.fill('#month', String(date[1]));
    await page.fill('#day', String(date[2]));
    await page.check('#check input[name=view][value=day]');
    await submit('#show', /_f=check/);
    assert.deepEqual(ours(await page.evaluate(() => [...new Set([...document.querySelectorAll('#checked a.sc')].map((a) => a.getAttribute('data-sid')))].sort())),
      [...sees].sort(), `${who} in the member view`);
    for (const id of [open, closed, forSuzuki]) {
      await page.goto(site.url(`_d=schedule&_f=view&sid=${id}`));
      const error = await page.locator('#message').count();
      assert.equal(error === 0, sees.includes(id), `${who} opening entry ${id}`);
    }
  }
  // The administrator, logged in as no user, reaches no schedule page.
  await adminLogin();
  for (const query of Object.values(views)) {
    await page.goto(site.url(query));
    assert.equal(await page.locator('#login').count(), 1, query);
    assert.equal(await page.locator('a.sc').count(), 0, query);
  }
});

test('the administration calendar picks the day up to which old entries are purged', async () => {
  const date = day(2);
  const kept = plus(monday(30), 7);
  await adminLogin();
  await page.goto(site.url('_d=system&_f=schedule'));
  await page.click('#to_purge');
  await page.waitForURL(/_f=schedule_purge/);
  await page.goto(site.url(`_d=system&_f=schedule_purge&year=${date[0]}&month=${date[1]}`));
  // Sundays are the site's holidays.
  const sundays = [];
  for (let d = 1; d <= new Date(date[0], date[1], 0).getDate(); d++) {
    if (new Date(date[0], date[1] - 1, d).getDay() === 0) sundays.push(d);
  }
  const marked = await page.evaluate(() => [...document.querySelectorAll('#calendar td.hol')].map((td) => parseInt(td.textContent, 10)));
  assert.deepEqual(marked, sundays);
  assert.match(await page.textContent('#cal_title'), new RegExp(`${date[0]}年${date[1]}月`));
  await shot(page, 'admin-schedule-purge');
  await page.click(`#calendar td:text-is("${date[2]}")`);
  assert.equal(await page.inputValue('#day'), String(date[2]));
  assert.equal(await page.inputValue('#month'), String(date[1]));
  await submit('#purge_button', /purged=1/);

  await login('yamamoto');
  assert.deepEqual(await shownIds(`_d=schedule&_f=day&memo=true&uid=${USERS.suzuki.id}&${ymd(date)}`), []);
  assert.equal((await shownIds(`_d=schedule&_f=day&memo=true&uid=${USERS.yamamoto.id}&${ymd(kept)}`)).length, 1);
});

test('every schedule page opens without a script error', async () => {
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await login('yamamoto');
  const sid = await addEntry({ date: day(3), hour: 10, subject: '確認', members: ['yamamoto'], notify: false });
  const pages = ['_d=common&_f=index', '_d=schedule&_f=index', '_d=schedule&_f=groupday', '_d=schedule&_f=week',
    '_d=schedule&_f=month', '_d=schedule&_f=day&memo=true', '_d=schedule&_f=check', '_d=schedule&_f=send',
    '_d=schedule&_f=export', '_d=schedule&_f=new', `_d=schedule&_f=view&sid=${sid}`, `_d=schedule&_f=edit&sid=${sid}`];
  for (const query of pages) {
    await page.goto(site.url(query));
    assert.equal(await page.locator('#message').count(), 0, query);
  }
  await page.goto(site.url('_d=common&_f=index'));
  await shot(page, 'top-schedule');
  assert.match(await page.textContent('#top_members'), /山本/);
  await adminLogin();
  for (const query of ['_d=system&_f=schedule', '_d=system&_f=schedule_import', '_d=system&_f=schedule_purge']) {
    await page.goto(site.url(query));
    assert.equal(await page.locator('#message').count(), 0, query);
  }
  assert.deepEqual(errors, []);
});

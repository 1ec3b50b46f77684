// End-to-end flow of the daily reports in a real browser: the
// administrator's report settings, a report written through a draft with
// rows, members and attachments, notices delivered by a real exim, a
// comment, changes by the author and by the superior, refusals of reading,
// downloading, deleting and of the settings, the work-hour totals and the
// CSV download of the month, and a deletion that removes the file from
// disk.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { startSite, openBrowser, shot } = require('./site');

const SOURCE = path.resolve(__dirname, '..', '..');
const PASSWORD = 'report-pw-1';
// A writes, B and D receive, C is A's superior, E is unrelated.
const USERS = {
  c: { lastname: '千葉', firstname: '課長', group: true },
  a: { lastname: '青木', firstname: '一郎', group: true, superior: 'c' },
  b: { lastname: '馬場', firstname: '花子' },
  d: { lastname: '土井', firstname: '次郎', group: true },
  e: { lastname: '江藤', firstname: '三郎' },
};
const nameOf = (key) => `${USERS[key].lastname} ${USERS[key].firstname}`;
const DRAFT_FILE = { name: 'first.txt', mimeType: 'text/plain', buffer: Buffer.from('first draft file\n') };
const PNG = Buffer.from('89504e470d0a1a0a0000000d4948445200000001000000010806000000' +
  '1f15c4890000000d49444154789c6300010000050001a5f645400000000049454e44ae426082', 'hex');
const REPORT_FILE = { name: '現場写真.png', mimeType: 'image/png', buffer: PNG };

let site, browser, page, peers, smtpPort;
const ids = {};

before(async () => {
  peers = fs.mkdtempSync(path.join(os.tmpdir(), 'tovi-e2e-mail-'));
  fs.rmSync(peers, { recursive: true });
  execFileSync(path.join(SOURCE, 'scripts', 'mail-peers.sh'), ['start', peers]);
  smtpPort = /SMTP_PORT=(\d+)/.exec(fs.readFileSync(path.join(peers, 'ports.env'), 'utf8'))[1];
  // A mailbox for every user: exim delivers to the directories it finds.
  for (const key of Object.keys(USERS)) {
    fs.mkdirSync(path.join(peers, 'maildirs', key));
    execFileSync('chown', ['Debian-exim:Debian-exim', path.join(peers, 'maildirs', key)]);
  }
  site = await startSite();
  browser = await openBrowser();
  page = await browser.newPage();
  page.on('dialog', (dialog) => dialog.accept());
});

after(async () => {
  if (browser) await browser.close();
  if (site) site.stop();
  if (peers) execFileSync(path.join(SOURCE, 'scripts', 'mail-peers.sh'), ['stop', peers]);
});

function adminPassword() {
  return /管理者パスワード \(administrator password\): (\S+)/.exec(site.serveOutput)[1];
}

async function submit(selector, waitFor) {
  await Promise.all([page.waitForURL(waitFor), page.click(selector)]);
  await page.waitForLoadState('load');
}

// Submits and waits for the next page, whatever its address.
async function submitAny(target, selector) {
  await Promise.all([target.waitForNavigation(), target.click(selector)]);
  await target.waitForLoadState('load');
}

// The error code the page shows, or null when it is no error page.
async function errorCode() {
  if (await page.locator('#message').count() === 0) return null;
  return Number(/(\d+)/.exec(await page.textContent('#code'))[1]);
}

async function login(key) {
  await page.context().clearCookies();
  await page.goto(site.url());
  await page.selectOption('#gid', '');
  await page.selectOption('#uid', { label: nameOf(key) });
  await page.fill('#login #password', PASSWORD);
  await Promise.all([page.waitForURL(/_d=common/), page.click('#login button[type=submit]')]);
  await page.waitForLoadState('load');
}

// The mails a user received: [{subject, body}], decoded by Python's email
// package.
function mails(key) {
  const dir = path.join(peers, 'maildirs', key, 'Maildir', 'new');
  if (!fs.existsSync(dir)) return [];
  const decoder = 'import email, email.policy, sys, json\n' +
    'out = []\n' +
    'for p in sys.argv[1:]:\n' +
    '    m = email.message_from_binary_file(open(p, "rb"), policy=email.policy.default)\n' +
    '    out.append({"subject": str(m["subject"]), "body": m.get_body().get_content()})\n' +
    'print(json.dumps(out))\n';
  const files = fs.readdirSync(dir).sort().map((f) => path.join(dir, f));
  if (!files.length) return [];
  return JSON.parse(execFileSync('python3', ['-c', decoder, ...files], { encoding: 'utf8' }));
}

// Waits until the user has `count` mails (exim delivers in the background).
async function waitForMails(key, count) {
  for (let i = 0; i < 100 && mails(key).length < count; i++) await new Promise((r) => setTimeout(r, 100));
  return mails(key);
}

function filesIn(folder) {
  const dir = path.join(site.instance, 'file', folder);
  return fs.existsSync(dir) ? fs.readdirSync(dir) : [];
}

// Posts a form of the current page's session to the program (as a page of
// this site would) and lands on the answer.
async function postForm(fields) {
  const sent = page.waitForNavigation();
  await page.evaluate((values) => {
    const form = document.createElement('form');
    form.method = 'post';
    form.action = T.x;
    const token = document.querySelector('input[name=_csrf]').value;
    Object.entries(Object.assign({ _csrf: token }, values)).forEach(([name, value]) => {
      const input = document.createElement('input');
      input.type = 'hidden';
      input.name = name;
      input.value = value;
      form.appendChild(input);
    });
    document.body.appendChild(form);
    form.submit();
  }, fields);
  await sent;
  await page.waitForLoadState('load');
}

test('the administrator sets up users, mail and the report settings', async () => {
  await page.goto(site.url('_d=system&_f=index'));
  await page.fill('#admin #password', adminPassword());
  await submit('#admin button[type=submit]', /_d=system&_f=index/);
  await page.goto(site.url('_d=system&_f=group_new'));
  await page.fill('#group #name', '工事部');
  await submit('#save', /_f=groups/);
  for (const [key, user] of Object.entries(USERS)) {
    await page.goto(site.url('_d=system&_f=user_new'));
    await page.fill('#lastname', user.lastname);
    await page.fill('#firstname', user.firstname);
    await page.fill('#email', `${key}@mail.test`);
    if (user.group) await page.check('#gids label:has-text("工事部") input');
    if (user.superior) await page.selectOption('#spuid', { label: nameOf(user.superior) });
    await page.fill('#password', PASSWORD);
    await page.fill('#retype', PASSWORD);
    await submit('#save', /_f=users/);
  }
  await page.goto(site.url('_d=system&_f=users'));
  const users = await page.evaluate(() => users);
  for (const key of Object.keys(USERS)) ids[key] = T_find(users, nameOf(key));

  await page.goto(site.url('_d=system&_f=mail'));
  await page.fill('#smtp_host', '127.0.0.1');
  await page.fill('#port', smtpPort);
  await page.fill('#timeout', '10');
  await submit('#smtp button[type=submit]', /_f=mail/);
  assert.equal(await errorCode(), null, 'the mail server is taken');

  await page.goto(site.url('_d=system&_f=index'));
  await submit('#menu_report', /_f=report_settings/);
  await page.fill('#content', '本日の作業:');
  await submit('#save_default', /_f=report_settings/);
  const eleven = ['日勤', '夜勤', '半日', '早出', '残業', '休出', '出張', '応援', '研修', '待機', '宿直'];
  await page.fill('#forms', eleven.join('\n'));
  await page.fill('#types', '土木\n建築');
  await submitAny(page, '#save_items');
  assert.equal(await errorCode(), 1306, 'eleven work forms are refused');
  await page.goto(site.url('_d=system&_f=report_settings'));
  await page.fill('#forms', eleven.slice(0, 10).join('\n'));
  await page.fill('#types', '土木\n建築');
  await page.fill('#benefits', '食事');
  await submit('#save_items', /_f=report_settings/);
  assert.equal(await page.inputValue('#forms'), eleven.slice(0, 10).join('\n'));
  await page.click('#add_rest');
  await page.fill('#rests_form input[name=start_hour0]', '12');
  await page.fill('#rests_form input[name=start_minute0]', '0');
  await page.fill('#rests_form input[name=end_hour0]', '13');
  await page.fill('#rests_form input[name=end_minute0]', '0');
  await submit('#save_rests', /_f=report_settings/);
  assert.equal(await page.inputValue('#rests_form input[name=end_hour0]'), '13');
  await page.check('#access_limited');
  await page.check('#superior');
  await page.check('#modify_superior');
  await submit('#save_access', /_f=report_settings/);
  assert.equal(await page.isChecked('#access_limited'), true);
  assert.equal(await page.isChecked('#superior'), true);
  assert.equal(await page.isChecked('#group'), false);
  await shot(page, 'report-settings');
});

// The id of the user of that name in a list of the users view.
function T_find(users, name) {
  const user = users.find((u) => u.name.replace(/&nbsp;/g, ' ') === name);
  assert.ok(user, `user ${name}`);
  return user.id;
}

test('every user signs in once and asks for the report notices', async () => {
  for (const key of Object.keys(USERS)) {
    await page.context().clearCookies();
    await page.goto(site.url());
    await page.selectOption('#gid', '');
    await page.selectOption('#uid', { label: nameOf(key) });
    await page.fill('#login #password', PASSWORD);
    await page.click('#login button[type=submit]');
    await page.waitForURL(/_f=first_login/);
    await page.fill('#password', PASSWORD);
    await page.fill('#retype', PASSWORD);
    await submit('#first button[type=submit]', /_f=index|_d=common&_f=&|_nc=1/);
    await page.goto(site.url('_d=user&_f=config'));
    for (const box of ['#notify', '#notify_modify', '#notify_comment']) await page.check(box);
    await submit('#report_mail button[type=submit]', /_f=config/);
  }
  await login('a');
  await page.goto(site.url('_d=project&_f=new'));
  await page.fill('#code', 'K-001');
  await page.fill('#name', '駅前ビル新築工事');
  await page.fill('#abbr', '駅前ビル');
  await submit('#project button[type=submit]', /_f=view/);
});

test('A writes a report through a draft; the notices reach a real mail server', async () => {
  await login('a');
  await page.goto(site.url('_d=report&_f=new'));
  assert.equal(await page.inputValue('#content'), '本日の作業:', 'the default content');
  assert.equal(await page.isChecked(`#recipients input[value="${ids.c}"]`), true, 'the superior');
  await page.check(`#recipients input[value="${ids.b}"]`);
  await page.click('#add_project_row');
  await page.selectOption('#row1 select.project', { index: 1 });
  await page.fill('#row1 input[name=subject_w1]', '基礎工事');
  await page.fill('#row1 input[name=start_hour_w1]', '8');
  await page.fill('#row1 input[name=start_minute_w1]', '30');
  await page.fill('#row1 input[name=end_hour_w1]', '17');
  for (const key of ['a', 'd']) {
    await page.click('#row1 button.add_member');
    const member = page.locator('#members1 .member').last();
    await member.locator('select.member_uid').selectOption(ids[key]);
    await member.locator('select.member_form').selectOption('日勤');
    await member.locator('input.member_hour').fill('8');
  }
  await page.click('#add_plain_row');
  await page.fill('#row2 input[name=subject_w2]', '書類整理');
  await page.fill('#content', '本日の作業: 基礎の配筋を終えました。');
  await page.setInputFiles('#file', DRAFT_FILE);
  await submit('#save_draft', /_f=new.*day=/);
  assert.equal(await errorCode(), null);
  assert.match(await page.textContent('#draft_note'), /下書き/);
  assert.match(await page.textContent('#files'), /first\.txt/);
  assert.equal(await page.locator('#members1 .member').count(), 2);
  assert.equal(filesIn(`user/${ids.a}`).length, 1, 'the draft file is in the personal folder');
  const today = [await page.inputValue('#year'), await page.inputValue('#month'), await page.inputValue('#day')];
  await shot(page, 'report-draft');

  // The reloaded draft: its file deleted, another one uploaded, the date
  // moved to the first of the month, written.
  await page.check('#files input[name=delete]');
  await page.setInputFiles('#file', REPORT_FILE);
  ids.day = today[2] === '1' ? '3' : '1';
  await page.fill('#day', ids.day);
  await submit('#write', /_f=view/);
  assert.equal(await errorCode(), null, 'lands on the report page');
  assert.equal(await page.locator('#notice .warn').count(), 0, 'the notices went out');
  ids.rid = await page.evaluate(() => r.rid);
  ids.month = today[1];
  ids.year = today[0];
  assert.match(await page.textContent('#title'), new RegExp(`${today[1]}月${ids.day}日`));
  assert.match(await page.textContent('#files'), /現場写真\.png/);
  assert.match(await page.textContent('#works'), /基礎工事/);
  assert.match(await page.textContent('#works'), /土井 次郎/);
  const stored = filesIn('report');
  assert.equal(stored.length, 1);
  assert.deepEqual(fs.readFileSync(path.join(site.instance, 'file', 'report', stored[0])), PNG);
  assert.deepEqual(filesIn(`user/${ids.a}`), [], 'the personal folder is empty');
  await page.goto(site.url(`_d=report&_f=new&year=${today[0]}&month=${today[1]}&day=${today[2]}`));
  assert.equal(await page.textContent('#draft_note'), '', 'no draft remains');
  await shot(page, 'report-new-after');

  // The superior and B were told, A (the writer) was not.
  for (const key of ['b', 'c']) {
    const got = await waitForMails(key, 1);
    assert.equal(got.length, 1, key);
    assert.equal(got[0].subject, `日報の提出(青木 一郎 ${today[1]}/${ids.day})`);
    assert.match(got[0].body, new RegExp(`青木 一郎さんが${today[1]}/${ids.day}の日報を提出しました。`));
    assert.match(got[0].body, /【報告事項】\r?\n本日の作業: 基礎の配筋を終えました。/);
    assert.match(got[0].body, /【ファイル】\r?\n現場写真\.png/);
    assert.match(got[0].body, new RegExp(`\\?_d=report&_f=view&rid=${ids.rid}`));
  }
  assert.equal(mails('a').length, 0);
  // The picture is shown in the browser, never sniffed.
  const picture = await page.request.get(site.url(`_d=report&_f=download&rid=${ids.rid}&fid=${stored[0]}`));
  assert.equal(picture.headers()['content-type'], 'image/png');
  assert.equal(picture.headers()['x-content-type-options'], 'nosniff');
  assert.equal(picture.headers()['content-disposition'], undefined);
});

test('B comments and A hears of it', async () => {
  await login('b');
  await page.goto(site.url(`_d=report&_f=view&rid=${ids.rid}`));
  await page.fill('#comment', '確認しました。');
  await submit('#save_comment', /_f=view/);
  assert.equal(await errorCode(), null);
  assert.match(await page.textContent('#comments'), /確認しました。/);
  const got = await waitForMails('a', 1);
  assert.equal(got.length, 1);
  assert.match(got[0].subject, /^日報のコメント\(馬場 花子 /);
  assert.match(got[0].body, /【コメント】\r?\n確認しました。/);
});

test('A adds D; the superior moves the date', async () => {
  await login('a');
  await page.goto(site.url(`_d=report&_f=edit&rid=${ids.rid}`));
  await page.uncheck(`#recipients input[value="${ids.b}"]`);
  await page.check(`#recipients input[value="${ids.d}"]`);
  await submit('#write', /_f=view/);
  assert.equal(await errorCode(), null);
  const to = await page.textContent('#to');
  for (const key of ['b', 'c', 'd']) assert.match(to, new RegExp(nameOf(key)), `${key} stays or is added`);
  const added = await waitForMails('d', 1);
  assert.match(added[0].subject, /^日報の提出\(青木 一郎 /);
  const changed = await waitForMails('b', 2);
  assert.match(changed[1].subject, /^日報の変更\(青木 一郎 /);

  await login('c');
  await page.goto(site.url(`_d=report&_f=edit&rid=${ids.rid}`));
  await page.fill('#day', '2');
  await submit('#write', /_f=view/);
  assert.equal(await errorCode(), null);
  assert.match(await page.textContent('#title'), new RegExp(`${ids.month}月2日`));
  const toAuthor = await waitForMails('a', 2);
  assert.match(toAuthor[1].body, /千葉 課長さんが\d+\/2の青木 一郎さんの日報を変更しました。/);
});

test('E may neither read nor download; a second tab gets 1301; B may not delete', async () => {
  await login('e');
  await page.goto(site.url(`_d=report&_f=view&rid=${ids.rid}`));
  assert.equal(await errorCode(), 1302);
  const fid = filesIn('report')[0];
  await page.goto(site.url(`_d=report&_f=download&rid=${ids.rid}&fid=${fid}`));
  assert.equal(await errorCode(), 1302);

  await login('a');
  const first = page;
  const second = await browser.newPage();
  const date = `year=2030&month=1&day=7`;
  await first.goto(site.url(`_d=report&_f=new&${date}`));
  await second.goto(site.url(`_d=report&_f=new&${date}`));
  await submit('#write', /_f=view/);
  assert.equal(await errorCode(), null);
  await submitAny(second, '#write');
  assert.match(await second.textContent('#code'), /1301/);
  await second.close();

  await login('b');
  await page.goto(site.url(`_d=report&_f=view&rid=${ids.rid}`));
  assert.equal(await page.isVisible('#delete'), false, 'no delete button for B');
  await postForm({ _ch: await page.inputValue('input[name=_ch]'), _d: 'report', _f: 'do_delete',
    _rf: 'view', rid: ids.rid });
  assert.equal(await errorCode(), 1304);
});

test('A totals the hours of the month as bars and downloads its CSV', async () => {
  await login('a');
  const month = { year: ids.year, month: ids.month, day: '1', end_year: ids.year, end_month: ids.month, end_day: '28' };
  await page.goto(site.url('_d=report&_f=total&cond=1'));
  for (const [field, value] of Object.entries(month)) await page.fill(`#${field}`, value);
  await submit('#count', /_f=total/);
  assert.equal(await errorCode(), null);
  assert.equal(await page.inputValue('#end_day'), '28', 'the stored conditions fill the form');
  const rows = await page.$$eval('#results tr.project, #results tr.member', (trs) => trs.map((tr) =>
    [tr.className, tr.cells[0].textContent, tr.cells[1].textContent, tr.querySelector('.hbar').style.width]));
  assert.deepEqual(rows, [
    ['project', '駅前ビル', '16:00', '100%'],
    ['member', nameOf('a'), '8:00', '50%'],
    ['member', nameOf('d'), '8:00', '50%'],
  ]);
  // Drawn to scale beside the figures: half the hours, half the bar.
  const drawn = await page.$$eval('#results .hbar', (bars) => bars.map((bar) => bar.getBoundingClientRect().width));
  assert.ok(drawn[0] > 300, `the project's bar is long enough to compare (${drawn[0]} px)`);
  assert.ok(Math.abs(2 * drawn[1] - drawn[0]) < 2 && drawn[1] === drawn[2], drawn.join(' '));
  await shot(page, 'report-total');

  await page.goto(site.url('_d=report&_f=export'));
  for (const [field, value] of Object.entries(month)) await page.fill(`#${field}`, value);
  assert.equal(await page.isChecked('#item'), true, 'a new condition writes the title line');
  const title = await page.inputValue('#name');
  await submit('#preview', /_f=export_list.*aid=/);
  assert.equal(await errorCode(), null);
  const preview = await page.$$eval('#works tr', (trs) => trs.slice(1).map((tr) => tr.cells[2].textContent));
  assert.deepEqual(preview, [nameOf('a'), nameOf('d')]);
  await shot(page, 'report-export-list');
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download')]);
  assert.equal(download.suggestedFilename(), 'reports.csv');
  const saved = path.join(site.dir, 'reports.csv');
  await download.saveAs(saved);
  const csv = execFileSync('python3', ['-c', 'import sys; sys.stdout.write(open(sys.argv[1], "rb").read().decode("cp932"))',
    saved], { encoding: 'utf8' });
  const day = `${ids.year}${ids.month.padStart(2, '0')}02`;
  const lines = csv.split('\r\n');
  assert.equal(lines.length, 4, csv);
  assert.equal(lines[0], title);
  lines.slice(1, 3).forEach((line, i) => {
    assert.match(line, new RegExp(`^"${day}","基礎工事","${nameOf(i ? 'd' : 'a')}","K-001","[^"]*駅前ビル","[^"]*","日勤","8:00",`));
  });
  assert.equal(lines[3], '', 'every line ends in CR LF');
});

test("a settings action from a user's session is refused", async () => {
  await login('a');
  await page.goto(site.url('_d=report&_f=new'));
  await postForm({ _ch: await page.inputValue('input[name=_ch]'), _d: 'system', _f: 'do_report_items',
    _rf: 'report_settings', forms: '日勤', types: '' });
  assert.ok(await errorCode() !== null || await page.locator('#admin').count() === 1,
    'refused: the error page or the administrator sign-in');
  await page.context().clearCookies();
  await page.goto(site.url('_d=system&_f=index'));
  await page.fill('#admin #password', adminPassword());
  await submit('#admin button[type=submit]', /_d=system&_f=index/);
  await page.goto(site.url('_d=system&_f=report_settings'));
  assert.match(await page.inputValue('#forms'), /^日勤\n夜勤/, 'the work forms stay');
  assert.equal(await page.inputValue('#types'), '土木\n建築');
});

test("A's delete removes the report and its file", async () => {
  await login('a');
  await page.goto(site.url(`_d=report&_f=view&rid=${ids.rid}`));
  assert.equal(filesIn('report').length, 1);
  await submit('#delete', /_d=common/);
  assert.equal(await errorCode(), null);
  assert.deepEqual(filesIn('report'), []);
  await page.goto(site.url(`_d=report&_f=view&rid=${ids.rid}`));
  assert.equal(await errorCode(), 403);
});

test('the report lists: the top block, the calendar, the to-read list and a comment by script', async () => {
  await login('a');
  await page.goto(site.url('_d=common&_f=index'));
  assert.match(await page.textContent('#report_due'), /今日の日報がまだです/);
  await page.goto(site.url('_d=report&_f=new'));
  await page.check(`#recipients input[value="${ids.b}"]`);
  await page.fill('#content', '一覧の確認用の日報です。<b>太字ではない</b>');
  await submit('#write', /_f=view/);
  assert.equal(await errorCode(), null);
  const rid = await page.evaluate(() => r.rid);
  const [year, month, day] = await page.evaluate(() => [r.year, r.month, r.day].map(Number));

  // A's top page: nothing left to write today, the day's cell opens the report.
  await page.goto(site.url('_d=common&_f=index'));
  assert.doesNotMatch(await page.textContent('#report_due'), /今日の日報/);
  const cell = page.locator(`#report_calendar td[data-day="${day}"] a.day-report`);
  assert.match(await cell.getAttribute('href'), new RegExp(`rid=${rid}$`));
  // The month moves by script requests and comes back with the report.
  await page.click('#report_next_month');
  await page.waitForFunction((m) => document.getElementById('report_month').textContent.endsWith(`${m}月`),
    month === 12 ? 1 : month + 1);
  assert.equal(await page.locator('#report_calendar a.day-report').count(), 0);
  await page.click('#report_prev_month');
  await page.waitForFunction(() => document.querySelectorAll('#report_calendar a.day-report').length > 0);
  await shot(page, 'report-top-block');

  // E sees A's month with the day closed and finds nothing of it.
  await login('e');
  await page.goto(site.url(`_d=report&_f=month&uid=${ids.a}&year=${year}&month=${month}`));
  assert.equal(await page.locator(`#calendar td[data-day="${day}"].closed`).count(), 1);
  assert.equal(await page.locator('#calendar a.day-report').count(), 0);
  await page.goto(site.url('_d=report&_f=search'));
  await page.fill('#text', '一覧の確認用');
  await submitAny(page, '#search');
  assert.equal(await page.locator(`#reports tr[data-rid="${rid}"]`).count(), 0);

  // B: the unread count on the top page, the report in the to-read list,
  // read in full and commented through the script answer.
  await login('b');
  await page.goto(site.url('_d=common&_f=index'));
  assert.match(await page.textContent('#report_unread'), /未読 \d+/);
  await page.goto(site.url('_d=report&_f=toread'));
  assert.equal(await page.locator(`#reports tr[data-rid="${rid}"]`).count(), 1);
  await page.goto(site.url('_d=report&_f=search'));
  await page.fill('#text', '一覧の確認用');
  await submitAny(page, '#search');
  assert.equal(await page.locator(`#reports tr[data-rid="${rid}"]`).count(), 1);
  await page.goto(site.url(`_d=report&_f=expand&uid=${ids.a}&year=${year}&month=${month}&day=${day}`));
  const report = page.locator(`section.report[data-rid="${rid}"]`);
  assert.match(await report.locator('.content').innerHTML(), /&lt;b&gt;太字ではない/);
  await report.locator('.comment-text').fill('一覧から確認しました。\n<i>二行目</i>');
  await report.locator('.comment-send').click();
  await page.waitForFunction((id) => /保存しました/.test(
    document.querySelector(`section.report[data-rid="${id}"] .comment-state`).textContent), rid);
  const shown = report.locator(`.comment[data-uid="${ids.b}"] .text`);
  assert.equal(await shown.innerText(), '一覧から確認しました。\n<i>二行目</i>');
  await shot(page, 'report-expand-comment');
  await page.goto(site.url(`_d=report&_f=view&rid=${rid}`));
  assert.match(await page.textContent('#comments'), /一覧から確認しました。/);
  await page.goto(site.url('_d=report&_f=toread'));
  assert.equal(await page.locator(`#reports tr[data-rid="${rid}"]`).count(), 0, 'read by B');

  // The comment makes the report unread for A again.
  await login('a');
  await page.goto(site.url('_d=report&_f=toread'));
  assert.equal(await page.locator(`#reports tr[data-rid="${rid}"]`).count(), 1);
  const got = await waitForMails('a', 3);
  assert.match(got[got.length - 1].body, /一覧から確認しました。/);
});

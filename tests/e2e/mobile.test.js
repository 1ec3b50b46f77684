// The mobile program kesra in a real browser at a handset's screen size:
// served by make serve beside tovi on the same data, a user that the
// administrator made in tovi logs in on a DoCoMo and an au handset (their
// user agents), reads the Shift_JIS pages within the handset's width, and
// logs out; on the au handset the user registers a schedule entry and
// writes the day's report from it, page by page, then finds the report in
// the change index and by a search.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startSite, openBrowser, shot } = require('./site');

let site;
const HANDSETS = [
  { name: 'docomo', agent: 'DoCoMo/2.0 P903i(c100;TB;W24H12)', close: '>' },
  { name: 'au', agent: 'KDDI-SA31 UP.Browser/6.2.0.7.3.129 (GUI) MMP/2.0', close: ' />' },
];
const SIZE = { width: 240, height: 320 };

before(async () => {
  site = await startSite();
  const m = /管理者パスワード \(administrator password\): (\S+)/.exec(site.serveOutput);
  assert.ok(m, site.serveOutput);
  const desk = await openBrowser();
  try {
    const page = await desk.newPage();
    await page.goto(site.url('_d=system&_f=index'));
    await page.fill('#admin #password', m[1]);
    // The page is already at that URL: wait for the answer of the POST
    // itself, so that the next navigation cannot cut its redirect short.
    await Promise.all([page.waitForNavigation(), page.click('#admin button[type=submit]')]);
    await page.waitForSelector('#admin #password', { state: 'detached' });
    await page.goto(site.url('_d=system&_f=user_new'));
    await page.fill('#lastname', '佐藤');
    await page.fill('#firstname', '花子');
    await page.fill('#email', 'sato@example.co.jp');
    await page.fill('#password', 'mobile-pw-1');
    await page.fill('#retype', 'mobile-pw-1');
    await Promise.all([page.waitForURL(/_f=users/), page.click('#save')]);
  } finally {
    await desk.close();
  }
});

after(() => { if (site) site.stop(); });

for (const handset of HANDSETS) {
  test(`a ${handset.name} handset logs in, reads the top page and logs out`, async () => {
    const browser = await openBrowser({ viewport: SIZE, userAgent: handset.agent });
    try {
      const page = await browser.newPage();
      const response = await page.goto(site.mobileUrl());
      assert.equal(response.status(), 200);
      assert.equal(response.headers()['content-type'], 'text/html; charset=Shift_JIS');
      assert.equal(await page.evaluate(() => document.characterSet), 'Shift_JIS');
      assert.ok((await response.text()).includes('<br' + handset.close), 'closed for the carrier');
      // Blanks of the names are shown as &nbsp; on handsets.
      const uid = await page.$eval('select[name=uid]',
        (s) => [...s.options].find((o) => o.text.includes('佐藤')).value);
      await page.selectOption('select[name=uid]', uid);
      await page.fill('input[name=password]', 'mobile-pw-1');
      await shot(page, `mobile-${handset.name}-login`);
      await Promise.all([page.waitForURL(/_ss=[0-9a-z]{10}$/), page.click('input[type=submit]')]);
      assert.match(await page.textContent('#user'), /佐藤/);
      assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= 240),
        'the top page fits the handset');
      await shot(page, `mobile-${handset.name}-top`);

      await page.click('a[href*="_d=m"]');
      assert.match(page.url(), /_d=m&_f=i&_ss=[0-9a-z]{10}/);
      await page.goBack();
      await page.click('a[href*="_f=logout"]');
      assert.match(await page.textContent('body'), /ログアウトしました/);
      await page.goto(page.url().replace('_d=common&_f=logout&', ''));
      assert.equal(await page.locator('input[name=password]').count(), 1, 'the session is logged out');
    } finally {
      await browser.close();
    }
  });
}

test('an au handset registers an entry, writes the report of the day from it and finds it', async () => {
  const handset = HANDSETS[1];
  const browser = await openBrowser({ viewport: SIZE, userAgent: handset.agent });
  try {
    const page = await browser.newPage();
    await page.goto(site.mobileUrl());
    const uid = await page.$eval('select[name=uid]',
      (s) => [...s.options].find((o) => o.text.includes('佐藤')).value);
    await page.selectOption('select[name=uid]', uid);
    await page.fill('input[name=password]', 'mobile-pw-1');
    await Promise.all([page.waitForURL(/_ss=[0-9a-z]{10}$/), page.click('input[type=submit]')]);
    const fits = () => page.evaluate(() => document.documentElement.scrollWidth <= 240);

    await page.click('a[href*="_d=s&_f=pt"]');
    await page.fill('input[name=bh]', '9');
    await page.selectOption('select[name=bm]', '00');
    await page.fill('input[name=eh]', '12');
    await page.selectOption('select[name=em]', '30');
    await page.fill('input[name=sb]', '現場確認 <A&B>');
    assert.ok(await fits(), 'the entry form fits the handset');
    await shot(page, 'mobile-au-schedule-form');
    await Promise.all([page.waitForURL(/_d=s&_f=v&s=\d+/), page.click('input[name=ox]')]);
    assert.match(await page.textContent('body'), /9:00～12:30/);
    assert.match(await page.textContent('body'), /現場確認\s<A&B>/);
    assert.ok(await fits(), 'the entry fits the handset');

    await page.goto(page.url().replace(/\?.*_ss=/, '?_ss='));
    await page.click('a[href*="_d=r&_f=pt"]');
    assert.equal(await page.inputValue('input[name=w_1bh]'), '9');
    assert.equal(await page.inputValue('textarea[name=w_1ct]'), '現場確認 <A&B>');
    await page.fill('textarea[name=ct]', '本日の報告です');
    assert.ok(await fits(), 'the report form fits the handset');
    await shot(page, 'mobile-au-report-form');
    await Promise.all([page.waitForURL(/_d=r&_f=v&/), page.click('input[name=ox][value="提出"]')]);
    const body = await page.textContent('body');
    assert.match(body, /本日の報告です/);
    assert.match(body, /9:00～12:30/);
    assert.ok(await fits(), 'the report fits the handset');
    await shot(page, 'mobile-au-report');
    const rid = new URL(page.url()).searchParams.get('r');

    // The report stands in the change index, already read; nothing is
    // left to read.
    await page.goto(page.url().replace(/\?.*_ss=/, '?_ss='));
    await page.click('a[href*="_d=r&_f=i&"]');
    assert.equal(await page.locator(`a[href*="_f=v&r=${rid}&"]`).count(), 1, 'listed');
    assert.ok(await fits(), 'the change index fits the handset');
    await shot(page, 'mobile-au-report-index');
    await page.goto(page.url().replace('_f=i', '_f=n'));
    assert.match(await page.textContent('body'), /\(該当ﾃﾞｰﾀなし\)/);

    // A search finds it and shows its text again; sent again it is the same.
    await page.goto(page.url().replace('_f=n', '_f=i'));
    await page.click('a[href*="_d=r&_f=s&"]');
    await page.fill('input[name=t]', '現場確認 <A&B>');
    for (let round = 0; round < 2; round++) {
      const before = page.url();
      await Promise.all([
        page.waitForURL((url) => /_d=r&_f=s&sn=\d+/.test(url.href) && url.href !== before),
        page.click('input[name=sx]'),
      ]);
      assert.equal(await page.inputValue('input[name=t]'), '現場確認 <A&B>');
      assert.equal(await page.locator(`a[href*="_f=v&r=${rid}&"]`).count(), 1, 'found');
    }
    assert.ok(await fits(), 'the search fits the handset');
    await shot(page, 'mobile-au-report-search');
  } finally {
    await browser.close();
  }
});

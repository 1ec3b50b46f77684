// Rendering of the schedule views (entries, days, weeks, months). The view
// texts are HTML-escaped already; numbers are texts.
var S = (function () {
  'use strict';
  var WD = ['日', '月', '火', '水', '木', '金', '土'];

  function name(users, uid) {
    var u = T.find(users, 'id', uid);
    return u ? u.name : '';
  }
  function time(e) {
    if (e.hour === undefined) return '';
    return e.hour + ':' + e.minute + (e.endhour !== undefined ? '～' + e.endhour + ':' + e.endminute : '');
  }
  function title(e) {
    return (e.subject_prefix ? '[' + e.subject_prefix + '] ' : '') + (e.subject || '(件名なし)') +
      (e.reserve ? ' (仮)' : '') + (e.closed ? ' (非公開)' : '');
  }
  // One entry as a link to its page; `memo` adds its memo.
  function entry(e, uid, memo) {
    var cls = 'sc' + (e.closed ? ' closed' : '') + (e.reserve ? ' reserve' : '') + (e.dup ? ' dup' + e.dup : '');
    var t = time(e);
    return '<a class="' + cls + '" data-sid="' + e.id + '" href="' + T.url('schedule', 'view', {sid: e.id, uid: uid}) + '">' +
      (t ? '<span class="t">' + t + '</span>' : '') + title(e) +
      (memo && e.memo ? '<span class="memo">' + e.memo + '</span>' : '') + '</a>';
  }
  // The all-day entries, then the timed ones.
  function entries(day, uid, memo) {
    return T.each((day.date || []).concat(day.time || []), function (e) { return entry(e, uid, memo); });
  }
  function label(day) { return day.month + '/' + day.day + '(' + WD[Number(day.wday)] + ')'; }
  function dayClass(day) {
    return (day.holiday || day.wday === '0' ? 'hol' : day.wday === '6' ? 'sat' : '') + (day.today ? ' today' : '');
  }
  function addLink(day, uid) {
    return '<a class="sc-add" title="予定を登録" href="' +
      T.url('schedule', 'new', {year: day.year, month: day.month, day: day.day, uid: uid}) + '">＋</a>';
  }
  function dayHead(day) {
    return '<th class="' + dayClass(day) + '">' + label(day) + (day.anniversary ? '<small>' + day.anniversary + '</small>' : '') + '</th>';
  }
  function userCell(users, uid, day) {
    return '<th class="user"><a href="' + T.url('schedule', 'month', {uid: uid, year: day.year, month: day.month}) + '">' +
      name(users, uid) + '</a></th>';
  }
  // Rows of users over seven days: [{uid, schedules: [seven days]}].
  function week(id, rows, users) {
    if (!rows.length) { T.fill(id, '<p class="note">表示する人がいません。</p>'); return; }
    var days = rows[0].schedules;
    T.fill(id, '<table class="week" id="' + id + '_table"><tr><th class="user"></th>' + T.each(days, dayHead) + '</tr>' +
      T.each(rows, function (r) {
        return '<tr data-uid="' + r.uid + '">' + userCell(users, r.uid, days[0]) + T.each(r.schedules, function (d) {
          return '<td class="' + dayClass(d) + '">' + addLink(d, r.uid) + entries(d, r.uid) + '</td>';
        }) + '</tr>';
      }) + '</table>');
  }
  // Rows of users on one day: [{uid, schedules: day}].
  function dayRows(id, rows, users) {
    if (!rows.length) { T.fill(id, '<p class="note">表示する人がいません。</p>'); return; }
    var day = rows[0].schedules;
    T.fill(id, '<table class="week" id="' + id + '_table"><tr><th class="user"></th>' + dayHead(day) + '</tr>' +
      T.each(rows, function (r) {
        return '<tr data-uid="' + r.uid + '">' + userCell(users, r.uid, day) + '<td class="' + dayClass(r.schedules) + '">' +
          addLink(r.schedules, r.uid) + (entries(r.schedules, r.uid, true) || '<span class="sc-empty">予定はありません</span>') +
          '</td></tr>';
      }) + '</table>');
  }
  // Whole weeks of one user's month.
  function month(id, days, uid, shown) {
    var html = '<table class="week month" id="' + id + '_table"><tr>' + WD.map(function (w, i) {
      return '<th class="' + (i === 0 ? 'hol' : i === 6 ? 'sat' : '') + '">' + w + '</th>';
    }).join('') + '</tr>';
    days.forEach(function (d, i) {
      if (i % 7 === 0) html += '<tr>';
      html += '<td class="' + dayClass(d) + (d.month !== String(shown) ? ' other' : '') + '">' + addLink(d, uid) +
        '<span class="dnum">' + d.day + '</span>' + (d.anniversary ? ' <small class="hol">' + d.anniversary + '</small>' : '') +
        entries(d, uid) + '</td>';
      if (i % 7 === 6) html += '</tr>';
    });
    T.fill(id, html + '</table>');
  }
  // One day of one user, memos shown.
  function dayList(id, day, uid) {
    T.fill(id, '<p><b class="' + dayClass(day) + '">' + day.year + '/' + label(day) + '</b>' +
      (day.anniversary ? ' <span class="note">' + day.anniversary + '</span>' : '') + '</p>' +
      (entries(day, uid, true) || '<p class="note">予定はありません。</p>'));
  }
  // The date [year, month, day] moved by `days` days.
  function shift(y, m, d, days) {
    var t = new Date(Number(y), Number(m) - 1, Number(d) + days);
    return [t.getFullYear(), t.getMonth() + 1, t.getDate()];
  }
  // The warning of a notice that could not be sent ("_me").
  function mailResult(id) {
    var code = Number(T.arg('_me'));
    if (code) {
      T.fill(id, '<div class="warn">予定は保存しましたが、お知らせのメールを送れませんでした(エラー番号 ' + code + ')。</div>');
    }
  }
  // The repeat rule in words.
  function rule(e) {
    var r = e.repeat, text = '';
    if (r === '1') text = '毎日';
    if (r === '2') text = '毎週' + WD[Number(e.repeat_wday)] + '曜日';
    if (r === '3') text = '毎月' + (e.repeat_day === '-1' ? '末日' : e.repeat_day + '日');
    if (r === '4') text = '毎月' + (e.repeat_week === '-1' ? '最終' : '第' + e.repeat_week) + WD[Number(e.repeat_wday)] + '曜日';
    return text + (e.except_holiday ? '(休日を除く)' : '') + ' ' + e.repeat_beginyear + '/' + e.repeat_beginmonth + '/' +
      e.repeat_beginday + '～' + e.repeat_endyear + '/' + e.repeat_endmonth + '/' + e.repeat_endday;
  }
  // Links of the schedule pages keep the date and the group.
  function nav(page, extra) {
    var args = {year: T.arg('year'), month: T.arg('month'), day: T.arg('day'), gid: T.arg('gid')};
    for (var k in extra || {}) args[k] = extra[k];
    return T.url('schedule', page, args);
  }
  return {name: name, time: time, title: title, entry: entry, week: week, dayRows: dayRows, month: month,
    dayList: dayList, shift: shift, mailResult: mailResult, rule: rule, nav: nav, WD: WD};
})();

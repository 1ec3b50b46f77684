// Helpers of the report list pages. View texts arrive escaped already.
var R = (function () {
  // Set by the page: the viewer's id and the form token.
  var me = T.me, csrf = T.csrf;
  var week = ['日', '月', '火', '水', '木', '金', '土'];
  function date(x) { return x.year + '年' + x.month + '月' + x.day + '日(' + week[Number(x.wday)] + ')'; }
  // One line of a list: the date (a link to the report), the author, the last change.
  function head(r) {
    return '<tr class="report' + (r.update ? ' unread' : '') + '" data-rid="' + r.rid + '"><td><a class="open" href="' +
      T.url('report', 'view', {rid: r.rid}) + '">' + date(r) + '</a>' + (r.update ? ' <span class="badge">未読</span>' : '') +
      '</td><td>' + r.CName + '</td><td class="note">' + r.update_user + ' ' + r.update_dt + '</td></tr>';
  }
  function heads(list) {
    return '<tr><th>日付</th><th>書いた人</th><th>最後の変更</th></tr>' +
      T.each(list, head, '<tr class="empty"><td colspan="3">ありません</td></tr>');
  }
  // One report in full, for the expanded and printable runs.
  function full(r) {
    return '<section class="panel report" data-rid="' + r.rid + '"><h2><a href="' + T.url('report', 'view', {rid: r.rid}) + '">' +
      date(r) + '</a> ' + r.CName + '</h2>' +
      '<table class="list">' + T.each(r.works, function (w) {
        var time = w.start_hour ? w.start_hour + ':' + w.start_minute + (w.end_hour ? '～' + w.end_hour + ':' + w.end_minute : '') : '';
        return '<tr><td class="note">' + time + '</td><td><b>' + w.subject + '</b><br>' + w.content + '</td><td>' + (w.project || '') + '</td></tr>';
      }) + '</table><p class="content">' + r.content + '</p>' +
      T.each(r.recipients, function (x) {
        return '<div class="comment" data-uid="' + x.uid + '"' + (x.comment ? '' : ' style="display:none"') + '><b>' + x.user +
          '</b> <span class="note">' + x.CDT + '</span><br><span class="text">' + x.comment + '</span></div>';
      }) + (T.find(r.recipients, 'uid', me) ? '<div class="comment-box"><textarea rows="2" class="comment-text">' +
        T.find(r.recipients, 'uid', me).comment_value + '</textarea> <button type="button" class="comment-send" data-rid="' + r.rid +
        '">コメントを書く</button> <span class="note comment-state"></span></div>' : '') + '</section>';
  }
  // A comment sent by a script request; the answer replaces the shown one.
  function sendComment(button) {
    var section = button.closest('section.report');
    var body = new URLSearchParams({_csrf: csrf, rid: button.getAttribute('data-rid'),
      comment: section.querySelector('.comment-text').value});
    fetch(T.url('report', 'ajax_comment'), {method: 'POST', credentials: 'same-origin', body: body})
      .then(function (r) { return r.arrayBuffer(); })
      .then(function (bytes) {
        var text = new TextDecoder('shift_jis').decode(bytes);
        var answer = text ? new Function('return ' + text)() : {};
        var state = section.querySelector('.comment-state');
        if (answer.error || answer.rid === undefined) { state.textContent = 'コメントを保存できませんでした'; return; }
        var shown = section.querySelector('.comment[data-uid="' + me + '"]');
        shown.querySelector('.text').innerHTML = answer.comment;
        shown.querySelector('.note').textContent = T.text(answer.CDT);
        shown.style.display = answer.comment ? '' : 'none';
        state.textContent = answer._me ? '保存しました(お知らせのメールは送れませんでした)' : '保存しました';
      });
  }
  document.addEventListener('click', function (ev) {
    var button = ev.target.closest && ev.target.closest('button.comment-send');
    if (button) sendComment(button);
  });
  // A month of one user's reports: each day a link to its report, "closed"
  // for one that may not be read, "new" for an unread one.
  function month(id, year, mon, days) {
    var first = new Date(year, mon - 1, 1).getDay();
    var html = '<table class="cal"><tr>' + week.map(function (d, i) {
      return '<th class="' + (i === 0 ? 'sun' : i === 6 ? 'sat' : '') + '">' + d + '</th>';
    }).join('') + '</tr><tr>';
    for (var i = 0; i < first; i++) html += '<td></td>';
    (days || []).forEach(function (x, i) {
      var d = i + 1, cls = [], mark = '';
      if (x.holiday) cls.push('hol');
      if (x.rid !== '0') {
        if (x.closed) { cls.push('closed'); mark = '<br><small class="closed">非公開</small>'; }
        else mark = '<br><a class="day-report" data-day="' + d + '" href="' + T.url('report', 'view', {rid: x.rid}) + '">日報</a>' +
          (x.update ? '<small class="new">未読</small>' : '');
      }
      html += '<td class="' + cls.join(' ') + '" data-day="' + d + '">' + d +
        (x.anniversary ? '<small>' + x.anniversary + '</small>' : '') + mark + '</td>';
      if ((first + d) % 7 === 0 && d < days.length) html += '</tr><tr>';
    });
    T.fill(id, html + '</tr></table>');
  }
  return {week: week, date: date, head: head, heads: heads, full: full, month: month};
})();

// The one script of the pages. Pages receive view values as object literals
// whose texts are HTML-escaped already (numbers are texts too); these helpers
// turn them into HTML, fill forms from them and mark the current menu entry.
var T = (function () {
  'use strict';

  function el(id) { return typeof id === 'string' ? document.getElementById(id) : id; }

  // A view text as the plain text it stands for (for input values).
  function text(html) {
    var t = document.createElement('textarea');
    t.innerHTML = html == null ? '' : String(html);
    return t.value;
  }

  // Escapes a plain text for HTML (texts typed into the page, not view texts).
  function esc(s) {
    return String(s == null ? '' : s).replace(/&/g, '&amp;').replace(/</g, '&lt;')
      .replace(/>/g, '&gt;').replace(/"/g, '&quot;').replace(/'/g, '&#39;');
  }

  // The HTML of fn(item, index) for every item, joined; `empty` when none.
  function each(list, fn, empty) {
    var out = '';
    list = list || [];
    for (var i = 0; i < list.length; i++) out += fn(list[i], i);
    return out || (empty || '');
  }

  function fill(id, html) { var e = el(id); if (e) e.innerHTML = html; }

  // A link to a page of the program: T.url('user', 'view', {uid: 3}).
  function url(dir, page, args) {
    var u = T.x + '?_d=' + encodeURIComponent(dir) + '&_f=' + encodeURIComponent(page);
    for (var k in args || {}) {
      if (args[k] !== undefined && args[k] !== null && args[k] !== '') {
        u += '&' + encodeURIComponent(k) + '=' + encodeURIComponent(args[k]);
      }
    }
    return u;
  }

  // <option>s for a list of view objects; `sel` is the value (or values) chosen.
  function options(list, valueKey, textKey, sel) {
    var chosen = [].concat(sel === undefined ? [] : sel).map(String);
    return each(list, function (o) {
      var v = String(o[valueKey]);
      return '<option value="' + esc(v) + '"' + (chosen.indexOf(v) >= 0 ? ' selected' : '') +
        '>' + o[textKey] + '</option>';
    });
  }

  // Check boxes named `name` for a list of view objects.
  function checks(name, list, valueKey, textKey, sel) {
    var chosen = [].concat(sel || []).map(String);
    return each(list, function (o) {
      var v = String(o[valueKey]);
      return '<label><input type="checkbox" name="' + esc(name) + '" value="' + esc(v) + '"' +
        (chosen.indexOf(v) >= 0 ? ' checked' : '') + '> ' + o[textKey] + '</label>';
    });
  }

  // Sets the fields of a form from a view object (texts unescaped).
  function setForm(form, values) {
    form = el(form);
    if (!form || !values) return;
    for (var k in values) {
      var v = values[k];
      var f = form.elements[k];
      if (!f || typeof v === 'object') continue;
      if (f.type === 'checkbox') { f.checked = v === 'true' || v === '1'; continue; }
      if (f.length !== undefined && f.tagName !== 'SELECT') {
        for (var i = 0; i < f.length; i++) {
          if (f[i].type === 'radio') f[i].checked = f[i].value === String(v);
        }
        continue;
      }
      f.value = text(v);
    }
  }

  // The item of `list` whose `key` equals `value` (as texts), or null.
  function find(list, key, value) {
    list = list || [];
    for (var i = 0; i < list.length; i++) if (String(list[i][key]) === String(value)) return list[i];
    return null;
  }

  // Names of the items of `list` whose ids are in `ids`.
  function names(list, ids, key) {
    var out = [];
    (ids || []).forEach(function (id) {
      var o = find(list, 'id', id);
      if (o) out.push(o[key || 'name']);
    });
    return out.join('、');
  }

  // Asks the program for a page that answers one view value (a template that
  // holds only a view marker) and calls fn with the value, or with null when
  // the answer is not one (an error page).
  function load(address, fn) {
    fetch(address, {credentials: 'same-origin'})
      .then(function (r) { return r.arrayBuffer(); })
      .then(function (bytes) {
        var value = null;
        try { value = new Function('return ' + new TextDecoder('shift_jis').decode(bytes))(); } catch (e) {}
        fn(value);
      });
  }

  // A query argument of the page's own address.
  function arg(name) {
    var m = new RegExp('[?&]' + name + '=([^&#]*)').exec(location.search);
    return m ? decodeURIComponent(m[1].replace(/\+/g, ' ')) : '';
  }

  // Posts the hidden form `id` after setting its fields; asks first when
  // the form has data-confirm.
  function post(id, values) {
    var form = el(id);
    for (var k in values || {}) form.elements[k].value = values[k];
    if (form.getAttribute('data-confirm') && !window.confirm(form.getAttribute('data-confirm'))) return false;
    form.submit();
    return false;
  }

  // The server's date and time of the request (T.now, "Y/M/D h:mm"; the
  // browser's clock may be in another zone or wrong): [year, month, day].
  function today() {
    var m = /^(\d+)\/(\d+)\/(\d+)/.exec(T.now || '');
    if (m) return [Number(m[1]), Number(m[2]), Number(m[3])];
    var d = new Date();
    return [d.getFullYear(), d.getMonth() + 1, d.getDate()];
  }

  // A month calendar: cal = { anniversaries:[days], holidays:[days] } of a
  // view, names = one anniversary name per day (optional).
  function calendar(id, year, month, cal, names, today) {
    var first = new Date(year, month - 1, 1).getDay();
    var days = new Date(year, month, 0).getDate();
    var hol = (cal && cal.holidays || []).map(Number);
    var html = '<table class="cal"><tr>' +
      ['日', '月', '火', '水', '木', '金', '土'].map(function (d, i) {
        return '<th class="' + (i === 0 ? 'sun' : i === 6 ? 'sat' : '') + '">' + d + '</th>';
      }).join('') + '</tr><tr>';
    for (var i = 0; i < first; i++) html += '<td></td>';
    for (var d = 1; d <= days; d++) {
      var cls = [];
      if (hol.indexOf(d) >= 0) cls.push('hol');
      if (d === today) cls.push('today');
      var name = names && names[d - 1] ? '<small>' + names[d - 1] + '</small>' : '';
      html += '<td class="' + cls.join(' ') + '">' + d + name + '</td>';
      if ((first + d) % 7 === 0 && d < days) html += '</tr><tr>';
    }
    for (var j = (first + days) % 7; j > 0 && j < 7; j++) html += '<td></td>';
    fill(id, html + '</tr></table>');
  }

  // Moves the chosen entries of the list box `id` up (-1) or down (1).
  function move(id, step) {
    var box = el(id), opts = [].slice.call(box.options);
    if (step > 0) opts.reverse();
    opts.forEach(function (o) {
      if (!o.selected) return;
      var other = step < 0 ? o.previousElementSibling : o.nextElementSibling;
      if (other && !other.selected) box.insertBefore(step < 0 ? o : other, step < 0 ? other : o);
    });
    return false;
  }

  // Before an order form is sent, every entry of its list box is chosen, so
  // that the whole list goes in its new order.
  function sendOrder(id) {
    [].slice.call(el(id).options).forEach(function (o) { o.selected = true; });
    return true;
  }

  // Marks the menu entry whose data-page names the current page.
  function mark() {
    var here = (arg('_d') || 'common') + '/' + (arg('_f') || 'index');
    var links = document.querySelectorAll('[data-page]');
    for (var i = 0; i < links.length; i++) {
      var pages = links[i].getAttribute('data-page').split(' ');
      if (pages.indexOf(here) >= 0) links[i].className += ' on';
    }
  }

  // Forms with data-confirm ask before they are sent.
  function confirmForms() {
    var forms = document.querySelectorAll('form[data-confirm]');
    for (var i = 0; i < forms.length; i++) {
      forms[i].addEventListener('submit', function (e) {
        if (!window.confirm(this.getAttribute('data-confirm'))) e.preventDefault();
      });
    }
  }

  document.addEventListener('DOMContentLoaded', function () { mark(); confirmForms(); });

  return {
    x: 'tovi', now: '', el: el, text: text, esc: esc, each: each, fill: fill, url: url,
    today: today, options: options, checks: checks, setForm: setForm, find: find, names: names,
    arg: arg, load: load, post: post, calendar: calendar, move: move, sendOrder: sendOrder
  };
})();

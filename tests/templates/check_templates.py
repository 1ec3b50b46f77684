#!/usr/bin/env python3
"""Checks the default template tree (templates/) against the programs.

Usage: check_templates.py SOURCE_DIR

Every template must be valid Shift_JIS (code page 932); every marker must be
closed; every include must name a template of the tree; every operation
marker must name an operation that the system object or the named
application dispatches (read from the dispatch tables of the sources); every
form that posts must carry the "_csrf" and "_ch" fields; and the error page
must hold a message for every code of base/error_codes.h. Prints one line per
fault and a closing count; exits 1 on any fault.

The branch templates/mobile is the mobile program's own tree: its includes
lie in it, its operations are those the mobile program dispatches, and its
forms that post carry "_ss" (the session, whose unguessable id is the form's
token) and "_ch".
"""
import os
import re
import sys

SRC = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..', '..')
TREE = os.path.join(SRC, 'templates')

# Where each application's template operations are dispatched; a file that
# does not exist yet (an application still without pages) adds nothing.
APP_SOURCES = {
    'User': ['apps/user/user_cgi_app.cc', 'common/tovi_user_cgi_app.cc'],
    'System': ['apps/system/system_cgi_app.cc'],
    'Project': ['apps/project/project_cgi_app.cc'],
    'Memo': ['apps/memo/memo_cgi_app.cc'],
    'Report': ['apps/report/report_cgi_app.cc',
               'apps/report/report_list_page.cc',
               'apps/report/report_total_page.cc'],
    'Schedule': ['apps/schedule/schedule_cgi_app.cc'],
}
SYSTEM_SOURCE = 'common/cgi_app_system.cc'

MOBILE = os.path.join(TREE, 'mobile')
MOBILE_APP_SOURCES = {
    'User': ['apps/user/user_cgi_app.cc', 'mobile/user_mobile_app.cc'],
    'System': ['mobile/user_mobile_app.cc'],
    'Project': ['mobile/project_mobile_app.cc'],
    'Memo': ['mobile/memo_mobile_app.cc'],
    'Report': ['mobile/report_mobile_app.cc'],
    'Schedule': ['mobile/schedule_mobile_app.cc'],
}
MOBILE_SYSTEM_SOURCES = [SYSTEM_SOURCE, 'mobile/mobile_system.cc']

OPERATION_PATTERNS = [
    re.compile(r'\{\s*"([A-Za-z]\w*)",'),                 # {"Name", handler}
    re.compile(r'TOVI_(?:WRITE|VIEW)_OP\((\w+)\)'),        # TOVI_VIEW_OP(Name)
    re.compile(r'CompareNoCaseSjis\(name, "([A-Za-z]\w*)"\)'),  # answered in place
    re.compile(r'\bis\("([A-Za-z]\w*)"\)'),            # if (is("Name")) ...
]

MARKERS = {'?': '?/', '%': '%/', '$': '$/', '#': '#/'}
FLAGS = '&*!+'
NAME = re.compile(r'^[A-Za-z_][A-Za-z0-9_]*$')

faults = []


def fault(path, message):
    faults.append('%s: %s' % (os.path.relpath(path, SRC), message))


def read(path):
    with open(path, 'rb') as f:
        return f.read()


def operations(app_sources=APP_SOURCES, system_sources=(SYSTEM_SOURCE,)):
    """The operation names per application (None: the system object)."""
    ops = {}
    for app, files in app_sources.items():
        names = set()
        for rel in files:
            path = os.path.join(SRC, rel)
            if os.path.exists(path):
                text = read(path).decode('utf-8')
                for pattern in OPERATION_PATTERNS:
                    names.update(pattern.findall(text))
        ops[app.lower()] = {n.lower() for n in names}
    ops[None] = set()
    for rel in system_sources:
        text = read(os.path.join(SRC, rel)).decode('utf-8')
        ops[None] |= {n.lower() for n in re.findall(r'if \(is\("([A-Z]\w*)"\)\) (?:return|\{)', text)}
    return ops


def template_text(raw):
    """The text the engine reads: comment lines dropped, joined lines joined."""
    out, join = [], False
    for line in raw.split('\n'):
        line = line.rstrip('\r')
        if line.startswith('//'):
            continue
        if out and not join:
            out.append('\r\n')
        join = len(line) >= 2 and line.endswith('\\\\')
        out.append(line[:-2] if join else line)
    return ''.join(out)


def markers(path, text):
    """(kind, body) of every marker, in order; faults for unclosed ones."""
    found, i = [], 0
    while True:
        i = text.find('/', i)
        if i < 0 or i + 1 >= len(text):
            return found
        kind = text[i + 1]
        if kind not in MARKERS:
            i += 1
            continue
        end = text.find(MARKERS[kind], i + 2)
        if end < 0:
            fault(path, 'marker "/%s" without its "%s"' % (kind, MARKERS[kind]))
            return found
        found.append((kind, text[i + 2:end]))
        i = end + 2


def check_path(path, kind, body, ops):
    path_text = body.lstrip(FLAGS)
    names = path_text.split('.')
    if not all(NAME.match(n) for n in names) or len(names) > 2:
        fault(path, 'marker "/%s%s%s" does not name a %s' %
              (kind, body, MARKERS[kind], 'operation' if kind == '?' else 'value'))
        return
    if kind != '?':
        return
    app = names[0].lower() if len(names) == 2 else None
    if app not in ops:
        fault(path, 'operation marker names no application: %s' % path_text)
    elif names[-1].lower() not in ops[app]:
        fault(path, 'no operation %s' % path_text)


def check_forms(path, text, token):
    for form in re.finditer(r'<form\b([^>]*)>(.*?)</form>', text, re.S | re.I):
        if not re.search(r'method="post"', form.group(1), re.I):
            continue
        body = form.group(2)
        if 'name="%s" value="/%%%s%%/"' % (token, token) not in body:
            fault(path, 'a form that posts without the "%s" field' % token)
        if 'name="_ch" value="/%_ch%/"' not in body:
            fault(path, 'a form that posts without the "_ch" field')
    for form in re.finditer(r'<form\b([^>]*)>', text, re.I):
        if 'action=' in form.group(1) and not re.search(r'method="(post|get)"', form.group(1), re.I):
            fault(path, 'a form without an explicit method')


def check_error_page(ops_unused=None):
    header = read(os.path.join(SRC, 'base/error_codes.h')).decode('utf-8')
    codes = sorted({int(c) for c in re.findall(r'constexpr int kErr\w+ = (\d+);', header)})
    path = os.path.join(TREE, 'error.html')
    page = read(path).decode('cp932')
    for code in codes:
        if not re.search(r'^%d: \'' % code, page, re.M):
            fault(path, 'no message for error %d' % code)
    return len(codes)


def check_tree(tree, ops, token, skip=None):
    """Checks every template below `tree` (not below `skip`); their count."""
    count = 0
    for root, dirs, files in os.walk(tree):
        dirs[:] = [d for d in dirs if os.path.join(root, d) != skip]
        for name in sorted(files):
            path = os.path.join(root, name)
            if not name.endswith('.html'):
                fault(path, 'a file that is no template')
                continue
            count += 1
            try:
                text = template_text(read(path).decode('cp932'))
            except UnicodeDecodeError as e:
                fault(path, 'not Shift_JIS (code page 932): %s' % e)
                continue
            # Python's codec takes the bytes 0x80, 0xA0 and 0xFD-0xFF, which
            # are no characters of the code page, as private-use characters;
            # user-defined characters (private use too) show on no browser.
            odd = [c for c in text if c == '\x80' or '\ue000' <= c <= '\uf8ff']
            if odd:
                fault(path, 'not Shift_JIS (code page 932): %d bytes outside the code page' % len(odd))
                continue
            for kind, body in markers(path, text):
                if kind == '#':
                    if not os.path.isfile(os.path.join(tree, body + '.html')):
                        fault(path, 'include of a missing template: %s' % body)
                elif kind == '$':
                    if not NAME.match(body.split('=', 1)[0]):
                        fault(path, 'assignment to a bad name: %s' % body)
                else:
                    check_path(path, kind, body, ops)
            check_forms(path, text, token)
    return count


def main():
    count = check_tree(TREE, operations(), '_csrf', skip=MOBILE)
    count += check_tree(MOBILE, operations(MOBILE_APP_SOURCES, MOBILE_SYSTEM_SOURCES), '_ss')
    for special in ['error', 'maintenance', 'auth', 'login', 'gate', 'common/i']:
        if not os.path.isfile(os.path.join(MOBILE, special + '.html')):
            fault(MOBILE, 'missing page %s' % special)
    for special in ['error', 'maintenance', 'disk_warning', 'backup_warning', 'auth', 'login',
                    'admin', 'gate', 'common/index', 'common/first_login']:
        if not os.path.isfile(os.path.join(TREE, special + '.html')):
            fault(TREE, 'missing page %s' % special)
    codes = check_error_page()
    for line in faults:
        print(line)
    print('templates: %d checked, %d error codes' % (count, codes))
    print('%d passed, %d failed' % (1 if not faults else 0, 1 if faults else 0))
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())

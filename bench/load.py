#!/usr/bin/env python3
"""Simulated users of a served site, with the console at work beside them.

    bench/load.py BUILD_DIR [USERS] [SECONDS] [FLOOR_PROGRAM]

Makes a site instance (scripts/serve.sh) on a free loopback port, adds the
users through the administration pages, then lets every user log in and,
until the time is up, read the top page and the memo list, add memos to the
others, write reports with an attachment and add schedule entries, while
the console runs `check` and `backup` in turn. Every answer must be a whole
page (ending in </html>): a page, the maintenance page or the error page,
never a status of 500 or more; every memo answered as stored must be on its
recipient's list afterwards, every report so answered must show its content
with its attachment whole, every entry so answered its subject, and the
databases must pass the check. The check under load must find nothing
damaged, restored or deleted (nothing is broken: a database that a request
holds is busy); a check or backup that gave up on a busy database (error
117) is counted, not a failure. `make check` runs a short form (tests/
CMakeLists.txt: a few users for 40 s); nothing here asserts a speed.
Prints the request rate and the 99th percentile latency, beside those of
the same number of users fetching a page of FLOOR_PROGRAM (a minimal static
CGI program, bench/web_floor.cc) when it is given:
    bench load_rate_uN: ratio <ours/floor> (<ours> vs <floor> requests per second)
    bench load_p99_uN: ratio <ours/floor> (<ours> vs <floor> ms)
and exits 1 on any failure. Sends requests only to 127.0.0.1.
"""
import http.client
import http.cookies
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def multipart(fields, files):
    """A multipart/form-data body of `fields` and (name, file name, bytes)
    `files`, with its content type."""
    boundary = "load-boundary-7d1f"
    parts = []
    for name, value in fields.items():
        parts.append(('--%s\r\nContent-Disposition: form-data; name="%s"\r\n\r\n'
                      % (boundary, name)).encode("ascii") + value.encode("shift_jis") + b"\r\n")
    for name, file_name, data in files:
        parts.append(('--%s\r\nContent-Disposition: form-data; name="%s"; filename="%s"\r\n'
                      "Content-Type: application/octet-stream\r\n\r\n"
                      % (boundary, name, file_name)).encode("ascii") + data + b"\r\n")
    parts.append(("--%s--\r\n" % boundary).encode("ascii"))
    return b"".join(parts), "multipart/form-data; boundary=" + boundary


class Browser:
    """One user's connection state: cookies and the last page."""

    def __init__(self, port):
        self.port = port
        self.cookies = {}
        self.latencies = []
        self.failures = []

    def request(self, method, query, fields=None, files=None):
        body = None
        headers = {"Host": "127.0.0.1:%d" % self.port}
        if self.cookies:
            headers["Cookie"] = "; ".join("%s=%s" % kv for kv in self.cookies.items())
        if fields is not None:
            if files:
                body, headers["Content-Type"] = multipart(fields, files)
            else:
                body = urllib.parse.urlencode(fields, encoding="shift_jis").encode("ascii")
                headers["Content-Type"] = "application/x-www-form-urlencoded"
            headers["Origin"] = "http://127.0.0.1:%d" % self.port
        self.first_location = None
        for hop in range(5):  # follows redirects
            start = time.monotonic()
            conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=120)
            conn.request(method, "/cgi-bin/tovi" + ("?" + query if query else ""), body, headers)
            response = conn.getresponse()
            data = response.read()
            conn.close()
            self.latencies.append(time.monotonic() - start)
            for header in response.msg.get_all("Set-Cookie") or []:
                cookie = http.cookies.SimpleCookie(header)
                for name, morsel in cookie.items():
                    self.cookies[name] = morsel.value
            headers["Cookie"] = "; ".join("%s=%s" % kv for kv in self.cookies.items())
            if response.status >= 500:
                self.failures.append("%d for %s %s" % (response.status, method, query))
            location = response.getheader("Location")
            if response.status in (301, 302, 303) and location:
                if hop == 0:
                    self.first_location = location
                method, body = "GET", None
                headers.pop("Content-Type", None)
                headers.pop("Origin", None)
                query = urllib.parse.urlsplit(location).query
                continue
            text = data.decode("shift_jis", "replace")
            if "</html>" not in text.lower()[-200:]:
                self.failures.append("half page for %s %s: %r" % (method, query, text[-80:]))
            return text
        return ""

    def download(self, query):
        """The bytes of a download, as they are sent."""
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=120)
        conn.request("GET", "/cgi-bin/tovi?" + query, headers={
            "Host": "127.0.0.1:%d" % self.port,
            "Cookie": "; ".join("%s=%s" % kv for kv in self.cookies.items())})
        data = conn.getresponse().read()
        conn.close()
        return data

    @staticmethod
    def form_fields(page, form_id):
        """The named fields of a form with their values, as the page has them."""
        match = re.search(r'<form[^>]*id="%s"[^>]*>(.*?)</form>' % form_id, page, re.S)
        if not match:
            return None
        fields = {}
        for tag in re.findall(r"<input[^>]*>", match.group(1)):
            name = re.search(r'name="([^"]*)"', tag)
            value = re.search(r'value="([^"]*)"', tag)
            if name and 'type="checkbox"' not in tag and 'type="radio"' not in tag:
                fields[name.group(1)] = value.group(1) if value else ""
        return fields

    def post_form(self, query, form_id, values, files=None):
        page = self.request("GET", query)
        fields = self.form_fields(page, form_id)
        if fields is None:  # the maintenance page, while the backup runs
            return ""
        fields.update(values)
        return self.request("POST", "", fields, files)


RESULTS = {}

# The check report's words for a damaged database and for what the check
# did about one (Shift_JIS).
DAMAGE_WORDS = {"破損": "damaged", "復旧しました": "restored", "削除しました": "deleted"}


def repaired(report_path):
    """What the check report at `report_path` found damaged or repaired, or
    "" when nothing."""
    try:
        report = open(report_path, "rb").read()
    except OSError as error:
        return "no report: %s" % error
    found = [meaning for word, meaning in DAMAGE_WORDS.items()
             if word.encode("shift_jis") in report]
    return ", ".join(found)


def main():
    build = os.path.abspath(sys.argv[1])
    users = int(sys.argv[2]) if len(sys.argv) > 2 else 8
    seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 20
    work = tempfile.mkdtemp(prefix="tovi-load-")
    instance = os.path.join(work, "site")
    port = free_port()
    env = dict(os.environ, INSTANCE=instance, PORT=str(port))
    try:
        out = subprocess.run([os.path.join(HERE, "scripts", "serve.sh"), build], env=env,
                             check=True, capture_output=True, text=True).stdout
        password = re.search(r"\(administrator password\): (\S+)", out).group(1)
        failures = run(instance, port, password, users, seconds)
    finally:
        subprocess.run([os.path.join(HERE, "scripts", "web-server.sh"), "stop",
                        os.path.join(instance, "run")], capture_output=True)
        shutil.rmtree(work, ignore_errors=True)
    if RESULTS and len(sys.argv) > 4:
        RESULTS.update(floor(os.path.abspath(sys.argv[4]), users, min(seconds, 20)))
    for failure in failures[:20]:
        print("load: " + failure, file=sys.stderr)
    if RESULTS:
        print("load: %(requests)d requests; stored %(memos)d memos, %(reports)d reports, "
              "%(entries)d schedule entries; %(busy)d console runs met a busy database"
              % RESULTS, file=sys.stderr)
        if "floor_rate" in RESULTS:
            print("bench load_rate_u%d: ratio %.2f (%.1f vs %.1f requests per second)" % (
                users, RESULTS["rate"] / RESULTS["floor_rate"], RESULTS["rate"],
                RESULTS["floor_rate"]))
            print("bench load_p99_u%d: ratio %.2f (%.1f vs %.1f ms)" % (
                users, RESULTS["p99"] / RESULTS["floor_p99"], RESULTS["p99"],
                RESULTS["floor_p99"]))
        else:
            print("load: %.1f requests per second, 99th percentile %.1f ms" % (
                RESULTS["rate"], RESULTS["p99"]), file=sys.stderr)
    sys.exit(1 if failures else 0)


def floor(program, users, seconds):
    """Rate and 99th percentile of `users` fetching the floor program's page."""
    work = tempfile.mkdtemp(prefix="tovi-floor-")
    prog = os.path.join(work, "prog")
    os.mkdir(prog)
    shutil.copy(program, os.path.join(prog, "floor"))
    web = os.path.join(work, "web")
    env = dict(os.environ, PROGRAMS="floor")
    port = int(subprocess.run([os.path.join(HERE, "scripts", "web-server.sh"), "start", web, prog],
                              env=env, check=True, capture_output=True, text=True).stdout)
    latencies = []
    stop = time.monotonic() + seconds

    def user():
        conn = None
        while time.monotonic() < stop:
            start = time.monotonic()
            conn = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
            conn.request("GET", "/cgi-bin/floor")
            conn.getresponse().read()
            conn.close()
            latencies.append(time.monotonic() - start)

    try:
        threads = [threading.Thread(target=user) for _ in range(users)]
        started = time.monotonic()
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        elapsed = time.monotonic() - started
    finally:
        subprocess.run([os.path.join(HERE, "scripts", "web-server.sh"), "stop", web],
                       capture_output=True)
        shutil.rmtree(work, ignore_errors=True)
    latencies.sort()
    return {"floor_rate": len(latencies) / elapsed,
            "floor_p99": latencies[max(int(len(latencies) * 0.99) - 1, 0)] * 1000}


def run(instance, port, password, count, seconds):
    admin = Browser(port)
    admin.post_form("_d=system&_f=index", "admin", {"password": password})
    names = ["user%02d" % i for i in range(count)]
    for name in names:
        admin.post_form("_d=system&_f=user_new", "user", {
            "lastname": name, "firstname": "load", "email": name + "@example.jp",
            "password": "pw-" + name, "retype": "pw-" + name})
    failures = list(admin.failures)
    # The login page fetches the users of the chosen group, or of every
    # group, from this public page.
    users = Browser(port).request("GET", "_f=login_users")
    uids = {}
    for value, label in re.findall(r"id:'(\d+)', name:'([^']*)'", users):
        for name in names:
            if name in label:
                uids[name] = value
    if len(uids) != len(names):
        return failures + ["users offered to log in: %r" % uids]
    browsers = {}
    for name in names:
        browser = Browser(port)
        page = browser.post_form("", "login", {"uid": uids[name], "password": "pw-" + name})
        if "first_login" in page:
            browser.post_form("_d=common&_f=first_login", "first", {
                "password": "new-" + name, "retype": "new-" + name})
        page = browser.request("GET", "_d=common&_f=index")
        if name + " load" not in page:
            failures.append("%s not logged in: %r" % (name, page[-300:]))
        browsers[name] = browser
    if failures:
        return failures
    sent = {name: 0 for name in names}  # memos answered as stored, by recipient
    reports = {name: [] for name in names}  # reports answered as stored
    entries = {name: [] for name in names}  # schedule entries answered as stored
    lock = threading.Lock()
    stop = time.monotonic() + seconds

    def user(index, name):
        browser = browsers[name]
        k = 0
        while time.monotonic() < stop:
            browser.request("GET", "_d=common&_f=index")
            browser.request("GET", "_d=memo&_f=index")
            recipient = names[(index + 1 + k) % len(names)]
            k += 1
            page = browser.post_form("_d=memo&_f=new", "memo_form", {
                "uid": uids[recipient], "etc": "0", "name": "load %s %d" % (name, k),
                "memo": "memo %d of %s" % (k, name)})
            # The answer of a stored memo is the redirect to the memo list;
            # anything else was a whole page (checked by request): the
            # maintenance page or an error page, and nothing was stored.
            if page and "_d=memo&_f=index" in (browser.first_location or ""):
                with lock:
                    sent[recipient] += 1
            # A report of its own day, with an attachment.
            day = 1 + k % 28
            month = 1 + (k // 28) % 12
            year = 2000 + k // 336
            content = "report-%d-of-%s" % (k, name)
            attachment = ("attachment %d of %s " % (k, name)).encode("ascii") * 200
            page = browser.post_form("_d=report&_f=new", "report_form", {
                "year": str(year), "month": str(month), "day": str(day),
                "content": content}, [("file", "a%d.txt" % k, attachment)])
            rid = re.search(r"[&?]rid=(\d+)", browser.first_location or "")
            if page and rid:
                reports[name].append((rid.group(1), content, attachment))
            # A schedule entry of the user's own.
            subject = "entry-%d-of-%s" % (k, name)
            page = browser.post_form("_d=schedule&_f=new", "schedule_form", {
                "year": str(year), "month": str(month), "day": str(day),
                "subject": subject, "uids": uids[name]})
            sid = re.search(r"[&?]sid=(\d+)", browser.first_location or "")
            if page and sid:
                entries[name].append((sid.group(1), subject))

    def console():
        program = os.path.join(instance, "cgi-bin", "tovi")
        runs = 0
        while time.monotonic() < stop or runs == 0:
            for command in ("check", "backup"):
                done = subprocess.run([program, command], cwd=os.path.dirname(program),
                                      capture_output=True, text=True, errors="replace")
                if "ERROR" in done.stdout:
                    log = done.stdout.strip().splitlines()[-1]
                    lines = open(log, "rb").read().decode("shift_jis", "replace").splitlines()
                    last = lines[-1] if lines else ""
                    if "ERROR(117)" in last:
                        busy[0] += 1
                    else:
                        console_failures.append("%s: %s" % (command, last))
                if "BUSY" in done.stdout:
                    busy[0] += 1
                if command == "check":
                    damage = repaired(os.path.join(os.path.dirname(program), "check.txt"))
                    if damage:
                        console_failures.append("check under load: " + damage)
                time.sleep(1)
            runs += 1

    busy = [0]

    console_failures = []
    threads = [threading.Thread(target=user, args=(i, n)) for i, n in enumerate(names)]
    threads.append(threading.Thread(target=console))
    started = time.monotonic()
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    elapsed = time.monotonic() - started
    latencies = sorted(t for b in browsers.values() for t in b.latencies)
    failures = console_failures + [f for b in browsers.values() for f in b.failures]
    # Every memo answered as stored waits on its recipient's list.
    for name in names:
        page = browsers[name].request("GET", "_d=memo&_f=index")
        badge = re.search(r'data-view="">[^<]*<span class="badge">(\d+)</span>', page)
        count = int(badge.group(1)) if badge else -1
        if count != sent[name]:
            failures.append("%s has %d memos to do, %d were stored" % (name, count, sent[name]))
    # Every report answered as stored shows its content and attachment.
    for name in names:
        browser = browsers[name]
        for rid, content, attachment in reports[name]:
            page = browser.request("GET", "_d=report&_f=view&rid=" + rid)
            if content not in page:
                failures.append("report %s of %s is missing" % (rid, name))
                continue
            fid = re.search(r"fid\s*:\s*'?(\d+)", page)
            if not fid:
                failures.append("report %s of %s has no attachment" % (rid, name))
                continue
            data = browser.download("_d=report&_f=download&rid=%s&fid=%s"
                                    % (rid, fid.group(1)))
            if data != attachment:
                failures.append("attachment of report %s of %s differs" % (rid, name))
    for name in names:
        for sid, subject in entries[name]:
            page = browsers[name].request("GET", "_d=schedule&_f=view&sid=" + sid)
            if subject not in page:
                failures.append("entry %s of %s is missing" % (sid, name))
    check = subprocess.run([os.path.join(instance, "cgi-bin", "tovi"), "check"],
                           cwd=os.path.join(instance, "cgi-bin"), capture_output=True,
                           text=True, errors="replace")
    if "ERROR" in check.stdout or "OK" not in check.stdout:
        failures.append("check at the end: " + check.stdout[-300:])
    damage = repaired(os.path.join(instance, "cgi-bin", "check.txt"))
    if damage:
        failures.append("check at the end: " + damage)
    rate = len(latencies) / elapsed
    p99 = latencies[int(len(latencies) * 0.99) - 1] * 1000 if latencies else 0
    RESULTS.update(rate=rate, p99=p99, requests=len(latencies), busy=busy[0],
                   memos=sum(sent.values()),
                   reports=sum(len(r) for r in reports.values()),
                   entries=sum(len(e) for e in entries.values()))
    return failures


if __name__ == "__main__":
    main()

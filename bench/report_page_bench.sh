#!/usr/bin/env bash
# Serves three daily-report pages of a firm's five years through lighttpd
# beside the floor, a minimal static C++ CGI program that prints a fixed
# page. The site (bench/report_page_seed.cc) holds 200 users with one
# report each on every working day (250 a year), three work rows and two
# recipients per report; the pages are asked for by a manager of 20 staff
# (logged in), who has read nothing:
#   report_toread     the to-read list (templates/report/toread.html), the
#                     first 20 of the staff's reports
#   report_overview   the five-day overview of all users
#                     (templates/report/index.html)
#   report_search     a keyword search over all reports that matches
#                     nothing (templates/report/search.html)
# Each page and the floor are asked for one request at a time for at least
# REPORT_PAGE_BENCH_SECONDS (default 5) and three times; the median time of
# a request is compared. Prints one line per page:
#   bench <name>: ratio <ours/floor> (<ours> vs <floor> ms per request)
# REPORT_PAGE_BENCH_DAYS (default 1250, five years) sets the working days
# seeded; the run names the number of reports on standard error.
# Usage: bench/report_page_bench.sh BUILD_DIR   (a build made with -DTOVI_BENCH=ON)
set -euo pipefail
build=$(cd "${1:?usage: bench/report_page_bench.sh BUILD_DIR}" && pwd)
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${REPORT_PAGE_BENCH_SECONDS:-5}
days=${REPORT_PAGE_BENCH_DAYS:-1250}

work=$(mktemp -d)
cleanup() { "$here/scripts/web-server.sh" stop "$work/web" || true; rm -rf "$work"; }
trap cleanup EXIT

prog="$work/prog"
mkdir -p "$prog"
cp "$build/tovi" "$prog/tovi"
cp "$build/bench/web_floor" "$prog/floor"
cp -R "$here/templates" "$prog/html"
printf 'HTML=%s\nDB=%s\nFILE=%s\n' "$prog/html" "$prog/db" "$prog/file" > "$prog/env.ini"

start=$(date +%s)
seed=$("$build/bench/report_page_seed" "$prog/tovi" "$days")
echo "report_page_bench: $((days * 200)) reports seeded in $(( $(date +%s) - start )) s" >&2
cookie=$(sed -n 's/^.* cookie=\(.*\)$/\1/p' <<< "$seed")

port=$(PROGRAMS="tovi|floor" "$here/scripts/web-server.sh" start "$work/web" "$prog")
base="http://127.0.0.1:$port/cgi-bin/tovi?_d=report"
floor="http://127.0.0.1:$port/cgi-bin/floor"
declare -A pages=(
  [report_toread]="$base&_f=toread"
  [report_overview]="$base&_f=index"
  [report_search]="$base&_f=search&text=nowhere-in-any-report"
)

get() { curl -fsS --max-time 600 -H "Cookie: $cookie" "$1"; }
# Each page must be the page asked for, with what it is to show.
check() {
  local page got
  page=$(get "${pages[$1]}")
  grep -q "$2" <<< "$page" || { echo "$1 is not the page asked for" >&2; exit 1; }
  got=$({ grep -o "$3" || true; } <<< "$page" | wc -l)
  [ "$got" -eq "$4" ] || { echo "$1 shows $got of $4 \"$3\"" >&2; exit 1; }
}
check report_toread "var t = " "CUID:" 20
check report_overview "var p = " "{ uid:'" 200
check report_search "var s = " "CUID:" 0
get "$floor" > /dev/null

# The median seconds of one request to $1, asked one at a time.
median() {
  local end=$(( $(date +%s) + seconds )) n=0
  while [ "$n" -lt 3 ] || [ "$(date +%s)" -lt "$end" ]; do
    curl -fsS -o /dev/null -w '%{time_total}\n' -H "Cookie: $cookie" "$1"
    n=$((n + 1))
  done | sort -g | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'
}

for name in report_toread report_overview report_search; do
  ours=$(median "${pages[$name]}")
  peer=$(median "$floor")
  awk -v name="$name" -v ours="$ours" -v peer="$peer" 'BEGIN {
    printf "bench %s: ratio %.2f (%.3f vs %.3f ms per request)\n", name, ours / peer, ours * 1000, peer * 1000
  }'
done

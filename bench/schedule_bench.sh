#!/usr/bin/env bash
# Serves the schedule's group-week page (templates/schedule/index.html, the
# week of every user of a group) through lighttpd under load (wrk) beside
# the floor, a minimal static C++ CGI program that prints a fixed page. The
# site holds 200 users in one group, each with a year of entries (one timed
# entry every weekday, one all-day entry every Monday); the page is asked
# for by the group's first user (logged in) for the current week, so every
# user's row shows entries. Prints one line per concurrency:
#   bench schedule_group_week_cN: ratio <ours/floor> (<ours> vs <floor> ms per request)
# Usage: bench/schedule_bench.sh BUILD_DIR   (a build made with -DTOVI_BENCH=ON)
set -euo pipefail
build=$(cd "${1:?usage: bench/schedule_bench.sh BUILD_DIR}" && pwd)
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${WEB_BENCH_SECONDS:-5}
users=${SCHEDULE_BENCH_USERS:-200}

work=$(mktemp -d)
cleanup() { "$here/scripts/web-server.sh" stop "$work/web" || true; rm -rf "$work"; }
trap cleanup EXIT

prog="$work/prog"
mkdir -p "$prog"
cp "$build/tovi" "$prog/tovi"
cp "$build/bench/web_floor" "$prog/floor"
cp -R "$here/templates" "$prog/html"
printf 'HTML=%s\nDB=%s\nFILE=%s\n' "$prog/html" "$prog/db" "$prog/file" > "$prog/env.ini"

seed=$("$build/bench/schedule_seed" "$prog/tovi" "$users")
gid=$(sed -n 's/^gid=\([0-9]*\) .*/\1/p' <<< "$seed")
cookie=$(sed -n 's/^.* cookie=\(.*\)$/\1/p' <<< "$seed")

port=$(PROGRAMS="tovi|floor" "$here/scripts/web-server.sh" start "$work/web" "$prog")
page="http://127.0.0.1:$port/cgi-bin/tovi?_d=schedule&_f=index&gid=$gid"
floor="http://127.0.0.1:$port/cgi-bin/floor"
# The page must be the group week of every user, not the login page.
rows=$(curl -fsS -H "Cookie: $cookie" "$page" | grep -o "{ uid:'" | wc -l)
[ "$rows" -eq "$users" ] || { echo "the group week shows $rows of $users users" >&2; exit 1; }
curl -fsS -o /dev/null "$floor" || { echo "no answer from $floor" >&2; exit 1; }

# Requests per second of wrk at concurrency $2 (with the login cookie).
rate() {
  local threads=$(( $2 < 4 ? $2 : 4 ))
  wrk -t"$threads" -c"$2" -d"${seconds}s" -H "Cookie: $cookie" "$1" | awk '/^Requests\/sec:/ { print $2 }'
}

for c in 1 8; do
  ours=$(rate "$page" "$c")
  base=$(rate "$floor" "$c")
  awk -v c="$c" -v ours="$ours" -v base="$base" 'BEGIN {
    o = 1000 / ours; b = 1000 / base
    printf "bench schedule_group_week_c%d: ratio %.2f (%.3f vs %.3f ms per request)\n", c, o / b, o, b
  }'
done

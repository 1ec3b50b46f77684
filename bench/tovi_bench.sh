#!/usr/bin/env bash
# The real program's pages through lighttpd beside the floor (the minimal
# static CGI program, bench/web_floor.cc), on a site of 1,000 users made by
# bench/tovi_site.cc:
#   bench tovi_login_cN: the login page (a visitor without cookies)
#   bench tovi_top_cN:   the top page of a logged-in user
# each at concurrency 1 and 8 (wrk), in ms per request: the floor and both
# pages take turns for several rounds, and each figure is the median of its
# rounds, so that a slow spell of the machine falls on all of them; then
# the peak memory (max RSS) of one top-page request run from the command
# line, beside the floor's, and the same request on a site whose user has
# five years of phone memos, beside the limit of 64 MB:
#   bench tovi_top_rss:    ratio <ours/floor> (<ours> vs <floor> KB)
#   bench tovi_top_rss_5y: ratio <ours/limit> (<ours> vs 65536 KB)
# Usage: bench/tovi_bench.sh BUILD_DIR   (a build made with -DTOVI_BENCH=ON)
# TOVI_BENCH_USERS changes the number of users, WEB_BENCH_SECONDS the time
# of each wrk run, WEB_BENCH_ROUNDS the number of rounds.
set -euo pipefail
build=$(cd "${1:?usage: bench/tovi_bench.sh BUILD_DIR}" && pwd)
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${WEB_BENCH_SECONDS:-3}
rounds=${WEB_BENCH_ROUNDS:-3}
users=${TOVI_BENCH_USERS:-1000}
password=bench-password

work=$(mktemp -d)
cleanup() {
  for web in web web5; do "$here/scripts/web-server.sh" stop "$work/$web" || true; done
  rm -rf "$work"
}
trap cleanup EXIT

. "$here/bench/site_lib.sh"

# Requests per second of wrk at concurrency $2 for the URL $1 (and the
# header $3, when given).
rate() {
  local threads=$(( $2 < 4 ? $2 : 4 ))
  wrk -t"$threads" -c"$2" -d"${seconds}s" ${3:+-H "$3"} "$1" |
    awk '/^Requests\/sec:/ { print $2 }'
}

# The median of the numbers on standard input, one per line.
median() {
  sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

# One bench line from two rates: name, ours, the floor's.
line() {
  awk -v name="$1" -v ours="$2" -v base="$3" 'BEGIN {
    o = 1000 / ours; b = 1000 / base
    printf "bench %s: ratio %.2f (%.3f vs %.3f ms per request)\n", name, o / b, o, b
  }'
}

# The peak memory (KB) of one run of the CGI program $1 as lighttpd starts
# it for a GET of the default page from port $2 with the cookies $3.
peak_kb() {
  as_cgi "$1" "$2" "$3" "$build/bench/peak_rss" "$1"
}

read -r port uid < <(serve_site site web 0)
cookie=$(login "$port" "$uid")
page="http://127.0.0.1:$port/cgi-bin/tovi"
floor="http://127.0.0.1:$port/cgi-bin/floor"
curl -fsS -o /dev/null "$floor"
for c in 1 8; do
  floor_rates="" login_rates="" top_rates=""
  for ((round = 0; round < rounds; round++)); do
    floor_rates+="$(rate "$floor" "$c")"$'\n'
    login_rates+="$(rate "$page" "$c")"$'\n'
    top_rates+="$(rate "$page" "$c" "Cookie: $cookie")"$'\n'
  done
  base=$(printf '%s' "$floor_rates" | median)
  line "tovi_login_c$c" "$(printf '%s' "$login_rates" | median)" "$base"
  line "tovi_top_c$c" "$(printf '%s' "$top_rates" | median)" "$base"
done
ours=$(peak_kb "$work/site/cgi-bin/tovi" "$port" "$cookie")
base=$(peak_kb "$work/site/cgi-bin/floor" "$port" "")
awk -v ours="$ours" -v base="$base" 'BEGIN {
  printf "bench tovi_top_rss: ratio %.2f (%d vs %d KB)\n", ours / base, ours, base }'

read -r port uid < <(serve_site site5 web5 5)
cookie=$(login "$port" "$uid")
ours=$(peak_kb "$work/site5/cgi-bin/tovi" "$port" "$cookie")
awk -v ours="$ours" 'BEGIN {
  printf "bench tovi_top_rss_5y: ratio %.2f (%d vs 65536 KB)\n", ours / 65536, ours }'

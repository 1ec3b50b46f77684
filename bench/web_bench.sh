#!/usr/bin/env bash
# Serves one template page through lighttpd under load (wrk, concurrency 1
# and 8) beside the floor, a minimal static C++ CGI program that prints a
# fixed page, and prints one line per concurrency:
#   bench web_page_cN: ratio <ours/floor> (<ours> vs <floor> ms per request)
# Usage: bench/web_bench.sh BUILD_DIR   (a build made with -DTOVI_BENCH=ON)
set -euo pipefail
build=$(cd "${1:?usage: bench/web_bench.sh BUILD_DIR}" && pwd)
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${WEB_BENCH_SECONDS:-5}

work=$(mktemp -d)
cleanup() { "$here/scripts/web-server.sh" stop "$work/web" || true; rm -rf "$work"; }
trap cleanup EXIT

prog="$work/prog"
mkdir -p "$prog/html/parts"
cp "$build/bench/web_page" "$prog/tovi"
cp "$build/bench/web_floor" "$prog/floor"
printf 'HTML=%s\nDB=%s\nFILE=%s\n' "$prog/html" "$prog/db" "$prog/file" > "$prog/env.ini"
cat > "$prog/html/bench.html" <<'PAGE'
// the page of the benchmark: includes, value markers, an assignment
<html><head><title>/%title%/</title></head><body>\\
/#parts/header#/<p>/$who=template$//%who%/ page of /%_x%/ at /%_t%/</p>\\
/#parts/footer#/</body></html>
PAGE
printf '<div>header</div>' > "$prog/html/parts/header.html"
printf '<div>footer</div>' > "$prog/html/parts/footer.html"

port=$(PROGRAMS="tovi|floor" "$here/scripts/web-server.sh" start "$work/web" "$prog")
page="http://127.0.0.1:$port/cgi-bin/tovi?_f=bench&_nn=1&title=Bench"
floor="http://127.0.0.1:$port/cgi-bin/floor"
for url in "$page" "$floor"; do
  curl -fsS -o /dev/null "$url" || { echo "no answer from $url" >&2; exit 1; }
done

# Requests per second of wrk at concurrency $2.
rate() {
  local threads=$(( $2 < 4 ? $2 : 4 ))
  wrk -t"$threads" -c"$2" -d"${seconds}s" "$1" | awk '/^Requests\/sec:/ { print $2 }'
}

for c in 1 8; do
  ours=$(rate "$page" "$c")
  base=$(rate "$floor" "$c")
  awk -v c="$c" -v ours="$ours" -v base="$base" 'BEGIN {
    o = 1000 / ours; b = 1000 / base
    printf "bench web_page_c%d: ratio %.2f (%.3f vs %.3f ms per request)\n", c, o / b, o, b
  }'
done

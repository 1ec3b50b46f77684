#!/usr/bin/env bash
# Writes product/program/hot_functions.txt, the order in which the linker
# lays out the start of the products' code: the functions that the login
# page and a logged-in user's top page run, on the benchmark's site of
# 1,000 users (bench/site_lib.sh), as callgrind names them, the login
# page's first. Laid side by side they fill a few pages of the program
# instead of one in every few dozen, so a request faults fewer of them in.
# Run it again after larger changes to the code of those pages; functions
# it does not name are laid out after the named ones, as before.
# Usage: bench/hot_functions.sh BUILD_DIR  (a build made with
# -DTOVI_BENCH=ON; needs valgrind)
set -euo pipefail
build=$(cd "${1:?usage: bench/hot_functions.sh BUILD_DIR}" && pwd)
here=$(cd "$(dirname "$0")/.." && pwd)
users=${TOVI_BENCH_USERS:-1000}
password=bench-password

work=$(mktemp -d)
cleanup() { "$here/scripts/web-server.sh" stop "$work/web" || true; rm -rf "$work"; }
trap cleanup EXIT

. "$here/bench/site_lib.sh"

read -r port uid < <(serve_site site web 0)
cookie=$(login "$port" "$uid")
program=$work/site/cgi-bin/tovi

# The functions one run of the default page with the cookies $1 enters, in
# the order callgrind first met them.
functions() {
  as_cgi "$program" "$port" "$1" valgrind -q --tool=callgrind --demangle=no \
    --callgrind-out-file="$work/profile" "$program" > /dev/null
  sed -nE 's/^c?fn=\([0-9]+\) (.*)$/\1/p' "$work/profile" | grep -v '^0x\|^('
}

# The C library's string functions come in one variant per processor kind,
# and callgrind's processor is not the machine's: each variant met is
# followed by its EVEX and AVX-512 kin.
{ functions ""; functions "$cookie"; } |
  sed -E 'p; s/^(__[a-z]+)_(avx2|avx|sse2|sse42|ssse3)(.*)$/\1_evex\3\n\1_avx512\3/; t; d' |
  awk '!seen[$0]++' > "$here/product/program/hot_functions.txt"
echo "$(wc -l < "$here/product/program/hot_functions.txt") functions" >&2

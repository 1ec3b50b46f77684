#!/usr/bin/env bash
# Runs every benchmark of a build made with -DTOVI_BENCH=ON and prints one
# line per comparison: "bench <name>: ratio <ours/peer> (<ours> vs <peer> <unit>)".
# Usage: bench/run.sh BUILD_DIR
set -euo pipefail
build="${1:?usage: bench/run.sh BUILD_DIR}"
"$build/bench/db_bench"
"$build/bench/btree_bench"
"$build/bench/report_bench"
"$(dirname "$0")/web_bench.sh" "$build"
"$(dirname "$0")/schedule_bench.sh" "$build"
"$(dirname "$0")/report_page_bench.sh" "$build"
"$(dirname "$0")/tovi_bench.sh" "$build"
# Simulated users through lighttpd beside the console's check and backup.
"$(dirname "$0")/load.py" "$build" "${LOAD_USERS:-64}" "${LOAD_SECONDS:-600}" \
  "$build/bench/web_floor"

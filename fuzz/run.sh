#!/usr/bin/env bash
# Runs every libFuzzer target of a TOVI_FUZZ build for a bounded time.
# Usage: fuzz/run.sh BUILD_DIR [SECONDS_PER_TARGET [TARGET...]]
# Each target starts from its committed seeds and regressions and grows a
# working corpus in BUILD_DIR/fuzz-corpus/<name>; a crash, leak, time-out
# or sanitizer report leaves its input in BUILD_DIR/fuzz-artifacts/ (copy
# it into fuzz/<name>/regressions/ once the fault is understood).
set -uo pipefail

build=${1:?usage: fuzz/run.sh BUILD_DIR [SECONDS [TARGET...]]}
seconds=${2:-60}
shift $(( $# < 2 ? $# : 2 ))
here=$(cd "$(dirname "$0")" && pwd)

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for exe in "$build"/fuzz/fuzz_*; do
    [ -x "$exe" ] && targets+=("$(basename "$exe" | sed 's/^fuzz_//')")
  done
fi

failed=()
for name in "${targets[@]}"; do
  corpus="$build/fuzz-corpus/$name"
  artifacts="$build/fuzz-artifacts"
  mkdir -p "$corpus" "$artifacts"
  inputs=()
  for dir in "$here/$name/seeds" "$here/$name/regressions"; do
    [ -d "$dir" ] && inputs+=("$dir")
  done
  dict=()
  [ -f "$here/$name.dict" ] && dict=(-dict="$here/$name.dict")
  echo "== $name: $seconds s"
  if ! "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=30 \
      -rss_limit_mb=2048 -print_final_stats=1 "${dict[@]}" \
      -artifact_prefix="$artifacts/$name-" \
      "$corpus" "${inputs[@]}" \
      2>"$build/fuzz-$name.log"; then
    failed+=("$name")
  fi
  grep -E "(DONE|==[0-9]+==ERROR|^SUMMARY)" \
    "$build/fuzz-$name.log" | head -5
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: failed: ${failed[*]} (logs in $build/fuzz-<name>.log)"
  exit 1
fi
echo "fuzz: ${#targets[@]} targets ran clean"

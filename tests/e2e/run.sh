#!/usr/bin/env bash
# Runs the browser tests against the programs of a build:
#   tests/e2e/run.sh BUILD_DIR [TEST_FILE...]   (default: every *.test.js)
# Needs Debian's chromium (scripts/install-deps.sh browser); installs the
# locked npm packages when they are missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
shift
cd "$here"
[ -f node_modules/playwright-core/package.json ] || npm ci --no-audit --no-fund
[ $# -gt 0 ] || set -- site.test.js schedule.test.js report.test.js mobile.test.js
TOVI_BUILD=$build exec node --test --test-concurrency=1 "$@"

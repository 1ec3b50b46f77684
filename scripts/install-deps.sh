#!/usr/bin/env bash
# Installs the Debian packages a build, a test run or `make serve` needs,
# asking apt only when something is missing. Usage: install-deps.sh GROUP...
# Groups: build, mail, web, browser, bench, fuzz.
set -euo pipefail

declare -A groups=(
  [build]="cmake ninja-build g++ clang lld libclang-rt-14-dev make libgtest-dev libgmock-dev libssl-dev libcrypt-dev"
  [mail]="exim4-daemon-light dovecot-pop3d python3-aiosmtpd nkf"
  [web]="lighttpd curl"
  [browser]="chromium fonts-ipafont-gothic"
  [bench]="libbenchmark-dev sqlite3 libsqlite3-dev wrk lighttpd curl"
  [fuzz]="clang libclang-rt-14-dev"
)

missing=()
for group in "$@"; do
  for pkg in ${groups[$group]}; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "ok installed"; then
      missing+=("$pkg")
    fi
  done
done

# The browser tests run node and npm; Debian's packages of them are taken
# only when neither is on the PATH already (another installation of node
# conflicts with them).
for group in "$@"; do
  if [ "$group" = browser ] && ! { command -v node && command -v npm; } > /dev/null; then
    missing+=(nodejs npm)
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -q
  $sudo_cmd apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

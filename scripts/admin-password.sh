#!/usr/bin/env bash
# Sets the administrator password of a site instance (the password of the
# administration pages), from the console:
#
#   admin-password.sh [INSTANCE]          asks for it twice
#   echo PASSWORD | admin-password.sh [INSTANCE]
#   admin-password.sh --random [INSTANCE] makes one and prints it
#
# INSTANCE defaults to $INSTANCE, else $HOME/tovi-site. The password is
# stored as the programs store it (cgi-bin/ap.txt, readable by its owner
# only); browsers that were signed in as administrator must sign in again.
set -euo pipefail

random=0
if [ "${1:-}" = --random ]; then random=1; shift; fi
instance=${1:-${INSTANCE:-$HOME/tovi-site}}
[ -d "$instance/cgi-bin" ] || { echo "no site instance at $instance (run make serve first)" >&2; exit 1; }

if [ $random = 1 ]; then
  password=$(head -c 64 /dev/urandom | tr -dc 'A-HJ-NP-Za-km-z2-9' | head -c 12)
elif [ -t 0 ]; then
  read -r -s -p "新しい管理者パスワード: " password; echo
  read -r -s -p "もう一度入力: " retype; echo
  [ "$password" = "$retype" ] || { echo "パスワードが一致しません。" >&2; exit 1; }
else
  IFS= read -r password || true
fi
[ -n "$password" ] || { echo "パスワードが空です。" >&2; exit 1; }

# Pages send the password in Shift_JIS, so it is stored as those bytes. The
# program's console command "admin_password" (password and retype on two
# lines) stores it in the program's own form; a program without that
# command gets the MD5 digest file that every program still reads.
sjis=$(printf '%s' "$password" | iconv -f UTF-8 -t CP932) ||
  { echo "パスワードに使えない文字があります。" >&2; exit 1; }
answer=$(printf '%s\n%s\n' "$sjis" "$sjis" | "$instance/cgi-bin/tovi" admin_password 2>&1 || true)
if [ "$(printf '%s' "$answer" | tr -d '\r\n')" != OK ]; then
  digest=$(printf '%s' "$sjis" | md5sum | cut -c1-32)
  (umask 077 && printf '%s' "$digest" > "$instance/cgi-bin/ap.txt.new")
  mv "$instance/cgi-bin/ap.txt.new" "$instance/cgi-bin/ap.txt"
fi
if [ $random = 1 ]; then
  echo "$password"
else
  echo "管理者パスワードを設定しました。"
fi

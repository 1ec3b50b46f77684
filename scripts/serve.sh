#!/usr/bin/env bash
# make serve: brings the site instance up to date with the build and serves
# it through lighttpd on 127.0.0.1, then prints the address.
#
#   serve.sh BUILD_DIR
#
# INSTANCE   the site instance (default $HOME/tovi-site; scripts/instance.sh
#            describes its layout)
# PORT       the port on 127.0.0.1 (default 8080)
# Running it again replaces the programs, templates and static files and
# restarts the web server; the instance's data and settings stay.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=$1
instance=${INSTANCE:-$HOME/tovi-site}
port=${PORT:-8080}

programs=()
for name in tovi kesra; do
  program=$build/$name
  [ -x "$program" ] || program=$(find "$build" -type f -name "$name" -perm -u+x 2>/dev/null | head -n 1)
  [ -n "$program" ] && programs+=("$program")
done
[ ${#programs[@]} -gt 0 ] || { echo "no program tovi in $build" >&2; exit 1; }

"$here/scripts/instance.sh" "$instance" "${programs[@]}"
instance=$(cd "$instance" && pwd)

# A server of this instance that still runs is stopped first.
"$here/scripts/web-server.sh" stop "$instance/run"
if ! /usr/bin/python3 -c 'import socket,sys; s=socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1); s.bind(("127.0.0.1", int(sys.argv[1])))' "$port" 2>/dev/null; then
  echo "port $port of 127.0.0.1 is taken; choose another with PORT=..." >&2
  exit 1
fi
DETACH=1 PORT=$port DOCROOT="$instance/htdocs" \
  "$here/scripts/web-server.sh" start "$instance/run" "$instance/cgi-bin" > /dev/null

first=""
if [ ! -e "$instance/cgi-bin/ap.txt" ]; then
  first=$("$here/scripts/admin-password.sh" --random "$instance")
fi

cat <<EOT

トヴィ is running at http://127.0.0.1:$port/cgi-bin/tovi
  site instance: $instance
  stop it:       scripts/web-server.sh stop $instance/run
EOT
if [ -n "$first" ]; then
  cat <<EOT

管理者パスワード (administrator password): $first
  Open http://127.0.0.1:$port/cgi-bin/tovi?_d=system with it to add groups and
  users. Choose your own with: scripts/admin-password.sh $instance
EOT
else
  cat <<EOT
  administrator password: unchanged; set a new one with
                 scripts/admin-password.sh $instance
EOT
fi

#!/usr/bin/env bash
# Starts and stops lighttpd serving CGI programs on a free high loopback
# port, configured from scripts/lighttpd.conf.in in a private directory.
#
#   web-server.sh start DIR PROGRAM_DIR
#       DIR must not exist yet (or be empty); PROGRAM_DIR holds the CGI
#       programs and their env.ini. Starts lighttpd in the foreground (in
#       the background of this shell), waits until it answers, writes the
#       port to DIR/port and prints it. The programs answer at
#       http://127.0.0.1:PORT/cgi-bin/NAME.
#   web-server.sh stop DIR
#       Stops that lighttpd by its process id and removes DIR.
#
# Settings from the environment:
#   PROGRAMS     the program names that are run, as a regular expression
#                alternation (default "tovi|kesra"); every other file of
#                PROGRAM_DIR answers 403.
#   SERVER_NAME  the site's name in links that leave a page, such as the
#                links in notice mails (default 127.0.0.1)
#   CGI_TIMEOUT  seconds of silence from a program before lighttpd gives up
#                with 504 (default 300; see the note in lighttpd.conf.in).
#   DOCROOT      the directory served at / (the static files; default
#                DIR/static, made empty).
#   PORT         a fixed port instead of a free one (fails when it is taken).
#   DETACH       1: lighttpd runs in a session of its own, so that it stays
#                when the shell that started it ends (make serve).
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)

free_port() {
  /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# Waits until 127.0.0.1:$1 accepts a connection (at most $2 s).
wait_port() {
  /usr/bin/python3 - "$1" "$2" <<'EOF'
import socket, sys, time
port, limit = int(sys.argv[1]), float(sys.argv[2])
end = time.time() + limit
while time.time() < end:
    try:
        socket.create_connection(("127.0.0.1", port), timeout=1).close()
        sys.exit(0)
    except OSError:
        time.sleep(0.02)
sys.exit(1)
EOF
}

start() {
  local dir=$1 bin docroot
  bin=$(cd "$2" && pwd)
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  docroot=${DOCROOT:-$dir/static}
  mkdir -p "$docroot"
  docroot=$(cd "$docroot" && pwd)
  local port pid tries=5
  [ -n "${PORT:-}" ] && tries=1
  for _ in $(seq $tries); do
    port=${PORT:-$(free_port)}
    sed -e "s|@BIN@|$bin|g" -e "s|@STATIC@|$docroot|g" -e "s|@RUN@|$dir|g" \
        -e "s|@PORT@|$port|g" -e "s/@PROGRAMS@/${PROGRAMS:-tovi|kesra}/g" \
        -e "s|@CGI_TIMEOUT@|${CGI_TIMEOUT:-300}|g" \
        -e "s|@SERVER_NAME@|${SERVER_NAME:-127.0.0.1}|g" \
        "$here/scripts/lighttpd.conf.in" > "$dir/lighttpd.conf"
    lighttpd -tt -f "$dir/lighttpd.conf" > "$dir/check.out" 2>&1 || {
      cat "$dir/check.out" >&2; return 1; }
    if [ "${DETACH:-0}" = 1 ]; then
      setsid lighttpd -D -f "$dir/lighttpd.conf" > "$dir/lighttpd.out" 2>&1 < /dev/null &
    else
      lighttpd -D -f "$dir/lighttpd.conf" > "$dir/lighttpd.out" 2>&1 < /dev/null &
    fi
    pid=$!
    echo "$pid" > "$dir/pid"
    if wait_port "$port" 10 && kill -0 "$pid" 2>/dev/null; then
      echo "$port" > "$dir/port"
      echo "$port"
      return 0
    fi
    # Another process took the port between the probe and the bind.
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  echo "lighttpd did not start" >&2
  cat "$dir/lighttpd.out" "$dir/error.log" >&2 2>/dev/null || true
  return 1
}

# Whether process $1 still runs. An ended process that its parent has not
# reaped yet (a zombie) has ended: the servers are started in the
# background and left to the system's first process, which can take seconds
# to reap them.
running() {
  case $(ps -o stat= -p "$1" 2>/dev/null) in
    '' | Z*) return 1 ;;
  esac
}

stop() {
  local dir=$1 pid
  if [ -f "$dir/pid" ]; then
    pid=$(cat "$dir/pid")
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 100); do running "$pid" || break; sleep 0.05; done
    kill -9 "$pid" 2>/dev/null || true
  fi
  rm -rf "$dir"
}

case "${1:-}" in
  start) start "$2" "$3" ;;
  stop) stop "$2" ;;
  *) echo "usage: $0 start DIR PROGRAM_DIR | stop DIR" >&2; exit 2 ;;
esac

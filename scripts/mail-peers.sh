#!/usr/bin/env bash
# Starts and stops the real mail servers the mail tests talk to: exim4 for
# SMTP (AUTH PLAIN, LOGIN, CRAM-MD5 without TLS) and dovecot for POP3
# (USER/PASS, APOP), both on free high loopback ports, configured from
# tests/mail/peers/*.in in a private directory.
#
#   mail-peers.sh start DIR   DIR must not exist yet (or be empty). Writes
#                             DIR/ports.env with SMTP_PORT= and POP_PORT= once
#                             both servers answer, then returns.
#   mail-peers.sh stop DIR    Stops both servers by their process ids and
#                             removes DIR.
#
# Users alice (password "secret") and bob ("pa ss word"); mail to
# <user>@mail.test lands in DIR/maildirs/<user>/Maildir.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
peers="$here/tests/mail/peers"

free_port() {
  /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# Waits until a line starting with $2 arrives from 127.0.0.1:$1 (at most $3 s).
wait_greeting() {
  /usr/bin/python3 - "$1" "$2" "$3" <<'EOF'
import socket, sys, time
port, want, limit = int(sys.argv[1]), sys.argv[2].encode(), float(sys.argv[3])
end = time.time() + limit
while time.time() < end:
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=limit) as s:
            data = b""
            while b"\r\n" not in data:
                chunk = s.recv(512)
                if not chunk: break
                data += chunk
            if data.startswith(want):
                s.sendall(b"QUIT\r\n"); s.recv(512); sys.exit(0)
    except OSError:
        pass
    time.sleep(0.05)
sys.exit(1)
EOF
}

# One POP3 login: dovecot's auth process is slow at its first login.
warm_up_pop() {
  /usr/bin/python3 - "$1" <<'EOF'
import poplib, sys
p = poplib.POP3("127.0.0.1", int(sys.argv[1]), timeout=30)
p.user("alice"); p.pass_("secret"); p.quit()
EOF
}

start() {
  local dir=$1
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  chmod 755 "$dir"
  local smtp_port pop_port
  smtp_port=$(free_port)
  pop_port=$(free_port)
  while [ "$pop_port" = "$smtp_port" ]; do pop_port=$(free_port); done

  for f in exim.conf dovecot.conf; do
    sed -e "s|@DIR@|$dir|g" -e "s|@SMTP_PORT@|$smtp_port|g" -e "s|@POP_PORT@|$pop_port|g" \
      "$peers/$f.in" > "$dir/$f"
  done
  cp "$peers/users.txt" "$peers/dovecot-users" "$dir/"
  mkdir -p "$dir/exim-spool" "$dir/exim-log" "$dir/maildirs/alice" "$dir/maildirs/bob" \
           "$dir/dovecot-run" "$dir/dovecot-state"
  chown -R Debian-exim:Debian-exim "$dir/exim-spool" "$dir/exim-log" "$dir/maildirs"
  chmod 644 "$dir/users.txt" "$dir/dovecot-users"

  exim4 -C "$dir/exim.conf" -bdf > "$dir/exim.out" 2>&1 &
  echo $! > "$dir/exim.pid.run"
  dovecot -F -c "$dir/dovecot.conf" > "$dir/dovecot.out" 2>&1 &
  echo $! > "$dir/dovecot.pid.run"

  if ! wait_greeting "$smtp_port" 220 20; then
    echo "exim did not answer on $smtp_port" >&2; cat "$dir/exim.out" >&2; stop "$dir"; return 1
  fi
  if ! wait_greeting "$pop_port" "+OK" 20 || ! warm_up_pop "$pop_port"; then
    echo "dovecot did not answer on $pop_port" >&2; cat "$dir/dovecot.out" "$dir/dovecot.log" >&2 || true
    stop "$dir"; return 1
  fi
  printf 'SMTP_PORT=%s\nPOP_PORT=%s\n' "$smtp_port" "$pop_port" > "$dir/ports.env"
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
  local dir=$1 pids=()
  for f in "$dir/exim.pid.run" "$dir/dovecot.pid.run"; do
    [ -f "$f" ] && pids+=("$(cat "$f")")
  done
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do
    for _ in $(seq 100); do running "$pid" || break; sleep 0.05; done
    kill -9 "$pid" 2>/dev/null || true
  done
  rm -rf "$dir"
}

case "${1:-}" in
  start) start "$2" ;;
  stop) stop "$2" ;;
  *) echo "usage: $0 start|stop DIR" >&2; exit 2 ;;
esac

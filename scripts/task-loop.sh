#!/usr/bin/env bash
# The periodic task of a served instance without cron or systemd: a loop
# that starts INSTANCE/cgi-bin/tovi with the word "task" at the start of
# every minute for as long as the instance's web server runs (make serve
# starts it; it ends by itself within a second of the server's stop).
#
#   task-loop.sh start INSTANCE   starts the loop in a session of its own
#                                 (an older loop of the instance is stopped
#                                 first); its process id goes to
#                                 INSTANCE/log/task-loop.pid, the task's
#                                 output to INSTANCE/log/task.log
#   task-loop.sh stop INSTANCE    stops it by its process id
#
# A run that falls while an earlier one still works (the daily backup)
# meets that run's lock and ends; the next run catches the minutes up.
set -euo pipefail

[ $# -eq 2 ] || { echo "usage: $0 start|stop INSTANCE" >&2; exit 2; }
instance=$(cd "$2" && pwd)
pidfile=$instance/log/task-loop.pid

stop() {
  [ -f "$pidfile" ] || return 0
  local pid
  pid=$(cat "$pidfile")
  # Only a loop of this script for this instance is stopped.
  if [ -n "$pid" ] && tr '\0' ' ' < "/proc/$pid/cmdline" 2>/dev/null |
       grep -qF "task-loop.sh run $instance"; then
    kill "$pid" 2>/dev/null || true
  fi
  rm -f "$pidfile"
}

run() {
  local server program last="" minute
  server=$(cat "$instance/run/pid")
  program=$instance/cgi-bin/tovi
  while kill -0 "$server" 2>/dev/null && [ -x "$program" ]; do
    minute=$((EPOCHSECONDS / 60))
    if [ "$minute" != "$last" ]; then
      last=$minute
      "$program" task >> "$instance/log/task.log" 2>&1 &
    fi
    sleep 1
  done
  wait
}

case $1 in
  start)
    stop
    [ -f "$instance/run/pid" ] || { echo "no web server runs for $instance" >&2; exit 1; }
    mkdir -p "$instance/log"
    setsid "$0" run "$instance" < /dev/null > /dev/null 2>&1 &
    echo $! > "$pidfile"
    ;;
  stop) stop ;;
  run) run ;;
  *) echo "usage: $0 start|stop INSTANCE" >&2; exit 2 ;;
esac

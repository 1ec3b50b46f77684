#!/usr/bin/env bash
# Installs the periodic task of a site instance: the program's console word
# "task" once a minute, as a systemd timer or as a cron line (the files in
# deploy/).
#
#   install-task.sh [--systemd | --cron] [--user USER] [--name NAME]
#                   [--root DIR] [--remove] [INSTANCE]
#
# INSTANCE   the site instance (default $INSTANCE, else $HOME/tovi-site);
#            its program INSTANCE/cgi-bin/tovi is what runs.
# --systemd  NAME.service and NAME.timer in /etc/systemd/system, the timer
#            enabled and started (the default where systemd runs)
# --cron     the line in /etc/cron.d/NAME (the default elsewhere)
# --user     the account the task runs as (default: the owner of
#            INSTANCE/db, the account of the web server's programs)
# --name     the unit or file name (default tovi-task; one per instance)
# --root     writes below DIR instead of / and touches no running service
#            (for packaging and for the tests)
# --remove   takes the task out again (timer stopped and disabled, files
#            removed)
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
kind=""
user=""
name=tovi-task
root=""
remove=0
while [ $# -gt 0 ]; do
  case $1 in
    --systemd) kind=systemd ;;
    --cron) kind=cron ;;
    --user) user=$2; shift ;;
    --name) name=$2; shift ;;
    --root) root=$2; shift ;;
    --remove) remove=1 ;;
    -*) echo "unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
  shift
done
instance=${1:-${INSTANCE:-$HOME/tovi-site}}
case $name in
  *[!A-Za-z0-9_-]*|"") echo "the name may hold letters, digits, - and _ only: $name" >&2; exit 2 ;;
esac
if [ -z "$kind" ]; then
  if [ -d /run/systemd/system ] && [ -z "$root" ]; then kind=systemd; else kind=cron; fi
fi
units=$root/etc/systemd/system
crontab=$root/etc/cron.d/$name

if [ $remove = 1 ]; then
  if [ $kind = systemd ]; then
    [ -z "$root" ] && systemctl disable --now "$name.timer" 2>/dev/null || true
    rm -f "$units/$name.service" "$units/$name.timer"
    [ -z "$root" ] && systemctl daemon-reload
  else
    rm -f "$crontab"
  fi
  exit 0
fi

[ -x "$instance/cgi-bin/tovi" ] ||
  { echo "no program at $instance/cgi-bin/tovi (run make serve first)" >&2; exit 1; }
instance=$(cd "$instance" && pwd)
program=$instance/cgi-bin/tovi
[ -n "$user" ] || user=$(stat -c %U "$instance/db")
case $instance$user in
  *[!A-Za-z0-9_./@+-]*) echo "the instance path and user may not hold blanks or special characters" >&2; exit 2 ;;
esac

fill() {
  sed -e "s|@INSTANCE@|$instance|g" -e "s|@PROGRAM@|$program|g" \
      -e "s|@USER@|$user|g" -e "s|@NAME@|$name|g" "$1" > "$2.new"
  chmod 644 "$2.new"
  mv "$2.new" "$2"
}

if [ $kind = systemd ]; then
  mkdir -p "$units"
  fill "$here/deploy/systemd/tovi-task.service.in" "$units/$name.service"
  fill "$here/deploy/systemd/tovi-task.timer.in" "$units/$name.timer"
  if [ -z "$root" ]; then
    systemctl daemon-reload
    systemctl enable --now "$name.timer"
  fi
  echo "installed $units/$name.timer and $name.service (runs as $user)"
else
  mkdir -p "$(dirname "$crontab")"
  fill "$here/deploy/cron/tovi-task.in" "$crontab"
  echo "installed $crontab (runs as $user)"
fi

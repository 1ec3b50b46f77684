#!/usr/bin/env bash
# Puts the databases of a site instance back as the last backup holds them
# (the daily maintenance of the periodic task, or the console word "backup",
# copies them into the backup directory "back" of the database directory).
#
#   restore-backup.sh [INSTANCE]
#
# INSTANCE defaults to $INSTANCE, else $HOME/tovi-site. The database
# directory is the one env.ini names (DB=), else INSTANCE/db. The site is
# closed while it works (maintenance mode, console word maint_on): every
# database file of the backup replaces the live one, whose mirror (.dbb)
# goes with it (the next change writes a new one); databases that the
# backup does not hold, and every other file of the database directory,
# stay. Then the console word "check" must find every database sound
# before the site opens again. Run it while the periodic task is not in its
# daily backup (not at the backup time).
set -euo pipefail

instance=${1:-${INSTANCE:-$HOME/tovi-site}}
program=$instance/cgi-bin/tovi
[ -x "$program" ] || { echo "no program at $program" >&2; exit 1; }
instance=$(cd "$instance" && pwd)
program=$instance/cgi-bin/tovi
db=$(sed -n 's/^[[:space:]]*DB[[:space:]]*=[[:space:]]*//p' "$instance/cgi-bin/env.ini" 2>/dev/null |
     tail -n 1 | tr -d '\r' | sed 's/[[:space:]]*$//')
[ -n "$db" ] || db=$instance/db
back=$db/back
[ -n "$(find "$back" -path "$back/.new" -prune -o -name '*.dbf' -print -quit 2>/dev/null)" ] ||
  { echo "no backup in $back" >&2; exit 1; }

console() { (cd "$instance/cgi-bin" && ./tovi "$@"); }
console maint_on "restoring the backup" > /dev/null
(cd "$back" && find . -path ./.new -prune -o -name '*.dbf' -print) | while IFS= read -r file; do
  file=${file#./}
  mkdir -p "$(dirname "$db/$file")"
  rm -f "$db/${file%.dbf}.dbb"
  cp "$back/$file" "$db/$file.new"
  mv "$db/$file.new" "$db/$file"
done
if ! console check >&2; then
  echo "the restored databases did not pass the check; the site stays closed" >&2
  exit 1
fi
console maint_off > /dev/null
echo "restored from $back"

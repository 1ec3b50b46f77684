#!/usr/bin/env bash
# Makes a site instance, or brings an existing one up to date, outside the
# source tree:
#
#   instance.sh INSTANCE PROGRAM...
#
# Layout of INSTANCE (the web server serves only cgi-bin's programs and
# htdocs; every other directory stays out of its reach):
#   cgi-bin/  the programs, env.ini, and what the programs keep beside
#             themselves (ap.txt and auth.txt, the administrator and site
#             password digests; mm.txt, the maintenance switch)
#   html/     the template tree, a copy of templates/
#   htdocs/   the document root: tovi1001/ holds the css, js and image files
#   db/       the database files
#   file/     uploaded and exported files, the day's error and mail logs
#   log/      the web server's logs
#   run/      the web server's configuration, process id and port
#
# The programs, html/ and htdocs/ are replaced from the source tree and the
# build every time; env.ini, the password files, db/, file/ and log/ are made
# once and then kept, so a site keeps its data and settings. A site that
# wants templates of its own keeps them elsewhere and names them with HTML=
# in env.ini.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
[ $# -ge 2 ] || { echo "usage: $0 INSTANCE PROGRAM..." >&2; exit 2; }
instance=$1
shift

umask 022
mkdir -p "$instance"
instance=$(cd "$instance" && pwd)
case "$instance/" in
  "$here"/*) echo "the instance must lie outside the source tree: $instance" >&2; exit 1 ;;
esac

mkdir -p "$instance/cgi-bin"
(umask 077 && mkdir -p "$instance/db" "$instance/file" "$instance/log")

# A new copy goes in beside the old one and replaces it in one rename, so a
# request that starts meanwhile finds the one or the other, whole.
replace_dir() {
  local source=$1 target=$2
  rm -rf "$target.new"
  cp -R "$source" "$target.new"
  rm -rf "$target.old"
  [ -e "$target" ] && mv "$target" "$target.old"
  mv "$target.new" "$target"
  rm -rf "$target.old"
}
replace_dir "$here/templates" "$instance/html"
mkdir -p "$instance/htdocs"
replace_dir "$here/static/tovi1001" "$instance/htdocs/tovi1001"

for program in "$@"; do
  name=$(basename "$program")
  install -m 755 "$program" "$instance/cgi-bin/.$name.new"
  mv "$instance/cgi-bin/.$name.new" "$instance/cgi-bin/$name"
done

if [ ! -e "$instance/cgi-bin/env.ini" ]; then
  cat > "$instance/cgi-bin/env.ini" <<EOT
# Where the programs find their templates and keep their data.
HTML=$instance/html
DB=$instance/db
FILE=$instance/file
EOT
fi

# The bench scripts' 1,000-user site, sourced by bench/tovi_bench.sh and
# bench/hot_functions.sh. The caller sets: here (the source tree), build
# (a build made with -DTOVI_BENCH=ON), work (a scratch directory), users,
# password.

# A site SITE with its users, and YEARS of the first user's phone memos;
# serves it through lighttpd at "$work/WEB" and prints its port and first
# user's id.
serve_site() {
  local site=$work/$1 uid port
  "$here/scripts/instance.sh" "$site" "$build/tovi" > /dev/null
  install -m 755 "$build/bench/web_floor" "$site/cgi-bin/floor"
  uid=$("$build/bench/tovi_site" "$site/cgi-bin/tovi" "$users" "$password" "$3")
  port=$(PROGRAMS="tovi|floor" DOCROOT="$site/htdocs" \
    "$here/scripts/web-server.sh" start "$work/$2" "$site/cgi-bin")
  echo "$port $uid"
}

# The login of user $2 at port $1 as a browser makes it: the session cookie
# and form token of the login page, then the form's POST. Prints the
# cookies for a header, after checking that the top page shows the user.
login() {
  local jar=$work/cookies.$1 page="http://127.0.0.1:$1/cgi-bin/tovi" token cookie
  token=$(curl -fsS -c "$jar" "$page" |
    sed -n 's/.*name="_csrf" value="\([^"]*\)".*/\1/p' | head -n 1)
  [ -n "$token" ] || { echo "no form token on the login page" >&2; exit 1; }
  curl -fsS -o /dev/null -b "$jar" -c "$jar" -H "Origin: http://127.0.0.1:$1" \
    --data "_csrf=$token&_f=enter&uid=$2&password=$password" "$page"
  cookie=$(awk '{ sub(/^#HttpOnly_/, "") } !/^#/ && NF >= 7 {
    printf "%s%s=%s", sep, $6, $7; sep = "; " }' "$jar")
  case $(curl -fsS -H "Cookie: $cookie" "$page") in
    *User0001*) ;;
    *) echo "the top page does not show the logged-in user" >&2; exit 1 ;;
  esac
  echo "$cookie"
}

# Runs COMMAND... in the directory of the CGI program $1 with the
# environment lighttpd gives it for a GET of the default page from port $2
# with the cookies $3 (none when empty).
as_cgi() {
  local program=$1 port=$2 cookie=$3
  shift 3
  (cd "$(dirname "$program")" && env -i PATH=/usr/bin:/bin TZ=Asia/Tokyo \
    LANG=C GATEWAY_INTERFACE=CGI/1.1 REQUEST_METHOD=GET QUERY_STRING= \
    SCRIPT_NAME=/cgi-bin/tovi SERVER_NAME=127.0.0.1 SERVER_PORT="$port" \
    HTTP_HOST="127.0.0.1:$port" REMOTE_ADDR=127.0.0.1 HTTP_COOKIE="$cookie" \
    "$@")
}

#!/usr/bin/env bash
# A throwaway PostgreSQL server for the tests, from Debian's postgresql package:
#
#   pg-test-server.sh start DIR    makes DIR, starts a server in it and prints its environment
#                                  (export lines for PGHOST, PGPORT, PGUSER, PGDATABASE and
#                                  VEXTROM_TEST_PG, the connection URI), for eval
#   pg-test-server.sh stop DIR     stops that server and removes DIR
#   pg-test-server.sh run CMD...   starts a server in a fresh scratch folder, runs CMD with that
#                                  environment, then stops the server and removes the folder
#
# The server listens on a Unix socket in DIR and nowhere else (no TCP). Its data lives in DIR and
# is thrown away at the end, so it runs without fsync, synchronous commits or full page writes:
# a crash of the machine may damage it, which costs nothing. Every local role is trusted, but for
# the role vextrom_password (password "vextrom-test-password"), which must give its password, for
# the tests of password handling. As root, the server runs as the unprivileged system user
# vextrom-pg (made when missing); otherwise as the caller. Whatever way start or run ends, a
# half-made folder is removed and a server it started is stopped.
set -euo pipefail

readonly PORT=5432
readonly SUPERUSER=vextrom
readonly DATABASE=vextrom_test
readonly PASSWORD_ROLE=vextrom_password
readonly PASSWORD=vextrom-test-password
readonly SYSTEM_USER=vextrom-pg
readonly MARKER=.vextrom-test-server
here=$(cd "$(dirname "$0")" && pwd)

die() {
  echo "pg-test-server.sh: $*" >&2
  exit 1
}

# The newest installed server's programs, installed first when there are none.
server_bin() {
  local found
  found=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1 || true)
  if [ -z "$found" ] || [ ! -x "$found/initdb" ]; then
    "$here/install-deps.sh" --no-browser --pg-server >&2
    found=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1 || true)
  fi
  if [ -z "$found" ] || [ ! -x "$found/initdb" ]; then
    die "no PostgreSQL server under /usr/lib/postgresql"
  fi
  echo "$found"
}

# Runs a command as the server's user: the system user as root (from /, as the caller's folder
# may be closed to it), the caller otherwise.
as_server() {
  if [ "$(id -u)" -eq 0 ]; then
    (cd / && runuser -u "$SYSTEM_USER" -- "$@")
  else
    "$@"
  fi
}

# The text, percent-encoded for a URI's query value.
uri_encode() {
  local text=$1 out='' c i
  local LC_ALL=C
  for ((i = 0; i < ${#text}; i++)); do
    c=${text:i:1}
    case $c in
      [A-Za-z0-9._~/-]) out+=$c ;;
      *) out+=$(printf '%%%02X' "'$c") ;;
    esac
  done
  echo "$out"
}

# Stops the server of DIR if one runs, and removes DIR when it is a test server's folder.
stop_server() {
  local dir=$1
  [ -e "$dir" ] || return 0
  [ -f "$dir/$MARKER" ] || die "$dir is not a test server's folder; left alone"
  if [ -f "$dir/data/postmaster.pid" ]; then
    as_server "$(server_bin)/pg_ctl" -D "$dir/data" -m fast -w -t 30 stop >/dev/null 2>&1 ||
      as_server "$(server_bin)/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  rm -rf -- "$dir"
}

# Starts a server in DIR (made afresh; a test server's folder left by an earlier run is cleared
# first) and prints its environment.
start_server() {
  local dir=$1 bin
  started=no
  case $dir in /*) ;; *) dir=$PWD/$dir ;; esac
  # A Unix socket's path holds at most 107 bytes; the server's settings quote the folder, and a
  # comma would part it in two.
  [ ${#dir} -le 80 ] || die "$dir is too long for a socket's path (80 bytes at most)"
  case $dir in *[\\\',]* | *$'\n'*) die "$dir holds a quote, backslash, comma or line feed" ;; esac
  bin=$(server_bin)
  if [ "$(id -u)" -eq 0 ] && ! id -u "$SYSTEM_USER" >/dev/null 2>&1; then
    useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin \
      "$SYSTEM_USER"
  fi
  [ -e "$dir" ] && stop_server "$dir"
  server_dir=$dir
  trap 'if [ $started = no ]; then stop_server "$server_dir"; fi' EXIT
  trap 'exit 130' INT TERM HUP

  mkdir -p -- "$(dirname "$dir")"
  mkdir -m 700 -- "$dir"
  touch "$dir/$MARKER"
  [ "$(id -u)" -eq 0 ] && chown "$SYSTEM_USER:" "$dir"
  as_server "$bin/initdb" -D "$dir/data" -U "$SUPERUSER" --auth=trust --encoding=UTF8 \
    --locale=C --no-sync >"$dir/initdb.log" 2>&1 ||
    die "initdb failed: $(tail -n 5 "$dir/initdb.log")"
  as_server tee -a "$dir/data/postgresql.conf" >/dev/null <<EOF
listen_addresses = ''
unix_socket_directories = '$dir'
unix_socket_permissions = 0700
port = $PORT
max_connections = 100
shared_buffers = 32MB
fsync = off
synchronous_commit = off
full_page_writes = off
EOF
  as_server tee "$dir/data/pg_hba.conf" >/dev/null <<EOF
local all $PASSWORD_ROLE scram-sha-256
local all all trust
EOF
  as_server "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 start >/dev/null ||
    die "the server did not start: $(tail -n 5 "$dir/server.log" 2>/dev/null)"
  "$bin/psql" -X -q -h "$dir" -p "$PORT" -U "$SUPERUSER" -d postgres -v ON_ERROR_STOP=1 \
    >/dev/null <<EOF
CREATE DATABASE $DATABASE;
CREATE ROLE $PASSWORD_ROLE LOGIN PASSWORD '$PASSWORD';
EOF
  started=yes
  printf 'export PGHOST=%q\n' "$dir"
  printf 'export PGPORT=%q\n' "$PORT"
  printf 'export PGUSER=%q\n' "$SUPERUSER"
  printf 'export PGDATABASE=%q\n' "$DATABASE"
  printf 'export VEXTROM_TEST_PG=%q\n' \
    "postgresql:///$DATABASE?host=$(uri_encode "$dir")&port=$PORT&user=$SUPERUSER"
}

command=${1:-}
shift || true
case $command in
  start)
    [ $# -eq 1 ] || die "usage: pg-test-server.sh start DIR"
    start_server "$1"
    ;;
  stop)
    [ $# -eq 1 ] || die "usage: pg-test-server.sh stop DIR"
    stop_server "$1"
    ;;
  run)
    [ $# -ge 1 ] || die "usage: pg-test-server.sh run COMMAND [ARGUMENTS...]"
    scratch=$(mktemp -d /tmp/vextrom-pg.XXXXXXXX)
    chmod 711 "$scratch"
    trap 'stop_server "$scratch/server"; rmdir "$scratch"' EXIT
    environment=$(start_server "$scratch/server")
    trap 'exit 130' INT TERM HUP
    eval "$environment"
    status=0
    "$@" || status=$?
    exit $status
    ;;
  *) die "usage: pg-test-server.sh start DIR | stop DIR | run COMMAND [ARGUMENTS...]" ;;
esac

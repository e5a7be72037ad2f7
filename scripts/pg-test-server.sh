#!/usr/bin/env bash
# A private PostgreSQL server for the history tests.
#
#   pg-test-server.sh start DIR   initdb and pg_ctl start on 127.0.0.1 with a free port, the
#                                 cluster in a temporary folder that DIR/runtime names;
#                                 writes DIR/env (PGHOST, PGPORT, PGUSER) for the tests
#   pg-test-server.sh pause DIR   stops the server, keeping its data (a server gone away)
#   pg-test-server.sh resume DIR  starts it again on the same port
#   pg-test-server.sh stop DIR    stops it and removes its folder
#
# The server runs as an unprivileged user: as root, as "nobody" through runuser. Where it
# cannot run (PostgreSQL 15 missing, no start), "start" still succeeds and DIR/env says
# UNAVAILABLE=reason, so that the tests are skipped with that reason rather than failed.
set -u

cmd=${1:-}
dir=${2:-}
if [ -z "$cmd" ] || [ -z "$dir" ]; then
    echo "usage: $0 start|pause|resume|stop DIR" >&2
    exit 2
fi
bin=${PG_BIN:-/usr/lib/postgresql/15/bin}

unavailable() {
    mkdir -p "$dir"
    printf 'UNAVAILABLE=%s\n' "$1" >"$dir/env"
    echo "pg-test-server: not started: $1" >&2
    exit 0
}

as_owner() {
    if [ "$(id -u)" = 0 ]; then
        runuser -u nobody -- "$@"
    else
        "$@"
    fi
}

runtime() { cat "$dir/runtime" 2>/dev/null; }

pg_stop() {
    local rt
    rt=$(runtime)
    [ -n "$rt" ] && [ -f "$rt/data/postmaster.pid" ] || return 0
    as_owner "$bin/pg_ctl" -D "$rt/data" -m fast -w -t 30 stop >/dev/null 2>&1 ||
        as_owner "$bin/pg_ctl" -D "$rt/data" -m immediate -w -t 10 stop >/dev/null 2>&1
}

pg_start() {
    local rt port
    rt=$(runtime)
    port=$(cat "$dir/port")
    as_owner "$bin/pg_ctl" -D "$rt/data" -l "$rt/server.log" -w -t 30 \
        -o "-c listen_addresses=127.0.0.1 -c port=$port -c unix_socket_directories=$rt -c fsync=off" \
        start >/dev/null
}

case "$cmd" in
start)
    mkdir -p "$dir"
    # A server left by an earlier run goes first, with its folder.
    pg_stop
    old=$(runtime)
    case "$old" in
    /tmp/karvello-pg.*) rm -rf -- "$old" ;;
    esac
    rm -f "$dir/runtime"
    [ -x "$bin/initdb" ] && [ -x "$bin/pg_ctl" ] || unavailable "PostgreSQL 15 is not installed ($bin)"
    if [ "$(id -u)" = 0 ]; then
        command -v runuser >/dev/null || unavailable "runuser is needed to run the server as nobody"
        id nobody >/dev/null 2>&1 || unavailable "no user 'nobody' to run the server as"
    fi
    command -v python3 >/dev/null || unavailable "python3 is needed to find a free port"
    rt=$(mktemp -d /tmp/karvello-pg.XXXXXX) || unavailable "cannot make a folder in /tmp"
    echo "$rt" >"$dir/runtime"
    chmod 0755 "$rt"
    [ "$(id -u)" = 0 ] && chown nobody "$rt"
    as_owner "$bin/initdb" -D "$rt/data" -U karvello --auth=trust -E UTF8 --locale=C.UTF-8 >"$rt/initdb.log" 2>&1 ||
        unavailable "initdb failed: $(tail -n 3 "$rt/initdb.log" | tr '\n' ' ')"
    started=0
    for _ in 1 2 3; do
        python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])' >"$dir/port"
        if pg_start; then
            started=1
            break
        fi
    done
    [ "$started" = 1 ] || unavailable "the server did not start: $(tail -n 3 "$rt/server.log" 2>/dev/null | tr '\n' ' ')"
    port=$(cat "$dir/port")
    printf 'PGHOST=127.0.0.1\nPGPORT=%s\nPGUSER=karvello\n' "$port" >"$dir/env"
    echo "pg-test-server: PostgreSQL on 127.0.0.1:$port"
    ;;
pause)
    pg_stop
    ;;
resume)
    pg_start
    ;;
stop)
    pg_stop
    rt=$(runtime)
    case "$rt" in
    /tmp/karvello-pg.*) rm -rf -- "$rt" ;;
    esac
    rm -f "$dir/runtime" "$dir/port"
    ;;
*)
    echo "usage: $0 start|pause|resume|stop DIR" >&2
    exit 2
    ;;
esac

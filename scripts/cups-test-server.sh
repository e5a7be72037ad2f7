#!/usr/bin/env bash
# A private CUPS scheduler for the printing end-to-end tests.
#
#   cups-test-server.sh start DIR   starts cupsd on 127.0.0.1 with a free port, its
#                                   config, spool and logs under DIR, and creates the
#                                   test queues; writes DIR/env for the tests
#   cups-test-server.sh stop DIR    stops that cupsd by its process id and removes the
#                                   cups-pdf configuration files it created
#
# Queues (NNNN is this script's process id, so that two runs side by side do not meet):
#   karvello-pdf-NNNN     cups-pdf, output in DIR/out; the default queue
#   karvello-raw-NNNN     raw queue to /dev/null
#   karvello-reject-NNNN  cups-pdf queue that rejects jobs
#   karvello-gone-NNNN    not created: a test adds it and removes it while printing
#   karvello-margins-NNNN A4 with unequal unprintable strips, output discarded
#
# When the scheduler cannot run here (not root, cupsd or cups-pdf missing, no start),
# "start" still succeeds and DIR/env says UNAVAILABLE=reason, so that the tests are
# skipped with that reason rather than failed. Every wait is bounded.
set -u

cmd=${1:-}
dir=${2:-}
if [ -z "$cmd" ] || [ -z "$dir" ]; then
    echo "usage: $0 start|stop DIR" >&2
    exit 2
fi

cupsd_bin=${CUPSD:-/usr/sbin/cupsd}
lpadmin_bin=${LPADMIN:-/usr/sbin/lpadmin}
pdf_ppd=/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd
pdf_backend=/usr/lib/cups/backend/cups-pdf

unavailable() {
    mkdir -p "$dir"
    printf 'UNAVAILABLE=%s\n' "$1" >"$dir/env"
    echo "cups-test-server: not started: $1" >&2
    exit 0
}

# The scheduler's own files: DIR itself, or the /tmp folder DIR/runtime names.
runtime_dir() {
    if [ -f "$dir/runtime" ]; then cat "$dir/runtime"; else echo "$dir"; fi
}

# True when the process is the cupsd started on this folder's configuration, so that a
# stale pid file never stops anything else.
is_our_cupsd() {
    [ -r "/proc/$1/cmdline" ] && tr '\0' ' ' <"/proc/$1/cmdline" | grep -qF -- "$(runtime_dir)/conf/cupsd.conf"
}

stop_cupsd() {
    if [ -f "$dir/cupsd.pid" ]; then
        pid=$(cat "$dir/cupsd.pid")
        if [ -n "$pid" ] && is_our_cupsd "$pid"; then
            kill -TERM "$pid" 2>/dev/null
            for _ in $(seq 1 100); do
                is_our_cupsd "$pid" || break
                sleep 0.1
            done
            if is_our_cupsd "$pid"; then
                echo "cups-test-server: cupsd $pid did not stop, killing it" >&2
                kill -KILL "$pid" 2>/dev/null
            fi
        fi
        rm -f "$dir/cupsd.pid"
    fi
}

stop_server() {
    stop_cupsd
    if [ -f "$dir/created-files" ]; then
        while IFS= read -r f; do
            rm -f -- "$f"
        done <"$dir/created-files"
        rm -f "$dir/created-files"
    fi
    if [ -f "$dir/runtime" ]; then
        local rt
        rt=$(cat "$dir/runtime")
        # Keep the logs beside the build for a look after a failure.
        case "$rt" in
        /tmp/karvello-cups.*)
            [ -d "$rt/log" ] && cp -r "$rt/log" "$dir/" 2>/dev/null
            rm -rf -- "$rt"
            ;;
        esac
        rm -f "$dir/runtime"
    fi
}

case "$cmd" in
stop)
    stop_server
    # Tests run by hand afterwards skip instead of talking to a scheduler that is gone.
    [ -f "$dir/env" ] && printf 'UNAVAILABLE=%s\n' "the test scheduler was stopped; run the tests through ctest" >"$dir/env"
    exit 0
    ;;
start) ;;
*)
    echo "usage: $0 start|stop DIR" >&2
    exit 2
    ;;
esac

# A scheduler left over from an interrupted run goes first.
stop_server
rm -rf "$dir"
mkdir -p "$dir"

[ "$(id -u)" -eq 0 ] || unavailable "the test scheduler needs root (cupsd runs its backends as root)"
[ -x "$cupsd_bin" ] || unavailable "cupsd not installed ($cupsd_bin); install the cups package"
[ -x "$lpadmin_bin" ] || unavailable "lpadmin not installed; install the cups-client package"
[ -f "$pdf_ppd" ] && [ -x "$pdf_backend" ] || unavailable "cups-pdf not installed; install printer-driver-cups-pdf"
command -v python3 >/dev/null || unavailable "python3 is needed to find a free port"

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])') ||
    unavailable "no free port on 127.0.0.1"

# Filters run as lp and open the spooled documents and PPDs by path: where the build
# folder is closed to lp (a home folder, say), the scheduler's files go to /tmp instead.
rt=$dir
if ! runuser -u lp -- test -x "$dir" 2>/dev/null; then
    rt=$(mktemp -d /tmp/karvello-cups.XXXXXX) || unavailable "cannot make a folder in /tmp"
    echo "$rt" >"$dir/runtime"
fi

mkdir -p "$rt/conf/ppd" "$rt/spool/tmp" "$rt/log" "$rt/cache" "$rt/state" "$rt/out" "$rt/out-gone" \
    "$rt/cups-pdf-spool"
# Filters run as lp and must reach the spool folder.
chmod 755 "$rt" "$rt/out" "$rt/out-gone"

cat >"$rt/conf/cups-files.conf" <<EOF
ServerRoot $rt/conf
RequestRoot $rt/spool
TempDir $rt/spool/tmp
CacheDir $rt/cache
StateDir $rt/state
AccessLog $rt/log/access_log
ErrorLog $rt/log/error_log
PageLog $rt/log/page_log
User lp
Group lp
SystemGroup root
FileDevice Yes
EOF

cat >"$rt/conf/cupsd.conf" <<EOF
Listen 127.0.0.1:$port
ServerName 127.0.0.1
LogLevel info
Browsing No
BrowseLocalProtocols none
DefaultEncryption Never
DefaultAuthType None
WebInterface No
PreserveJobHistory Yes
PreserveJobFiles Yes
MaxJobs 0
Timeout 30
<Location />
  Order allow,deny
  Allow 127.0.0.1
</Location>
<Policy default>
  # The tests read the job names back from the scheduler's records.
  JobPrivateAccess all
  JobPrivateValues none
  SubscriptionPrivateAccess all
  SubscriptionPrivateValues none
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
EOF

# Queue names carry this script's process id: cups-pdf's configuration files are
# system-wide, and two runs side by side must not share them.
suffix=$$
pdf_queue=karvello-pdf-$suffix
raw_queue=karvello-raw-$suffix
reject_queue=karvello-reject-$suffix
gone_queue=karvello-gone-$suffix
margins_queue=karvello-margins-$suffix

# cups-pdf reads /etc/cups/cups-pdf-NAME.conf for the queue whose URI is cups-pdf:/NAME.
write_pdf_conf() {
    local name=$1 out=$2
    local conf=/etc/cups/cups-pdf-$name.conf
    cat >"$conf" <<EOF || return 1
Out $out
Spool $rt/cups-pdf-spool
Log $rt/log
Label 1
Grp root
LogType 3
EOF
    echo "$conf" >>"$dir/created-files"
}
write_pdf_conf "$pdf_queue" "$rt/out" || unavailable "cannot write /etc/cups/cups-pdf-$pdf_queue.conf"
write_pdf_conf "$gone_queue" "$rt/out-gone" || unavailable "cannot write the cups-pdf configuration"

# Starts cupsd and waits until it answers; false when it does not within 10 s.
start_cupsd() {
    setsid "$cupsd_bin" -f -c "$rt/conf/cupsd.conf" -s "$rt/conf/cups-files.conf" \
        </dev/null >>"$rt/log/cupsd.out" 2>&1 &
    echo $! >"$dir/cupsd.pid"
    for _ in $(seq 1 100); do
        kill -0 "$(cat "$dir/cupsd.pid")" 2>/dev/null || return 1
        timeout 5 lpstat -r >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}

export CUPS_SERVER=127.0.0.1:$port
if ! start_cupsd; then
    # Once more on another port: the one found free may have been taken meanwhile.
    echo "cups-test-server: first start failed: $(tail -n 3 "$rt/log/cupsd.out" "$rt/log/error_log" 2>/dev/null | tr '\n' ' ')" >&2
    stop_cupsd
    port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    sed -i "s/^Listen 127.0.0.1:.*/Listen 127.0.0.1:$port/" "$rt/conf/cupsd.conf"
    export CUPS_SERVER=127.0.0.1:$port
    if ! start_cupsd; then
        reason="cupsd did not start: $(tail -n 3 "$rt/log/cupsd.out" "$rt/log/error_log" 2>/dev/null | tr '\n' ' ')"
        stop_server
        unavailable "$reason"
    fi
fi

# A4 with unprintable strips of 10 pt left and right, 30 pt at the top, 20 pt at the
# bottom, for checking the device metrics taken from the queue.
sed 's|^\*ImageableArea A4/A4: .*|*ImageableArea A4/A4: "10 20 585 812"|' "$pdf_ppd" >"$rt/margins.ppd"

# One administrative command, tried a few times: right after start-up the scheduler now
# and then drops a connection ("Unable to connect to server: Bad file descriptor").
admin() {
    local attempt
    for attempt in 1 2 3 4 5; do
        timeout 20 "$@" >>"$rt/log/lpadmin.out" 2>&1 && return 0
        sleep 0.3
    done
    return 1
}
if ! admin "$lpadmin_bin" -p "$pdf_queue" -E -v "cups-pdf:/$pdf_queue" -P "$pdf_ppd" ||
    ! admin "$lpadmin_bin" -p "$raw_queue" -E -v file:/dev/null -m raw ||
    ! admin "$lpadmin_bin" -p "$reject_queue" -E -v "cups-pdf:/$pdf_queue" -P "$pdf_ppd" ||
    ! admin "$lpadmin_bin" -p "$margins_queue" -E -v file:/dev/null -P "$rt/margins.ppd" ||
    ! admin "$lpadmin_bin" -d "$pdf_queue" ||
    ! admin cupsreject "$reject_queue"; then
    reason="cannot create the test queues: $(tail -n 3 "$rt/log/lpadmin.out" | tr '\n' ' ')"
    stop_server
    unavailable "$reason"
fi

cat >"$dir/env" <<EOF
CUPS_SERVER=127.0.0.1:$port
PORT=$port
SPOOL=$rt/spool
LOG=$rt/log
OUT=$rt/out
OUT_GONE=$rt/out-gone
PDF_QUEUE=$pdf_queue
RAW_QUEUE=$raw_queue
REJECT_QUEUE=$reject_queue
GONE_QUEUE=$gone_queue
MARGINS_QUEUE=$margins_queue
PPD=$pdf_ppd
EOF
echo "cups-test-server: cupsd $(cat "$dir/cupsd.pid") on 127.0.0.1:$port"
exit 0

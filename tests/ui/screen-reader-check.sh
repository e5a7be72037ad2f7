#!/usr/bin/env bash
# Runs screen_reader_check.py against PROGRAM on the desktop accessibility bus: a virtual
# display, a session bus of its own and the accessibility bus launched on it, as a desktop
# session has them. Exits 77 (skipped) with the reason when that cannot be set up, unless
# KARVELLO_REQUIRE_A11Y=1, which turns the skip into a failure (CI).
# Usage: tests/ui/screen-reader-check.sh PROGRAM DIAGNOSIS_XML
set -uo pipefail
program=$1
diagnosis=$2
here=$(cd "$(dirname "$0")" && pwd)
launcher=/usr/libexec/at-spi-bus-launcher
python=/usr/bin/python3 # the distribution's, where python3-pyatspi lives

skip() {
    if [ "${KARVELLO_REQUIRE_A11Y:-0}" = 1 ]; then
        echo "screen-reader check: $* (KARVELLO_REQUIRE_A11Y=1)" >&2
        exit 1
    fi
    echo "screen-reader check skipped: $*"
    exit 77
}

[ -x "$program" ] || skip "no program at $program"
command -v Xvfb >/dev/null || skip "Xvfb is not installed (xvfb)"
command -v dbus-run-session >/dev/null || skip "dbus-run-session is not installed (dbus)"
[ -x "$launcher" ] || skip "at-spi-bus-launcher is not installed (at-spi2-core)"
"$python" -c 'import pyatspi' 2>/dev/null || skip "pyatspi is not installed (python3-pyatspi)"

work=$(mktemp -d /tmp/karvello-a11y.XXXXXX)
xvfb_pid=
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/home" "$work/runtime"
chmod 700 "$work/runtime"

# A display of its own: Xvfb picks a free number itself and writes it, so checks that run
# side by side never meet on one display. Without -noreset the server resets when its
# last client leaves (the bus launcher, after it set its root window property) and
# refuses the program that connects in that moment.
Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 1 50); do
    [ -s "$work/display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.2
done
[ -s "$work/display" ] || skip "the virtual display did not start: $(tail -n 1 "$work/xvfb.log")"
display=:$(head -n 1 "$work/display")

# Inside the session bus: the accessibility bus, then the check.
cat >"$work/session.sh" <<'SESSION'
"$LAUNCHER" --launch-immediately &
launcher_pid=$!
up=
# Asked without activating a second launcher: is ours on the bus yet?
for _ in $(seq 1 50); do
    if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null | grep -q 'boolean true'; then
        up=1
        break
    fi
    kill -0 "$launcher_pid" 2>/dev/null || break
    sleep 0.2
done
if [ -z "$up" ]; then
    kill "$launcher_pid" 2>/dev/null
    exit 77
fi
"$PYTHON" "$CHECK" "$PROGRAM" "$DIAGNOSIS"
rc=$?
kill "$launcher_pid" 2>/dev/null
wait "$launcher_pid" 2>/dev/null
exit "$rc"
SESSION

rc=0
env -u QT_QPA_PLATFORM -u DBUS_SESSION_BUS_ADDRESS -u AT_SPI_BUS_ADDRESS -u WAYLAND_DISPLAY DISPLAY="$display" \
    HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/home/.config" LANG=C.UTF-8 \
    LAUNCHER="$launcher" PYTHON="$python" CHECK="$here/screen_reader_check.py" PROGRAM="$program" \
    DIAGNOSIS="$diagnosis" timeout -k 10 150 dbus-run-session -- bash "$work/session.sh" || rc=$?
[ "$rc" -eq 77 ] && skip "the accessibility bus did not start"
[ "$rc" -eq 124 ] && echo "screen-reader check: timed out" >&2
exit "$rc"

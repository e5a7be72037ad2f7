#!/usr/bin/env bash
# Runs a Windows program of the cross build as wine-run.sh does, with an X display of its
# own (a private Xvfb) and a Wine prefix of its own: the Windows platform needs windows that
# Wine really makes, and the suite's shared prefix runs without a display.
#   wine-run-display.sh PREFIX_DIR PROGRAM.exe ARGUMENT...
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
source "$here/../steps.sh"
export WINEPREFIX=$1
shift
work=$(mktemp -d)
xvfb_pid=""
finish() {
    # This prefix's Wine server and the X server go with the run, so that the next run
    # does not find a server bound to a display that is gone.
    WINEPREFIX=$WINEPREFIX wineserver -k 2>/dev/null || true
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap finish EXIT
start_xvfb "$work/display" || { echo "the X server (Xvfb) did not start" >&2; exit 1; }
status=0
bash "$here/wine-run.sh" "$@" || status=$?
exit $status

#!/usr/bin/env bash
# Runs a Windows program of the cross build under wine64, with the Windows libraries
# found, in a Wine prefix of the build's own (made on first use). CTest runs the Windows
# tests through this. Qt finds its plug-ins in the libraries' prefix, and the programs run
# on Qt's windows platform, which needs no display: Wine hands no QT_ variable of this
# side to a Windows program (they are the Linux Qt's), whatever CTest sets; WINEQT_NAME
# reaches it as QT_NAME. (Qt's offscreen platform on Windows finds no system fonts.)
#   wine-run.sh PROGRAM.exe ARGUMENT...
# KARVELLO_WINDOWS_PREFIX: the libraries' prefix; WINEPREFIX: the Wine prefix (default
# build/windows/wine beside the libraries).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
libs=${KARVELLO_WINDOWS_PREFIX:?KARVELLO_WINDOWS_PREFIX names no prefix of the Windows libraries}
export WINEPREFIX=${WINEPREFIX:-$(dirname "$libs")/../wine}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
export WINEPATH="Z:${libs//\//\\}\\bin"
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    # One set-up at a time: parallel tests would otherwise each start making the prefix.
    mkdir -p "$WINEPREFIX"
    exec 9>"$WINEPREFIX.lock"
    flock 9
    [ -f "$WINEPREFIX/system.reg" ] || "$wine" wineboot --init >/dev/null 2>&1 || true
    flock -u 9
fi
exec "$wine" "$@"

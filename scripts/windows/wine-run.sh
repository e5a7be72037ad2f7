#!/usr/bin/env bash
# Runs a Windows program of the cross build under wine64, with the Windows libraries and
# Qt's plug-ins found, in a Wine prefix of the build's own (made on first use), offscreen
# unless QT_QPA_PLATFORM says otherwise. CTest runs the Windows tests through this. Wine
# hands no QT_ variable of this side to a Windows program (they would be the Linux Qt's):
# each goes on as WINEQT_NAME, which reaches the program as QT_NAME.
#   wine-run.sh PROGRAM.exe ARGUMENT...
# KARVELLO_WINDOWS_PREFIX: the libraries' prefix; WINEPREFIX: the Wine prefix (default
# build/windows/wine beside the libraries). KARVELLO_CUPS_ENV: the environment file of a
# test CUPS (scripts/cups-test-server.sh), whose server Wine's spooler then prints to; it
# is read here as the scheduler only knows its port once it runs.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
libs=${KARVELLO_WINDOWS_PREFIX:?KARVELLO_WINDOWS_PREFIX names no prefix of the Windows libraries}
export WINEPREFIX=${WINEPREFIX:-$(dirname "$libs")/../wine}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
export QT_PLUGIN_PATH="Z:${libs//\//\\}\\plugins"
# Qt's offscreen platform on Windows reads the fonts of one folder only (Qt's own lib/fonts,
# empty here): a folder beside the Wine prefix with the system's TrueType fonts (the Windows
# tests see no others: Wine's printing fails on CFF outlines).
fonts=$WINEPREFIX.fonts
if [ -z "${QT_QPA_FONTDIR:-}" ] && [ ! -d "$fonts" ]; then
    made=$(mktemp -d "$fonts.XXXXXX")
    fc-list --format '%{fontformat}|%{file}\n' | sed -n 's/^TrueType|\(.*\.[ot]tf\)$/\1/p' | sort -u |
        while read -r file; do ln -sf "$file" "$made/"; done
    chmod 755 "$made"
    # Parallel first runs: the first one's folder stays.
    mv -T "$made" "$fonts" 2>/dev/null || rm -rf "$made"
fi
export QT_QPA_FONTDIR=${QT_QPA_FONTDIR:-Z:${fonts//\//\\}}
export WINEPATH="Z:${libs//\//\\}\\bin"
if [ -n "${KARVELLO_CUPS_ENV:-}" ] && [ -f "$KARVELLO_CUPS_ENV" ]; then
    server=$(sed -n 's/^CUPS_SERVER=//p' "$KARVELLO_CUPS_ENV")
    [ -z "$server" ] || export CUPS_SERVER=$server
fi
# Wine leaves the Unix side's QT_* variables out of a Windows program's environment (they
# would be the Linux Qt's) and takes WINEQT_* for them instead.
for name in $(compgen -e); do
    case $name in
    QT_*) export "WINE$name=${!name}" ;;
    esac
done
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

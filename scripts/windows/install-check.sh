#!/usr/bin/env bash
# Installs the Windows installer silently into a new Wine prefix and tries the installed
# programs without the build's libraries: karvello-report.exe renders the sample and lays
# it out as the Linux program does (when given), `set company --user` / `--site` and
# `dump` work, an upgrade keeps those files, and the silent uninstall removes the program
# and keeps them.
#   install-check.sh SETUP.exe [LINUX_KARVELLO_REPORT]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
setup=$(realpath "$1")
linux=${2:-}
work=$(mktemp -d)
export WINEPREFIX=$work/wine WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= QT_QPA_PLATFORM=offscreen
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)
cleanup() {
    /usr/lib/wine/wineserver -k >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "install check: $*" >&2
    exit 1
}
"$wine" wineboot --init >/dev/null 2>&1 || true
"$wine" "$setup" /S >/dev/null 2>&1 || fail "the silent install failed"
program="$WINEPREFIX/drive_c/Program Files/Karvello"
[ -f "$program/karvello-report.exe" ] && [ -f "$program/Karvello.exe" ] || fail "no program under Program Files\\Karvello"
"$wine" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Karvello' /v DisplayVersion 2>/dev/null |
    grep -q 'DisplayVersion' || fail "no entry in the installed programs"
[ -f "$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Karvello.lnk" ] ||
    fail "no Start menu entry"
"$wine" "C:\\Program Files\\Karvello\\Karvello.exe" --version 2>/dev/null | tr -d '\r' | grep -qx 'Karvello [0-9][0-9.]*' ||
    fail "Karvello.exe --version gives no version"
"$wine" "C:\\Program Files\\Karvello\\Karvello.exe" --help 2>/dev/null | tr -d '\r' | grep -q '^usage: Karvello' ||
    fail "Karvello.exe --help gives no usage"
report() { "$wine" "C:\\Program Files\\Karvello\\karvello-report.exe" "$@"; }
ex='C:\Program Files\Karvello\examples'
report render "$ex\\sample-diagnosis.xml" --vehicle "$ex\\sample-vehicle.vix" --company "$ex\\CompanyInfo.cix" \
    -o 'C:\users\Public\sample.pdf' >/dev/null || fail "the installed karvello-report.exe cannot render the sample"
pdf="$WINEPREFIX/drive_c/users/Public/sample.pdf"
pdfinfo "$pdf" >/dev/null || fail "the rendered PDF does not open"
if [ -n "$linux" ]; then
    report layout "$ex\\sample-diagnosis.xml" --vehicle "$ex\\sample-vehicle.vix" --company "$ex\\CompanyInfo.cix" \
        --fixed-metrics --json | tr -d '\r' >"$work/win.json"
    "$linux" layout "$root/examples/sample-diagnosis.xml" --vehicle "$root/examples/sample-vehicle.vix" \
        --company "$root/examples/CompanyInfo.cix" --fixed-metrics --json >"$work/linux.json"
    cmp -s "$work/win.json" "$work/linux.json" || fail "the installed program lays the sample out unlike Linux"
fi
report set company --user 'Name=さくらモータース' >/dev/null || fail "set company --user failed"
user_file=$(find "$WINEPREFIX/drive_c/users" -ipath '*/AppData/Roaming/Karvello/CompanyInfo.cix' | head -n1)
[ -n "$user_file" ] || fail "set company --user wrote no %APPDATA%\\Karvello\\CompanyInfo.cix"
report dump company "$(sed "s|^$WINEPREFIX/drive_c|C:|; s|/|\\\\|g" <<<"$user_file")" | grep -q 'さくらモータース' ||
    fail "dump does not show the company name set"
report set company --site 'Name=サイト既定' >/dev/null || fail "set company --site failed"
site_file="$WINEPREFIX/drive_c/ProgramData/Karvello/CompanyInfo.cix"
[ -f "$site_file" ] || fail "set company --site wrote no %PROGRAMDATA%\\Karvello\\CompanyInfo.cix"
# An upgrade (the same installer again) keeps the user's and the site's files.
cp "$user_file" "$work/user.cix"
cp "$site_file" "$work/site.cix"
"$wine" "$setup" /S >/dev/null 2>&1 || fail "the second install failed"
cmp -s "$user_file" "$work/user.cix" && cmp -s "$site_file" "$work/site.cix" ||
    fail "the upgrade changed the user's or the site's company file"
"$wine" "C:\\Program Files\\Karvello\\uninstall.exe" /S >/dev/null 2>&1 || fail "the silent uninstall failed"
# The uninstaller goes on from a copy of itself in the temporary folder.
for _ in $(seq 60); do
    [ -e "$program" ] || break
    sleep 1
done
[ ! -e "$program" ] || fail "the uninstall left $(find "$program" | head -5 | tr '\n' ' ')"
[ -f "$user_file" ] && [ -f "$site_file" ] || fail "the uninstall removed the user's or the site's company file"
echo "Installer: silent install, render, set company --user and --site, dump, upgrade and silent uninstall (the users' and the site's files kept) work under Wine"

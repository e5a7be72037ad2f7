#!/usr/bin/env bash
# Builds the Windows installer build/windows/Karvello-Setup-VERSION.exe (NSIS): the
# Windows programs from scripts/windows-build.sh (without tests unless the build has
# them; its output is reused when up to date), the Qt and MinGW DLLs they need, Qt's
# plug-ins and Japanese translation, and the examples. One command on Debian 12, as root.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KARVELLO_WINDOWS_BUILD_DIR:-$root/build/windows}
source "$root/scripts/steps.sh"

apt_install "the installer's packages" "first run: a minute" nsis
# The installer needs no tests; a build that has them (scripts/windows-test.sh) keeps them,
# so that the two scripts do not undo each other's configuration.
tests=$(sed -n 's/^KARVELLO_BUILD_TESTS:BOOL=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
KARVELLO_WINDOWS_BUILD_DIR=$build KARVELLO_WINDOWS_TESTS=${KARVELLO_WINDOWS_TESTS:-${tests:-OFF}} \
    bash "$root/scripts/windows-build.sh"

version_file=$build/karvello-version.nsh
version=$(sed -n 's/^!define KARVELLO_VERSION "\(.*\)"$/\1/p' "$version_file" 2>/dev/null || true)
if [ -z "$version" ]; then
    echo "The build wrote no version ($(show_path "$version_file"))." >&2
    exit 1
fi
# The programs and libraries without their debugging information (a sixth of the size to
# download), in a copy of the prefix's layout that the installer script takes them from.
programs=$build/installer
libs=$programs/prefix
rm -rf "$programs"
mkdir -p "$libs/bin" "$libs/translations"
for exe in Karvello.exe karvello-report.exe; do
    x86_64-w64-mingw32-strip -o "$programs/$exe" "$build/$exe"
done
(cd "$build/deps/prefix" && find bin plugins -name '*.dll') | while read -r dll; do
    mkdir -p "$libs/$(dirname "$dll")"
    x86_64-w64-mingw32-strip --strip-debug -o "$libs/$dll" "$build/deps/prefix/$dll"
done
cp "$build/deps/prefix/translations/qtbase_ja.qm" "$libs/translations/"
out=$build/Karvello-Setup-$version.exe
log=$build/package.log
: >"$log"
step "Making the installer (details in $(show_path "$log"))"
run_logged "$log" makensis -V3 -INPUTCHARSET UTF8 \
    "-DBUILD_DIR=$build" "-DPROGRAM_DIR=$programs" "-DQT_PREFIX=$libs" "-DSOURCE_DIR=$root" "-DOUT_FILE=$out" \
    "$root/packaging/windows/karvello.nsi"
echo "Built: $(show_path "$out")"

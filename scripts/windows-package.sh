#!/usr/bin/env bash
# Builds the Windows installer build/windows/Karvello-Setup-VERSION.exe with NSIS from the
# Windows build (scripts/windows-build.sh, run first). One command on Debian 12 as root;
# installs what it needs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KARVELLO_WINDOWS_BUILD_DIR:-$root/build/windows}
source "$root/scripts/steps.sh"

apt_install "the installer builder" "a few seconds" nsis
KARVELLO_WINDOWS_TESTS=${KARVELLO_WINDOWS_TESTS:-OFF} bash "$root/scripts/windows-build.sh"
prefix=$build/deps/prefix
version=$(sed -n 's/^KARVELLO_FILE_VERSION:STRING=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "no version in $(show_path "$build/CMakeCache.txt")" >&2; exit 1; }

step "Gathering the installed files"
package=$build/package
stage=$package/Karvello
rm -rf "$package"
mkdir -p "$stage/plugins" "$stage/translations" "$stage/examples"
cp "$build/Karvello.exe" "$build/karvello-report.exe" "$stage/"
for dll in Qt6Core Qt6Gui Qt6Widgets Qt6PrintSupport Qt6Sql libexpat-1 libpng16 libzlib sqlite3 libpq \
    libstdc++-6 libgcc_s_seh-1 libwinpthread-1; do
    cp "$prefix/bin/$dll.dll" "$stage/"
done
for dir in platforms styles imageformats sqldrivers; do
    cp -r "$prefix/plugins/$dir" "$stage/plugins/"
done
# The programs need neither Direct2D nor the test platforms.
rm -f "$stage/plugins/platforms/qdirect2d.dll" "$stage/plugins/platforms/qminimal.dll"
cp "$prefix/translations/qtbase_ja.qm" "$stage/translations/"
cp "$root/examples/"* "$stage/examples/"
cp "$root/resources/windows/karvello.ico" "$stage/"
# Qt finds its plug-ins and translations beside the program.
printf '[Paths]\nPrefix=.\nPlugins=plugins\nTranslations=translations\n' >"$stage/qt.conf"

# The uninstaller removes exactly what was installed (never a whole folder that a user
# may have put files into).
(
    cd "$stage"
    find . -type f | sort | sed 's|^\./||; s|/|\\|g; s|^|    Delete "$INSTDIR\\|; s|$|"|'
    find . -mindepth 1 -type d | sort -r | sed 's|^\./||; s|/|\\|g; s|^|    RMDir "$INSTDIR\\|; s|$|"|'
) >"$package/uninstall-files.nsh"

out=$build/Karvello-Setup-$version.exe
log=$build/package.log
step "Making the installer (details in $(show_path "$log"))"
run_logged "$log" makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DSTAGE="$stage" -DOUTFILE="$out" \
    "$root/packaging/windows/karvello.nsi"
echo "Installer: $(show_path "$out")"

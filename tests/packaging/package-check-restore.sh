#!/usr/bin/env bash
# scripts/package-check.sh on a machine where a karvello was installed before it ran:
# afterwards that very karvello is installed again, with its files and its changed
# conffile. The karvello of before is a small stand-in made here (version 0.9.0.1), so
# that nothing of the machine's own is touched; it is purged at the end. Needs root and
# a machine without karvello; takes as long as the package check (a package build).
# Usage: tests/packaging/package-check-restore.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
fail() {
    echo "package-check-restore: $*" >&2
    exit 1
}
[ "$(id -u)" -eq 0 ] || fail "needs root"
if dpkg-query -W -f='${Status}' karvello 2>/dev/null | grep -q "install ok"; then
    fail "a karvello is installed already; this check installs a stand-in of its own"
fi

work=$(mktemp -d /tmp/karvello-restore.XXXXXX)
version=0.9.0.1
cleanup() {
    local rc=$?
    if [ "$(dpkg-query -W -f='${Version}' karvello 2>/dev/null)" = "$version" ]; then
        dpkg --purge karvello >/dev/null
    fi
    rm -rf "$work"
    exit "$rc"
}
trap cleanup EXIT

pkg=$work/pkg
mkdir -p "$pkg/DEBIAN" "$pkg/usr/share/doc/karvello" "$pkg/etc/karvello-previous"
cat >"$pkg/DEBIAN/control" <<CONTROL
Package: karvello
Version: $version
Architecture: amd64
Maintainer: Karvello developers <karvello@example.com>
Description: stand-in for a karvello installed before the package check
CONTROL
echo /etc/karvello-previous/site.conf >"$pkg/DEBIAN/conffiles"
echo "as shipped" >"$pkg/etc/karvello-previous/site.conf"
echo "installed before" >"$pkg/usr/share/doc/karvello/previous-marker"
dpkg-deb --root-owner-group --build "$pkg" "$work/karvello_${version}_amd64.deb" >/dev/null
dpkg -i "$work/karvello_${version}_amd64.deb" >/dev/null
# What an administrator changed since.
echo "changed by the administrator" >/etc/karvello-previous/site.conf

bash "$root/scripts/package-check.sh"

[ "$(dpkg-query -W -f='${Status} ${Version}' karvello 2>/dev/null)" = "install ok installed $version" ] ||
    fail "the karvello of before is not installed again: $(dpkg-query -W -f='${Status} ${Version}' karvello 2>&1)"
grep -qx "installed before" /usr/share/doc/karvello/previous-marker || fail "its files are not back"
grep -qx "changed by the administrator" /etc/karvello-previous/site.conf || fail "its changed conffile is not back"
echo "package-check-restore: the karvello installed before the check is installed again as it was"

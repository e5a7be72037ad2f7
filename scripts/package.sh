#!/usr/bin/env bash
# Builds the Debian package karvello_<version>_amd64.deb into the build folder (./build,
# or $KARVELLO_BUILD_DIR) and checks it: the AppStream metadata with appstreamcli, the
# whole package with lintian.
# The package's programs are built in a folder of their own (build/package), for the
# prefix /usr and with Debian's hardening flags (dpkg-buildflags: fortify, stack
# protector, relro, bindnow). The build's account goes to build/package.log.
# Usage: scripts/package.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KARVELLO_BUILD_DIR:-$root/build}
source "$root/scripts/steps.sh"

bash "$root/scripts/install-deps.sh"
# What packaging needs beyond the build: dpkg-buildflags and dpkg-shlibdeps, the checkers.
apt_install "the packaging tools" "about a minute" dpkg-dev appstream lintian

pkg=$build/package
log=$build/package.log
mkdir -p "$build"
: >"$log"
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cppflags=$(dpkg-buildflags --get CPPFLAGS)
cxxflags=$(dpkg-buildflags --get CXXFLAGS)
ldflags=$(dpkg-buildflags --get LDFLAGS)
step "Building the package's programs with Debian's hardening flags (first run: about 10 minutes; details in $(show_path "$log"))"
run_logged "$log" cmake -S "$root" -B "$pkg" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_INSTALL_PREFIX=/usr \
    -DKARVELLO_BUILD_TESTS=OFF -DKARVELLO_BUILD_BENCH=OFF \
    "-DCMAKE_CXX_FLAGS=$cppflags $cxxflags" \
    "-DCMAKE_EXE_LINKER_FLAGS=$ldflags" "-DCMAKE_SHARED_LINKER_FLAGS=$ldflags" \
    "-DCMAKE_MODULE_LINKER_FLAGS=$ldflags"
run_logged "$log" cmake --build "$pkg" -j "$(build_jobs)"

step "Making the package (details in $(show_path "$log"))"
rm -f "$pkg"/karvello_*.deb "$build"/karvello_*.deb
(cd "$pkg" && run_logged "$log" cpack -G DEB)
mv "$pkg"/karvello_*_amd64.deb "$build/"
deb=$(ls "$build"/karvello_*_amd64.deb)

step "Checking the package with appstreamcli and lintian"
run_logged "$log" appstreamcli validate --no-net "$pkg/packaging/org.karvello.Karvello.metainfo.xml"
# Errors fail the package, and so does any hardening tag; the rest is shown for a look.
lintian_out=$(lintian -I --pedantic --fail-on error "$deb" 2>&1 | { grep -v "^running with root privileges" || true; }) || {
    echo "$lintian_out" >&2
    echo "package: lintian found errors in $(show_path "$deb")" >&2
    exit 1
}
[ -z "$lintian_out" ] || echo "$lintian_out"
if grep -q "hardening" <<<"$lintian_out"; then
    echo "package: the programs are not hardened as Debian expects (see lintian above)" >&2
    exit 1
fi
echo "Package: $(show_path "$deb")"

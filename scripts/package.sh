#!/usr/bin/env bash
# Builds the Debian package karvello_<version>_amd64.deb in the build folder (./build, or
# $KARVELLO_BUILD_DIR), reusing what scripts/test.sh already built there, and checks it:
# the AppStream metadata with appstreamcli, the whole package with lintian.
# Usage: scripts/package.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KARVELLO_BUILD_DIR:-$root/build}

bash "$root/scripts/install-deps.sh"
# What packaging needs beyond the build: dpkg-shlibdeps, the two checkers.
missing=()
for p in dpkg-dev appstream lintian; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The same configuration as scripts/test.sh, so that nothing is built twice.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)"
rm -f "$build"/karvello_*.deb
(cd "$build" && cpack -G DEB >/dev/null)

deb=$(ls "$build"/karvello_*_amd64.deb)
appstreamcli validate --no-net "$root/resources/org.karvello.Karvello.metainfo.xml"
# Errors fail the package; warnings are shown for a look.
lintian --fail-on error "$deb"
echo "package: $deb"

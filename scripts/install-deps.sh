#!/usr/bin/env bash
# Installs the Debian 12 packages that building, testing and running need.
# Safe to run again: apt-get skips what is already there. apt's and dpkg's output goes to
# build/apt.log (or $KARVELLO_BUILD_DIR/apt.log).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KARVELLO_BUILD_DIR:-$root/build}
source "$root/scripts/steps.sh"

packages=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools libgl-dev libqt6opengl6-dev qt6-translations-l10n qt6-l10n-tools
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libexpat1-dev libpng-dev zlib1g-dev
  libcups2-dev cups cups-client cups-bsd printer-driver-cups-pdf
  fonts-motoya-l-maruberi fonts-noto-cjk fonts-ipafont-gothic fontconfig
  xvfb xauth poppler-utils
  dbus at-spi2-core python3-pyatspi
  acl
  libqt6sql6-sqlite libqt6sql6-psql postgresql
  clang-14 libfuzzer-14-dev libclang-rt-14-dev
  python3 man-db
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64 nsis zstd
)

apt_install "the build packages" "first run: about 5 minutes" "${packages[@]}"
if [ -f "$build/apt.log" ]; then
  echo "Build packages: all ${#packages[@]} installed (apt's account: $(show_path "$build/apt.log"))"
else
  echo "Build packages: all ${#packages[@]} installed"
fi

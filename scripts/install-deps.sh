#!/usr/bin/env bash
# Installs the Debian 12 packages that building, testing and running need.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools libgl-dev libqt6opengl6-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libexpat1-dev
  libcups2-dev cups cups-client cups-bsd printer-driver-cups-pdf
  fonts-motoya-l-maruberi fonts-noto-cjk fonts-ipafont-gothic fontconfig
  xvfb xauth poppler-utils
  acl
  libqt6sql6-sqlite libqt6sql6-psql postgresql
  clang-14 libfuzzer-14-dev libclang-rt-14-dev
  python3
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

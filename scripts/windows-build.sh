#!/usr/bin/env bash
# Builds Karvello for 64-bit Windows: Karvello.exe, karvello-report.exe and (unless
# KARVELLO_WINDOWS_TESTS=OFF) the test programs, in build/windows (or $KARVELLO_WINDOWS_BUILD_DIR).
# The Windows libraries come from ../shared/windows/karvello-windows-deps.tar.zst (or
# $KARVELLO_WINDOWS_DEPS) when it is there; else scripts/windows/build-deps.sh builds them
# from Debian's sources (about 20 minutes on 15 cores, hours on 2).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KARVELLO_WINDOWS_BUILD_DIR:-$root/build/windows}
source "$root/scripts/steps.sh"

apt_install "the Windows build packages" "first run: a few minutes" \
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 \
    cmake ninja-build zstd qt6-base-dev qt6-base-dev-tools googletest wine64 fonts-ipafont-gothic fontconfig

deps=$build/deps
prefix=$deps/prefix
tarball=${KARVELLO_WINDOWS_DEPS:-$root/../shared/windows/karvello-windows-deps.tar.zst}
mkdir -p "$build"
if [ ! -f "$prefix/lib/cmake/Qt6/Qt6Config.cmake" ]; then
    if [ -f "$tarball" ]; then
        step "Unpacking the Windows libraries from $(show_path "$tarball")"
        rm -rf "$prefix"
        mkdir -p "$prefix"
        tar --zstd -xf "$tarball" -C "$prefix"
    else
        log=$build/deps.log
        step "Building the Windows libraries from Debian's sources (about 20 minutes on 15 cores; details in $(show_path "$log"))"
        run_logged "$log" bash "$root/scripts/windows/build-deps.sh" "$deps" "$deps/karvello-windows-deps.tar.zst"
    fi
fi

log=$build/build.log
: >"$log"
step "Building the Windows programs (details in $(show_path "$log"))"
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
run_logged "$log" cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/windows/mingw64-toolchain.cmake" \
    -DKARVELLO_WINDOWS_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" \
    -DKARVELLO_BUILD_TESTS="${KARVELLO_WINDOWS_TESTS:-ON}" -DKARVELLO_BUILD_BENCH=OFF \
    -DKARVELLO_WERROR="${KARVELLO_WERROR:-OFF}" "${launcher[@]}"
run_logged "$log" cmake --build "$build" -j "${KARVELLO_JOBS:-$(build_jobs)}"
echo "Built: $(show_path "$build/Karvello.exe"), $(show_path "$build/karvello-report.exe")"

#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test.
# Usage: scripts/test.sh            (build folder: ./build, or $KARVELLO_BUILD_DIR)
# The long output goes to build/apt.log, build/build.log and build/test.log.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KARVELLO_BUILD_DIR:-$root/build}
source "$root/scripts/steps.sh"

bash "$root/scripts/install-deps.sh"
log=$build/build.log
mkdir -p "$build"
: >"$log"
step "Building the programs, tests and benchmarks (first run: about 15 minutes; details in $(show_path "$log"))"
run_logged "$log" cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKARVELLO_WERROR="${KARVELLO_WERROR:-OFF}"
run_logged "$log" cmake --build "$build" -j "$(build_jobs)"

step "Running the tests (a few minutes; details in $(show_path "$build/test.log"))"
run_tests "$build" "$build/test.log" --timeout 600
echo "Tested: every test passed (account: $(show_path "$build/test.log")); the programs: $(show_path "$build/ui/Karvello"), $(show_path "$build/cli/karvello-report")"

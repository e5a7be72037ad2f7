#!/usr/bin/env bash
# Builds the test suite with AddressSanitizer and UndefinedBehaviorSanitizer and runs it.
# The long output goes to build-sanitize/build.log and build-sanitize/test.log.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KARVELLO_SANITIZE_BUILD_DIR:-$root/build-sanitize}
source "$root/scripts/steps.sh"

bash "$root/scripts/install-deps.sh"
log=$build/build.log
mkdir -p "$build"
: >"$log"
step "Building the tests with the sanitizers (first run: about 20 minutes; details in $(show_path "$log"))"
run_logged "$log" cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DKARVELLO_SANITIZE=ON -DKARVELLO_BUILD_BENCH=OFF -DKARVELLO_WERROR="${KARVELLO_WERROR:-OFF}"
run_logged "$log" cmake --build "$build" -j "$(build_jobs)"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/scripts/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
step "Running the tests under the sanitizers (details in $(show_path "$build/test.log"))"
run_tests "$build" "$build/test.log" --timeout 900
echo "Sanitized tests: every test passed (account: $(show_path "$build/test.log"))"

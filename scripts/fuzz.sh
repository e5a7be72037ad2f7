#!/usr/bin/env bash
# Builds the loader fuzzers (clang, libFuzzer, address and undefined sanitizers) and
# gives each a short run, seeded from the test fixtures and the examples.
# Usage: scripts/fuzz.sh [SECONDS_PER_TARGET]   (default 60)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KARVELLO_FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${1:-60}

source "$root/scripts/steps.sh"

bash "$root/scripts/install-deps.sh"
log=$build/build.log
mkdir -p "$build"
: >"$log"
step "Building the loader fuzzers (first run: a few minutes; details in $(show_path "$log"))"
CC=clang-14 CXX=clang++-14 run_logged "$log" cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKARVELLO_BUILD_FUZZ=ON -DKARVELLO_WERROR="${KARVELLO_WERROR:-OFF}"
run_logged "$log" cmake --build "$build" -j "$(build_jobs)"

# A small quarantine keeps the sanitizer's own memory well under the RSS limit.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:quarantine_size_mb=64}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
for kind in diagnosis company vehicle; do
    corpus="$build/corpus/$kind"
    mkdir -p "$corpus"
    # Seeds: every XML-like fixture of the project; libFuzzer keeps what adds coverage.
    find "$root/tests" "$root/examples" -type f \( -name '*.xml' -o -name '*.cix' -o -name '*.vix' \) \
        -exec cp -t "$corpus" {} + 2>/dev/null || true
    echo "== fuzz_$kind for ${seconds}s"
    if ! "$build/fuzz/fuzz_$kind" -max_total_time="$seconds" -dict="$root/fuzz/xml.dict" \
        -max_len=65536 -rss_limit_mb=512 -timeout=10 -print_final_stats=1 \
        -artifact_prefix="$build/fuzz-$kind-" "$corpus"; then
        echo "fuzz_$kind failed on the input written to $(show_path "$build")/fuzz-$kind-*." >&2
        echo "Keep it as tests/documents/data/fuzz/NAME.xml (.cix, .vix), NAME saying what it does:" >&2
        echo "the test FuzzFindings reads it through every loader, and this script seeds with it." >&2
        exit 1
    fi
done
echo "Fuzzed: no crash in ${seconds}s per loader (corpora in $(show_path "$build/corpus")/)"

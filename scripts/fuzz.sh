#!/usr/bin/env bash
# Builds the fuzzers (clang, libFuzzer, address and undefined sanitizers) and gives each a
# short run, two at a time (KARVELLO_FUZZ_JOBS), seeded from the test fixtures, the
# examples and fuzz/seeds/: the three document loaders, the reader's block hand-over, the
# logo's PNG, the history's outbox records, stored scans and address, and the arguments
# of "karvello-report set".
# Usage: scripts/fuzz.sh [SECONDS_PER_TARGET]   (default 60)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KARVELLO_FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${1:-60}
jobs=${KARVELLO_FUZZ_JOBS:-2}

source "$root/scripts/steps.sh"

bash "$root/scripts/install-deps.sh"
log=$build/build.log
mkdir -p "$build"
: >"$log"
step "Building the fuzzers (first run: a few minutes; details in $(show_path "$log"))"
CC=clang-14 CXX=clang++-14 run_logged "$log" cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKARVELLO_BUILD_FUZZ=ON -DKARVELLO_WERROR="${KARVELLO_WERROR:-OFF}"
run_logged "$log" cmake --build "$build" -j "$(build_jobs)"

# A small quarantine keeps the sanitizer's own memory well under the RSS limit.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:quarantine_size_mb=64}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# Seeds the corpus of one target; libFuzzer keeps what adds coverage.
seed() {
    local kind=$1 corpus=$2
    case $kind in
    diagnosis | company | vehicle | blocks)
        find "$root/tests" "$root/examples" -type f \( -name '*.xml' -o -name '*.cix' -o -name '*.vix' \) \
            -exec cp -t "$corpus" {} + 2>/dev/null || true
        ;;
    logo)
        cp -t "$corpus" "$root"/resources/icons/*.png ;;
    esac
    if [ -d "$root/fuzz/seeds/$kind" ]; then cp -t "$corpus" "$root/fuzz/seeds/$kind"/*; fi
}

# Runs one target; its account goes to $build/fuzz-KIND.log.
run_target() {
    local kind=$1 corpus="$build/corpus/$1" extra=()
    mkdir -p "$corpus"
    seed "$kind" "$corpus"
    case $kind in
    diagnosis | company | vehicle | blocks) extra=(-dict="$root/fuzz/xml.dict") ;;
    # set writes a usage text for most inputs: only the fuzzer's own account is kept.
    set) extra=(-dict="$root/fuzz/set.dict" -close_fd_mask=3) ;;
    esac
    "$build/fuzz/fuzz_$kind" -max_total_time="$seconds" "${extra[@]}" -max_len=65536 -rss_limit_mb=512 \
        -timeout=10 -print_final_stats=1 -artifact_prefix="$build/fuzz-$kind-" "$corpus" \
        >"$build/fuzz-$kind.log" 2>&1
}

kinds=(diagnosis company vehicle blocks logo outbox stored address set)
declare -A pids=()
failed=()
wait_one() {
    local kind
    for kind in "${!pids[@]}"; do
        if ! kill -0 "${pids[$kind]}" 2>/dev/null; then
            if wait "${pids[$kind]}"; then
                echo "== fuzz_$kind: $(grep -h 'stat::number_of_executed_units' "$build/fuzz-$kind.log" |
                    awk '{print $2}') runs in ${seconds}s, no failure"
            else
                failed+=("$kind")
            fi
            unset "pids[$kind]"
            return
        fi
    done
    sleep 1
}
step "Fuzzing ${#kinds[@]} targets for ${seconds}s each, $jobs at a time"
for kind in "${kinds[@]}"; do
    while [ "${#pids[@]}" -ge "$jobs" ]; do wait_one; done
    run_target "$kind" &
    pids[$kind]=$!
done
while [ "${#pids[@]}" -gt 0 ]; do wait_one; done

for kind in "${failed[@]}"; do
    echo "fuzz_$kind failed (account: $(show_path "$build/fuzz-$kind.log")) on the input written to" \
        "$(show_path "$build")/fuzz-$kind-*." >&2
    case $kind in
    diagnosis | company | vehicle | blocks)
        echo "Keep it as tests/documents/data/fuzz/NAME.xml (.cix, .vix), NAME saying what it does, with" \
            "NAME.xml.expected saying what each loader must make of it: the test FuzzFindings reads it" \
            "through every loader, and this script seeds with it." >&2 ;;
    *)
        echo "Keep it in fuzz/seeds/$kind/, and a test of the fault where its code is tested." >&2 ;;
    esac
done
[ "${#failed[@]}" -eq 0 ] || exit 1
echo "Fuzzed: no failure in ${seconds}s per target (corpora in $(show_path "$build/corpus")/)"

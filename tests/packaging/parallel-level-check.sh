#!/usr/bin/env bash
# The scripts build and test on every core, and CMAKE_BUILD_PARALLEL_LEVEL and
# CTEST_PARALLEL_LEVEL win when set: each script runs here from a copy of the scripts,
# with cmake, ctest, nproc and the package installation replaced by stand-ins that note
# what they were asked.
# Usage: parallel-level-check.sh SOURCE_DIR
set -euo pipefail
src=$1
fail() {
    echo "parallel-level-check: $*" >&2
    exit 1
}
# Every other script takes its level from the shared helpers, not from nproc itself.
if grep -n 'nproc' "$src"/scripts/*.sh | grep -v '^[^:]*/steps\.sh:'; then
    fail "the scripts above ask nproc themselves"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/root/scripts" "$work/bin"
cp "$src"/scripts/*.sh "$work/root/scripts/"
printf '#!/bin/sh\nexit 0\n' >"$work/root/scripts/install-deps.sh"
cat >"$work/bin/cmake" <<'FAKE'
#!/bin/sh
echo "cmake $*" >>"$KARVELLO_FAKE_CALLS"
FAKE
cat >"$work/bin/ctest" <<'FAKE'
#!/bin/sh
echo "ctest $*" >>"$KARVELLO_FAKE_CALLS"
echo "100% tests passed, 0 tests failed out of 1"
FAKE
printf '#!/bin/sh\necho 37\n' >"$work/bin/nproc"
chmod +x "$work/bin"/*

# script | CMAKE_BUILD_PARALLEL_LEVEL | CTEST_PARALLEL_LEVEL | build's -j | ctest's -j ("-": none)
cases="test.sh|||37|37
test.sh|3||3|37
test.sh||2|37|2
test.sh|5|4|5|4
sanitize.sh|||37|37
sanitize.sh|6|1|6|1
run-sample.sh|||37|-
run-sample.sh|2|9|2|-"
while IFS='|' read -r script build_level test_level want_build want_test; do
    label="$script ${build_level:+CMAKE_BUILD_PARALLEL_LEVEL=$build_level }${test_level:+CTEST_PARALLEL_LEVEL=$test_level}"
    build=$work/build
    rm -rf "$build" "$work/out" "$work/calls"
    mkdir -p "$build/cli"
    printf '#!/bin/sh\necho 1\n' >"$build/cli/karvello-report"
    chmod +x "$build/cli/karvello-report"
    env -u CMAKE_BUILD_PARALLEL_LEVEL -u CTEST_PARALLEL_LEVEL PATH="$work/bin:$PATH" \
        ${build_level:+CMAKE_BUILD_PARALLEL_LEVEL=$build_level} ${test_level:+CTEST_PARALLEL_LEVEL=$test_level} \
        KARVELLO_FAKE_CALLS="$work/calls" KARVELLO_BUILD_DIR="$build" KARVELLO_SANITIZE_BUILD_DIR="$build" \
        KARVELLO_OUT_DIR="$work/out" bash "$work/root/scripts/$script" >"$work/run.log" 2>&1 ||
        { cat "$work/run.log" >&2; fail "$label: the script failed"; }
    got_build=$(sed -n 's/^cmake --build .* -j \([^ ]*\).*/\1/p' "$work/calls")
    got_test=$(sed -n 's/^ctest .* -j \([^ ]*\).*/\1/p' "$work/calls")
    [ "$got_build" = "$want_build" ] || fail "$label: cmake --build -j '$got_build', not $want_build"
    [ "${got_test:--}" = "$want_test" ] || fail "$label: ctest -j '$got_test', not $want_test"
done <<<"$cases"
echo "parallel-level-check: every core by default; the two variables win when set"

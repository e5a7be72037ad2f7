# Shared by the scripts (sourced, after setting $root and $build): one short line on the
# screen per step, the long output of apt, dpkg and the build in logs in the build
# folder, and the last lines of such a log when its step fails.

# A path as the user sees it: below the source folder without it.
show_path() {
    case $1 in
    "$root"/*) echo "${1#"$root"/}" ;;
    *) echo "$1" ;;
    esac
}

step() {
    echo "==> $*"
}

# run_logged LOG COMMAND...: runs COMMAND with its output added to LOG. On failure the
# end of LOG is shown and the script stops with COMMAND's status.
run_logged() {
    local log=$1
    shift
    mkdir -p "$(dirname "$log")"
    echo "---- $(date '+%F %T') $*" >>"$log"
    local rc=0
    "$@" >>"$log" 2>&1 || rc=$?
    if [ "$rc" -ne 0 ]; then
        {
            echo "failed (exit status $rc): $*"
            echo "---- the last lines of $(show_path "$log"):"
            tail -n 40 "$log"
            echo "---- the whole account: $(show_path "$log")"
        } >&2
        exit "$rc"
    fi
}

# The parallel level of builds and of test runs: every core, unless the variable that
# CMake (CMAKE_BUILD_PARALLEL_LEVEL) or CTest (CTEST_PARALLEL_LEVEL) reads says otherwise.
build_jobs() {
    echo "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
}
test_jobs() {
    echo "${CTEST_PARALLEL_LEVEL:-$(nproc)}"
}

# missing_packages PACKAGE...: the ones that are not installed, one a line.
missing_packages() {
    local p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || echo "$p"
    done
}

# apt_install WHAT HOW_LONG PACKAGE...: installs the missing packages, apt's and dpkg's
# output going to build/apt.log.
apt_install() {
    local what=$1 how_long=$2
    shift 2
    local missing
    mapfile -t missing < <(missing_packages "$@")
    [ ${#missing[@]} -gt 0 ] || return 0
    local log=$build/apt.log
    step "Installing $what: ${#missing[@]} package(s) ($how_long; details in $(show_path "$log"))"
    export DEBIAN_FRONTEND=noninteractive
    run_logged "$log" apt-get update
    run_logged "$log" apt-get install -y --no-install-recommends "${missing[@]}"
}

# run_tests BUILD_DIR LOG CTEST_OPTION...: runs CTest with its whole account in LOG and
# shows CTest's summary, each skipped test with the reason it gave, and where LOG is.
# Returns CTest's status.
run_tests() {
    local dir=$1 log=$2
    shift 2
    local rc=0
    ctest --test-dir "$dir" --output-on-failure -j "$(test_jobs)" "$@" >"$log" 2>&1 || rc=$?
    sed -n '/tests passed, /,$p' "$log" | grep -v -e '^$' -e '^Output from these tests' -e '^Use "--rerun-failed'
    print_skip_reasons "$dir/Testing/Temporary/LastTest.log"
    [ "$rc" -eq 0 ] || echo "The failed tests' output: $(show_path "$log")" >&2
    return "$rc"
}

# The reason each skipped GoogleTest gave (GTEST_SKIP() << "..."), from CTest's record.
print_skip_reasons() {
    [ -f "$1" ] || return 0
    python3 - "$1" <<'PY'
import re, sys

name, reason, in_reason = None, [], False
for line in open(sys.argv[1], encoding="utf-8", errors="replace"):
    line = line.rstrip("\n")
    m = re.match(r"^\d+/\d+ Test: (.*)$", line)
    if m:
        name, reason, in_reason = m.group(1), [], False
    elif re.match(r"^.*:\d+: Skipped$", line):
        in_reason = True
    elif in_reason:
        if line.startswith("[") or line == "<end of output>":
            print(f"Skipped {name}: {' '.join(reason).strip() or 'no reason given'}")
            in_reason = False
        else:
            reason.append(line.strip())
PY
}

# start_xvfb FILE: starts a private X server (its process id in xvfb_pid, for the caller to
# end) and sets DISPLAY once it has written its display number into FILE; fails when it
# does not start.
start_xvfb() {
    local file=$1
    Xvfb -displayfd 9 -screen 0 1280x1024x24 -nolisten tcp 9>"$file" >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 40); do
        [ -s "$file" ] && break
        sleep 0.25
    done
    [ -s "$file" ] || return 1
    export DISPLAY=:$(head -n 1 "$file")
}

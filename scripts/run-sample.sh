#!/usr/bin/env bash
# The main job: installs what is needed, builds the command-line tool and the desktop
# program, and renders the bundled sample diagnosis report to out/sample-report.pdf (and
# its pages as PNG). The long output goes to build/apt.log and build/build.log.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KARVELLO_BUILD_DIR:-$root/build}
out=${KARVELLO_OUT_DIR:-$root/out}
source "$root/scripts/steps.sh"

bash "$root/scripts/install-deps.sh"
log=$build/build.log
mkdir -p "$build"
: >"$log"
step "Building karvello-report and Karvello (first run: about 5 minutes; details in $(show_path "$log"))"
run_logged "$log" cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
targets=(karvello-report)
grep -q '^KARVELLO_BUILD_UI:BOOL=ON' "$build/CMakeCache.txt" && targets+=(Karvello)
run_logged "$log" cmake --build "$build" -j "$(build_jobs)" --target "${targets[@]}"

step "Rendering the sample report"
mkdir -p "$out"
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
pages=$("$build/cli/karvello-report" render "$root/examples/sample-diagnosis.xml" \
    --vehicle "$root/examples/sample-vehicle.vix" \
    --company "$root/examples/CompanyInfo.cix" \
    -o "$out/sample-report.pdf" --png "$out/pages" --png-dpi 150)
desktop=""
[ -x "$build/ui/Karvello" ] && desktop="; the desktop program: $(show_path "$build/ui/Karvello")"
echo "Done: $(show_path "$out/sample-report.pdf") ($pages page(s), images in $(show_path "$out/pages")/)$desktop"

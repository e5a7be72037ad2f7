#!/usr/bin/env bash
# The main job: installs what is needed, builds the command-line tool and renders the
# bundled sample diagnosis report to out/sample-report.pdf (and its pages as PNG).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KARVELLO_BUILD_DIR:-$root/build}
out=${KARVELLO_OUT_DIR:-$root/out}

bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target karvello-report

mkdir -p "$out"
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
pages=$("$build/cli/karvello-report" render "$root/examples/sample-diagnosis.xml" \
    --vehicle "$root/examples/sample-vehicle.vix" \
    --company "$root/examples/CompanyInfo.cix" \
    -o "$out/sample-report.pdf" --png "$out/pages" --png-dpi 150)
echo "Rendered $pages page(s): $out/sample-report.pdf (page images in $out/pages/)"

#!/usr/bin/env bash
# Times printing through a real CUPS queue: starts a private scheduler (as the tests do),
# runs bench_printing on its cups-pdf queue and stops the scheduler again.
# Usage: scripts/bench-printing.sh [BUILD_DIR] [benchmark options...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${KARVELLO_BUILD_DIR:-$root/build}}
shift || true
dir=$(mktemp -d /tmp/karvello-bench-cups.XXXXXX)
trap '"$root/scripts/cups-test-server.sh" stop "$dir"; rm -rf "$dir"' EXIT

"$root/scripts/cups-test-server.sh" start "$dir"
if grep -q '^UNAVAILABLE=' "$dir/env"; then
    echo "bench-printing: $(sed -n 's/^UNAVAILABLE=//p' "$dir/env")" >&2
    exit 1
fi
set -a
. "$dir/env"
set +a
KARVELLO_BENCH_QUEUE=$PDF_QUEUE "$build/bench/printing/bench_printing" "$@"

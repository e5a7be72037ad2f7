#!/usr/bin/env bash
# Fails when any FILE (a program or a module it loads) would load Qt Widgets, itself or
# through another library: the report tool has to run where no widget library is
# installed and pays nothing for one at start. ldd lists the whole tree of libraries.
# Usage: tests/cli/no-widgets-check.sh FILE...
set -uo pipefail
status=0
for file in "$@"; do
    if ! libs=$(ldd "$file" 2>&1); then
        echo "$file: ldd failed: $libs"
        status=1
        continue
    fi
    # A listing without Qt Core would mean ldd did not see the file's libraries at all.
    if ! grep -q 'libQt6Core' <<<"$libs"; then
        echo "$file: ldd lists no Qt libraries:"
        echo "$libs"
        status=1
        continue
    fi
    if grep 'libQt6Widgets' <<<"$libs"; then
        echo "$file loads Qt Widgets"
        status=1
    else
        echo "$file: no Qt Widgets"
    fi
done
exit $status

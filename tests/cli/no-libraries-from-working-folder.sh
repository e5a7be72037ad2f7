#!/usr/bin/env bash
# Fails when any FILE (a program or a module it loads) would take one of its libraries
# from the folder it is run in. A run-time search path with an empty entry means the
# working folder, so a library planted beside a diagnosis file would be loaded and run.
# Each FILE's libraries are planted, as files that are no libraries, in an empty folder,
# and the loader (through ldd) is asked from there where it finds them.
# Usage: tests/cli/no-libraries-from-working-folder.sh FILE...
set -uo pipefail
status=0
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
for file in "$@"; do
    file=$(realpath "$file")
    needed=$(readelf -d -W "$file" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p')
    if [ -z "$needed" ]; then
        echo "$file: readelf lists no libraries"
        status=1
        continue
    fi
    rm -rf "${folder:?}"/*
    for lib in $needed; do
        echo "planted, not a library" >"$folder/$lib"
    done
    if ! libs=$(cd "$folder" && ldd "$file" 2>&1) || grep -q "$folder\|=> \./\|=> [^/ ]" <<<"$libs"; then
        echo "$file takes libraries from the working folder ($(readelf -d -W "$file" | grep -E 'R(UN)?PATH' || echo 'no search path')):"
        echo "$libs"
        status=1
    else
        echo "$file: $(wc -w <<<"$needed") libraries, none from the working folder"
    fi
done
exit $status

#!/usr/bin/env bash
# Checks that every C++ file of the project keeps the layout of .clang-format; lists the
# files that do not, with the command that mends them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KARVELLO_BUILD_DIR:-$root/build}
source "$root/scripts/steps.sh"
cd "$root"

apt_install "clang-format" "a few seconds" clang-format
step "Checking the layout of the C++ files"
mapfile -t files < <(git ls-files '*.cpp' '*.h')
bad=()
for f in "${files[@]}"; do
    clang-format --dry-run --Werror "$f" >/dev/null 2>&1 || bad+=("$f")
done
if [ ${#bad[@]} -ne 0 ]; then
    echo "These files do not keep the layout of .clang-format:" >&2
    printf '  %s\n' "${bad[@]}" >&2
    echo "Mend them with: clang-format -i ${bad[*]}" >&2
    exit 1
fi
echo "Layout: all ${#files[@]} C++ files keep .clang-format"

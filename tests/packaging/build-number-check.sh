#!/usr/bin/env bash
# The version's last part counts the commits, and each place that names the version
# (both programs' --version, the package, the metainfo, the changelog, the manual pages)
# names this build's. A tree without git (a tarball, here unpacked inside another
# repository, whose commits are not its own) still builds, with build number 0 or the
# one it is given.
# Usage: build-number-check.sh SOURCE_DIR BUILD_DIR KARVELLO_REPORT [KARVELLO]
set -euo pipefail
src=$1 build=$2
shift 2
fail() {
    echo "build-number-check: $*" >&2
    exit 1
}
header_version() {
    sed -n 's/^#define KARVELLO_VERSION "\(.*\)"$/\1/p' "$1/resources/generated/KarvelloVersion.h"
}

version=$(header_version "$build")
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "'$version' is no version of four parts"
if [ "$(git -C "$src" rev-parse --is-shallow-repository 2>/dev/null)" = false ]; then
    count=$(git -C "$src" rev-list --count HEAD)
    [ "${version##*.}" = "$count" ] || fail "version $version, but HEAD is commit number $count (built before the last commit? build again)"
fi
for program in "$@"; do
    [ "$("$program" --version)" = "$(basename "$program") $version" ] || fail "$program --version: $("$program" --version)"
done
grep -qxF "set(CPACK_PACKAGE_VERSION \"$version\")" "$build/CPackConfig.cmake" || fail "the package is not $version"
grep -qF "<release version=\"$version\"" "$build/packaging/org.karvello.Karvello.metainfo.xml" ||
    fail "the metainfo's release is not $version"
[ "$(head -n 1 "$build/packaging/changelog")" = "karvello ($version) unstable; urgency=medium" ] ||
    fail "the changelog's entry is not $version: $(head -n 1 "$build/packaging/changelog")"
for page in "$build"/packaging/*.1; do
    grep -q "^\.TH .* \"Karvello $version\"" "$page" || fail "$page does not name $version"
done
zcat "$build/packaging/changelog.gz" | cmp -s - "$build/packaging/changelog" || fail "changelog.gz is not the changelog"

# The tree as a tarball has it: the files git knows, without the history.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/outer"
git -C "$work/outer" init -q
for n in 1 2 3; do
    git -C "$work/outer" -c user.name=check -c user.email=check@example.com commit -q --allow-empty -m "$n"
done
# copy_tree DEST: the source's files as they are now, without its builds and history.
copy_tree() {
    mkdir -p "$1"
    if git -C "$src" rev-parse --git-dir >/dev/null 2>&1; then
        git -C "$src" ls-files -z --cached --others --exclude-standard |
            tar -C "$src" --null --ignore-failed-read -T - -cf - 2>/dev/null | tar -C "$1" -xf -
    else
        tar -C "$src" --exclude='./build*' --exclude=./.git -cf - . | tar -C "$1" -xf -
    fi
}
copy_tree "$work/outer/karvello-src"
for given in "" 12; do
    b=$work/build-$given
    cmake -S "$work/outer/karvello-src" -B "$b" -G Ninja -DKARVELLO_BUILD_TESTS=OFF -DKARVELLO_BUILD_BENCH=OFF \
        -DKARVELLO_BUILD_UI=OFF ${given:+-DKARVELLO_BUILD_NUMBER=$given} >"$work/configure.log" 2>&1 ||
        { cat "$work/configure.log" >&2; fail "a tree without git does not configure"; }
    cmake --build "$b" --target karvello_resources karvello_package_docs >"$work/build.log" 2>&1 ||
        { cat "$work/build.log" >&2; fail "a tree without git does not build"; }
    expected=${version%.*}.${given:-0}
    [ "$(header_version "$b")" = "$expected" ] || fail "a tree without git is $(header_version "$b"), not $expected"
    grep -qxF "set(CPACK_PACKAGE_VERSION \"$expected\")" "$b/CPackConfig.cmake" || fail "its package is not $expected"
done
# A clone that somebody else owns (root building a clerk's clone) still counts its commits.
if [ "$(id -u)" -eq 0 ] && [ -n "${count:-}" ] && id -u nobody >/dev/null 2>&1; then
    git clone -q --no-local "$src" "$work/clone"
    copy_tree "$work/clone"
    chown -R nobody "$work/clone"
    cmake -S "$work/clone" -B "$work/build-clone" -G Ninja -DKARVELLO_BUILD_TESTS=OFF -DKARVELLO_BUILD_BENCH=OFF \
        -DKARVELLO_BUILD_UI=OFF >"$work/configure.log" 2>&1 || { cat "$work/configure.log" >&2; fail "the clone does not configure"; }
    expected=${version%.*}.$(git -c safe.directory="$work/clone" -C "$work/clone" rev-list --count HEAD)
    [ "$(header_version "$work/build-clone")" = "$expected" ] ||
        fail "a clone of another owner is $(header_version "$work/build-clone"), not $expected"
fi
echo "build-number-check: version $version everywhere; a tree without git builds as ${version%.*}.0"

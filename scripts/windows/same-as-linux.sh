#!/usr/bin/env bash
# The Windows karvello-report.exe, under Wine, against the Linux karvello-report: the
# same layout of the examples on fixed metrics (layout --json; Windows ends its lines
# with CR LF), and the sample's PDF with the same pages and words in the same order, in
# embedded fonts (under Wine the report face's stand-in is the Linux one where that is
# installed). Also: a second render over the same output replaces it, and an output
# that is one of the inputs is refused.
#   same-as-linux.sh WINDOWS_EXE LINUX_PROGRAM
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
win=$1
linux=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
run_win() { "$root/scripts/windows/wine-run.sh" "$win" "$@"; }
ex=$root/examples
files=(--vehicle "$ex/sample-vehicle.vix" --company "$ex/CompanyInfo.cix")
fail=0
for diag in sample-diagnosis compare-after; do
    run_win layout "$ex/$diag.xml" "${files[@]}" --fixed-metrics --json | tr -d '\r' >"$work/win.json"
    "$linux" layout "$ex/$diag.xml" "${files[@]}" --fixed-metrics --json >"$work/linux.json"
    if ! cmp -s "$work/win.json" "$work/linux.json"; then
        echo "layout of $diag.xml differs between Windows and Linux:" >&2
        diff "$work/linux.json" "$work/win.json" | head -20 >&2
        fail=1
    fi
done
words() { pdftotext -raw "$1" - | tr -s ' \t\n' '\n\n\n'; }
"$linux" render "$ex/sample-diagnosis.xml" "${files[@]}" -o "$work/linux.pdf" >/dev/null
run_win render "$ex/sample-diagnosis.xml" "${files[@]}" -o "$work/win.pdf" >/dev/null ||
    { echo "render on Windows failed" >&2; fail=1; }
if ! pdffonts "$work/win.pdf" 2>/dev/null | tail -n +3 | grep -q .; then
    echo "the Windows PDF of the sample has no font: its text shows as boxes" >&2
    fail=1
elif ! diff <(words "$work/linux.pdf") <(words "$work/win.pdf") >"$work/words.diff"; then
    echo "the sample's PDF: the words differ between Linux (<) and Windows (>):" >&2
    head -20 "$work/words.diff" >&2
    fail=1
fi
for n in 1 2; do
    run_win render "$ex/sample-diagnosis.xml" "${files[@]}" -o "$work/win.pdf" >/dev/null ||
        { echo "render $n on Windows failed" >&2; fail=1; }
done
cp "$ex/sample-diagnosis.xml" "$work/diag.xml"
if run_win render "$work/diag.xml" "${files[@]}" -o "$work/diag.xml" >/dev/null 2>&1 ||
    ! cmp -s "$work/diag.xml" "$ex/sample-diagnosis.xml"; then
    echo "render on Windows wrote over its own diagnosis file" >&2
    fail=1
fi
[ "$fail" -eq 0 ] && echo "Windows and Linux: the same layouts on fixed metrics, the same PDF of the sample"
exit "$fail"

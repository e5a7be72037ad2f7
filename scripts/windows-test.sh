#!/usr/bin/env bash
# Builds the Windows programs and tests (scripts/windows-build.sh) and runs the tests
# under Wine through CTest, offscreen. The PostgreSQL cases use the test server, which
# runs on the Linux side; KARVELLO_REQUIRE_PG=1 makes one that cannot start a failure.
# The long output goes to build/windows/test.log.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KARVELLO_WINDOWS_BUILD_DIR:-$root/build/windows}
source "$root/scripts/steps.sh"

KARVELLO_WINDOWS_TESTS=ON bash "$root/scripts/windows-build.sh"
# The cases of the desktop program's end run on a private X server (wine-run-display.sh).
apt_install "the X server of the Windows tests" "first run: a minute" xvfb

# Cases that cannot run as they stand under Wine, each with the reason:
excluded=(
    # They pause and resume the PostgreSQL server through its shell script, which a
    # Windows program cannot run as it should (one that failed left the server away for the
    # cases after it).
    'HistoryPrintTest\.ServerAwayPrintsGoOnRecordsWaitThenAreSentOnce'
    'HistoryPrintTest\.ServerBackInTheSameRunGetsWhatWaitedWithTheNextReport'
    'HistoryServerAwayTest\.'
    # The Linux places (file modes, XDG variables); the Windows places have their own tests.
    'HistoryPlaceTest\.'
    # Their input is made with Qt's encoders, which Qt for Windows (built without ICU)
    # lacks for Shift_JIS, EUC-JP and ISO-2022-JP; JapaneseEncodingsTest spells the bytes out.
    'XmlReader\.DecodesIso2022Jp'
    'XmlReader\.DeclarationAfterAUtf8ByteOrderMarkNamesTheEncoding'
    'XmlReader\.InputEndingInsideACharacterStopsThere'
    'XmlReaderEncodings\.DecodesJapaneseText/(ShiftJis|Cp932|EucJp)'
    # They read the PDF back with poppler's pdftotext and pdfinfo, Linux programs that a
    # Windows program cannot start.
    'PreviewTest\.SavedPdfIsTheRenderCommandsPdf'
    'PreviewTest\.PdfChooserCompletesTheNameTypedWithTheKeyboard'
    'PreviewTest\.CompareShowsTheComparisonUntilItIsUndone'
    # The kinds in the file chooser's list are the Windows shell's names, in the system's
    # language (English in this Wine prefix), not Qt's translation.
    'QtTextsTest\.FileChooserSaysNothingInEnglish'
)
exclude=$(IFS='|'; echo "${excluded[*]}")
# Each case is a program start under Wine.
jobs=${KARVELLO_WINDOWS_TEST_JOBS:-$(test_jobs)}
step "Running the Windows tests under Wine (details in $(show_path "$build/test.log"))"
export KARVELLO_WINDOWS_PREFIX=$build/deps/prefix
export WINEPREFIX=$build/wine
# A case whose Wine process now and then ends before the program starts (the Wine server
# going away just then) is run once more; one that fails twice fails the run.
# The cases that print through Wine's spooler run after the rest, one at a time: in a new
# Wine prefix with many Wine processes starting at once, a process now and then starts
# without the test scheduler's queues in its printer list, and keeps it so.
spooler='WinPrintTest\.'
run_tests "$build" "$build/test.log" -j "$jobs" --timeout 600 --repeat until-pass:2 -E "$exclude|$spooler"
run_tests "$build" "$build/test-spooler.log" -j 1 --timeout 600 --repeat until-pass:2 -R "$spooler"
linux_tool=${KARVELLO_BUILD_DIR:-$root/build}/cli/karvello-report
if [ -x "$linux_tool" ]; then
    step "Comparing the Windows karvello-report.exe with the Linux one"
    bash "$root/scripts/windows/same-as-linux.sh" "$build/karvello-report.exe" "$linux_tool"
else
    echo "Not compared with the Linux program: $(show_path "$linux_tool") is not built (scripts/test.sh builds it)"
fi
echo "Tested under Wine: every test passed (${#excluded[@]} kinds of case left out, see scripts/windows-test.sh)"

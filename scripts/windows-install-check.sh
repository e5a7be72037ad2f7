#!/usr/bin/env bash
# Installs the Windows installer silently into a new, private Wine prefix and checks what
# a workshop machine gets: the files, the Start menu entry and the installed programs
# entry; the installed karvello-report.exe renders the sample as the Linux build does,
# keeps the company file in %APPDATA% and prints through Wine's spooler into a private
# CUPS; Karvello.exe opens its main window, and an install while it runs changes nothing;
# an install over an earlier version and the silent uninstall keep the users' and the
# site's files. One line per check; the first check that fails stops the script and
# says which.
#   windows-install-check.sh [INSTALLER.exe]
# Without an installer, scripts/windows-package.sh makes one. KARVELLO_LINUX_BUILD_DIR:
# the Linux build to compare with (default build/linux, built when missing).
# The main window's screenshot is kept in build/windows/install-check/main-window.png.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KARVELLO_WINDOWS_BUILD_DIR:-$root/build/windows}
linux_build=${KARVELLO_LINUX_BUILD_DIR:-$root/build/linux}
keep=$build/install-check
source "$root/scripts/steps.sh"

# Wine shows the Linux side's fonts to Windows programs: with the face the Linux program
# draws the report in (MotoyaLMaru) both lay the sample out alike; IPA Gothic is the
# stand-in where it is missing.
apt_install "the install check's packages" "first run: a few minutes" \
    wine64 xvfb x11-utils xdotool imagemagick poppler-utils cups cups-bsd printer-driver-cups-pdf \
    fonts-ipafont-gothic fonts-motoya-l-maruberi

installer=${1:-}
if [ -z "$installer" ]; then
    bash "$root/scripts/windows-package.sh"
    installer=$(ls -t "$build"/Karvello-Setup-*.exe | head -n 1)
fi
[ -f "$installer" ] || {
    echo "No installer: $installer" >&2
    exit 1
}
version=$(basename "$installer" .exe)
version=${version#Karvello-Setup-}

linux_tool=$linux_build/cli/karvello-report
if [ ! -x "$linux_tool" ]; then
    log=$linux_build/build.log
    mkdir -p "$linux_build"
    step "Building the Linux karvello-report to compare with (details in $(show_path "$log"))"
    run_logged "$log" cmake -S "$root" -B "$linux_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
    run_logged "$log" cmake --build "$linux_build" -j "${KARVELLO_JOBS:-$(build_jobs)}" --target karvello-report
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/karvello-wininst.XXXXXX")
xvfb_pid=""
gui_pid=""
finish() {
    if [ -n "$gui_pid" ]; then kill "$gui_pid" 2>/dev/null || true; fi
    if [ -d "$work/wine" ]; then WINEPREFIX=$work/wine wineserver -k 2>/dev/null || true; fi
    if [ -f "$work/cups/env" ]; then bash "$root/scripts/cups-test-server.sh" stop "$work/cups" >/dev/null 2>&1 || true; fi
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap finish EXIT
trap 'exit 130' INT TERM HUP

# check WHAT FUNCTION: one line for the check; FUNCTION sets $why and returns non-zero
# when it fails, and may add to the line with $detail. The first failure ends the script,
# unless KARVELLO_CHECK_ALL=1 (then it goes on and fails at the end).
failures=0
check() {
    local what=$1
    shift
    why=""
    detail=""
    if "$@"; then
        echo "ok    $what${detail:+: $detail}"
        return 0
    fi
    echo "FAIL  $what" >&2
    [ -n "$why" ] && printf '%s\n' "$why" | sed 's/^/      /' >&2
    failures=$((failures + 1))
    [ "${KARVELLO_CHECK_ALL:-0}" = 1 ] || exit 1
}
pass() {
    echo "ok    $*"
}
fail() {
    echo "FAIL  $1" >&2
    shift
    [ $# -gt 0 ] && printf '      %s\n' "$@" >&2
    exit 1
}

export WINEPREFIX=$work/wine
export WINEDEBUG=-all
# No .NET or browser engine: the programs need neither, and Wine would ask for them.
export WINEDLLOVERRIDES=mscoree,mshtml=
unset QT_QPA_PLATFORM QT_PLUGIN_PATH WINEPATH
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)

# win COMMAND...: a Windows program in the private prefix; its output without CR.
win() {
    "$wine" "$@" 2>"$work/wine.err" | tr -d '\r'
    return "${PIPESTATUS[0]}"
}
unix_path() {
    winepath -u "$1" 2>/dev/null
}

# The display: the installer and the desktop program under a private X server.
start_xvfb "$work/display" || fail "the X server (Xvfb) did not start"

# The printer: a private CUPS; Wine's spooler lists the queues of the CUPS that
# CUPS_SERVER names, from the start of the prefix on.
bash "$root/scripts/cups-test-server.sh" start "$work/cups" >/dev/null 2>&1
# shellcheck disable=SC1091
source "$work/cups/env"
[ -z "${UNAVAILABLE:-}" ] || fail "the test CUPS" "$UNAVAILABLE"
export CUPS_SERVER

"$wine" wineboot --init >/dev/null 2>&1 || true
WINEPREFIX=$work/wine wineserver -w
[ -f "$WINEPREFIX/system.reg" ] || fail "a new Wine prefix" "wineboot made no $WINEPREFIX/system.reg"
pass "new Wine prefix $WINEPREFIX"

appdata=$(unix_path "$(win cmd /c echo %APPDATA%)")
localappdata=$(unix_path "$(win cmd /c echo %LOCALAPPDATA%)")
programdata=$(unix_path "$(win cmd /c echo %PROGRAMDATA%)")
programfiles=$(unix_path "$(win cmd /c echo %ProgramW6432%)")
startmenu=$programdata/Microsoft/Windows/Start\ Menu/Programs
program=$programfiles/Karvello
[ -n "$appdata" ] && [ -n "$localappdata" ] && [ -n "$programdata" ] && [ -n "$programfiles" ] ||
    fail "the prefix's folders" "APPDATA=$appdata LOCALAPPDATA=$localappdata PROGRAMDATA=$programdata"

# The users' and the site's files that neither an upgrade nor the uninstall may touch.
seed_data() {
    mkdir -p "$localappdata/Karvello/damaged" "$programdata/Karvello" "$appdata/Karvello"
    echo keep >"$localappdata/Karvello/damaged/kept.vix.damaged"
    printf '[history]\n' >"$programdata/Karvello/karvello.conf"
    printf '[history]\n' >"$appdata/Karvello/karvello.conf"
}
data_kept() {
    local f
    for f in "$appdata/Karvello/karvello.conf" "$localappdata/Karvello/damaged/kept.vix.damaged" \
        "$programdata/Karvello/karvello.conf"; do
        [ -f "$f" ] || { why="missing: $f"; return 1; }
    done
    if [ -n "${company_name:-}" ]; then
        grep -q "$company_name" "$appdata/Karvello/CompanyInfo.cix" 2>/dev/null ||
            { why="the user's company file lost its change"; return 1; }
    fi
}

tool='C:\Program Files\Karvello\karvello-report.exe'
ex='C:\Program Files\Karvello\examples'
sample=("$ex\\sample-diagnosis.xml" --vehicle "$ex\\sample-vehicle.vix" --company "$ex\\CompanyInfo.cix")
linux_sample=("$root/examples/sample-diagnosis.xml" --vehicle "$root/examples/sample-vehicle.vix"
    --company "$root/examples/CompanyInfo.cix")
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$work}
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Karvello'
reg_value() {
    win reg query "$key" /v "$1" /reg:64 | sed -n "s/^ *$1 *REG_[A-Z_]* *//p"
}
pdf_pages() {
    pdfinfo "$1" 2>/dev/null | sed -n 's/^Pages: *//p'
}
# The words and their order (the spacing is the PDF reader's guess).
pdf_words() {
    pdftotext -raw "$1" - | tr -s ' \t\n' '\n\n\n'
}

# windows_named NAME: the visible windows whose title (as UTF-8: the plain X title of a
# Wine window has ? for what Latin-1 lacks) matches the extended regular expression NAME.
windows_named() {
    local id
    for id in $(xdotool search --onlyvisible --name . 2>/dev/null); do
        xdotool getwindowname "$id" 2>/dev/null | LC_ALL=C.UTF-8 grep -Eq "$1" && echo "$id"
    done
    return 0
}
# wait_window NAME [TRIES]: the first of them, checked every half second, 60 times
# unless TRIES.
wait_window() {
    local window=""
    for _ in $(seq "${2:-60}"); do
        window=$(windows_named "$1" | head -n 1)
        [ -n "$window" ] && break
        sleep 0.5
    done
    echo "$window"
}

# The first page of the installer as a Japanese Windows shows it (Wine takes its locale,
# and with it a Japanese dialog font, from LANG), left with the installer's own cancel.
installer_japanese() {
    local pid window
    mkdir -p "$keep"
    rm -f "$keep/installer.png"
    env LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8 "$wine" "$(winepath -w "$installer")" >/dev/null 2>&1 &
    pid=$!
    window=$(wait_window '^Karvello セットアップ' 120)
    if [ -z "$window" ]; then
        why="no window named 「Karvello セットアップ」 in 60 s"
        wineserver -k
        return 1
    fi
    sleep 1
    import -window root "$keep/installer.png"
    # Cancel (Escape), then yes (Enter) to 「セットアップを中止しますか？」, as a person
    # would; X events go to the window with the focus (there is no window manager).
    xdotool windowfocus --sync "$window" key Escape
    local ask=""
    for _ in $(seq 20); do
        ask=$(windows_named '^Karvello セットアップ' | grep -vx "$window" | head -n 1)
        [ -n "$ask" ] && break
        sleep 0.5
    done
    [ -n "$ask" ] && xdotool windowfocus --sync "$ask" key Return
    for _ in $(seq 20); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.5
    done
    if kill -0 "$pid" 2>/dev/null; then
        why="the installer did not end on cancel${ask:+ (it asked whether to stop)}"
        wineserver -k
        return 1
    fi
    wait "$pid" 2>/dev/null || true
    wineserver -w
    [ ! -e "$program" ] || { why="a cancelled installer left $program"; return 1; }
    detail="screenshot $(show_path "$keep/installer.png")"
}

install_silently() {
    win "$(winepath -w "$installer")" /S >/dev/null || { why="exit status $?: $(tail -n 5 "$work/wine.err")"; return 1; }
    wineserver -w
    [ -f "$program/Karvello.exe" ] || { why="no $(winepath -w "$program")\\Karvello.exe afterwards"; return 1; }
}

program_files() {
    local f missing=()
    for f in Karvello.exe karvello-report.exe uninstall.exe qt.conf Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll \
        Qt6PrintSupport.dll Qt6Sql.dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll libexpat-1.dll \
        libpng16.dll libzlib.dll sqlite3.dll libpq.dll platforms/qwindows.dll styles/qwindowsvistastyle.dll \
        imageformats/qjpeg.dll sqldrivers/qsqlite.dll sqldrivers/qsqlpsql.dll translations/qtbase_ja.qm \
        examples/sample-diagnosis.xml examples/sample-vehicle.vix examples/CompanyInfo.cix; do
        [ -f "$program/$f" ] || missing+=("$f")
    done
    [ ${#missing[@]} -eq 0 ] || { why="missing: ${missing[*]}"; return 1; }
    detail="$(find "$program" -type f | wc -l) files, $(du -sh "$program" | cut -f1)"
}

start_menu_entry() {
    [ -f "$startmenu/Karvello.lnk" ] || { why="no $startmenu/Karvello.lnk"; return 1; }
    strings -e l "$startmenu/Karvello.lnk" | grep -qi 'Program Files\\Karvello\\Karvello.exe' ||
        { why="Karvello.lnk does not point at C:\\Program Files\\Karvello\\Karvello.exe"; return 1; }
}

programs_entry() {
    local name said
    for name in DisplayName DisplayVersion Publisher DisplayIcon UninstallString QuietUninstallString \
        InstallLocation EstimatedSize NoModify NoRepair; do
        [ -n "$(reg_value "$name")" ] || { why="$key has no $name"; return 1; }
    done
    [ "$(reg_value DisplayVersion)" = "$version" ] ||
        { why="DisplayVersion $(reg_value DisplayVersion), the installer's is $version"; return 1; }
    [ "$(reg_value QuietUninstallString)" = '"C:\Program Files\Karvello\uninstall.exe" /S' ] ||
        { why="QuietUninstallString $(reg_value QuietUninstallString)"; return 1; }
    said=$(win "$tool" --version)
    [ "$said" = "karvello-report $version" ] || { why="karvello-report.exe --version says: $said"; return 1; }
    detail="$(reg_value DisplayName) $(reg_value DisplayVersion), $(($(reg_value EstimatedSize))) KB"
}

layout_fixed() {
    win "$tool" layout "${sample[@]}" --json --fixed-metrics >"$work/win-layout.json" ||
        { why="exit status $?: $(tail -n 5 "$work/wine.err")"; return 1; }
    QT_QPA_PLATFORM=offscreen "$linux_tool" layout "${linux_sample[@]}" --json --fixed-metrics >"$work/linux-layout.json"
    cmp -s "$work/win-layout.json" "$work/linux-layout.json" ||
        { why=$(diff "$work/linux-layout.json" "$work/win-layout.json" | head -n 20); return 1; }
    detail="$(wc -c <"$work/win-layout.json") bytes"
}

render_pages() {
    local pages
    pages=$(win "$tool" render "${sample[@]}" -o "$(winepath -w "$work/win.pdf")") ||
        { why="exit status $?: $(tail -n 5 "$work/wine.err")"; return 1; }
    QT_QPA_PLATFORM=offscreen "$linux_tool" render "${linux_sample[@]}" -o "$work/linux.pdf" >/dev/null
    # Page 1 as the installed program drew it, to look at.
    mkdir -p "$keep"
    rm -f "$keep/render-page-1.png"
    pdftoppm -png -r 100 -f 1 -l 1 -singlefile "$work/win.pdf" "$keep/render-page-1" 2>/dev/null || true
    [ "$pages" = "$(pdf_pages "$work/win.pdf")" ] && [ "$pages" = "$(pdf_pages "$work/linux.pdf")" ] ||
        { why="render said $pages; the PDF has $(pdf_pages "$work/win.pdf") page(s), on Linux $(pdf_pages "$work/linux.pdf")"; return 1; }
    detail="$pages page(s), page 1 in $(show_path "$keep/render-page-1.png")"
}

render_text() {
    local fonts
    [ -f "$work/win.pdf" ] || { why="no PDF was rendered"; return 1; }
    # Text without an embedded font is what a missing face gives: boxes.
    fonts=$(pdffonts "$work/win.pdf" 2>/dev/null | tail -n +3)
    [ -n "$fonts" ] || { why="the PDF has no font: its text shows as boxes"; return 1; }
    ! printf '%s\n' "$fonts" | awk '$(NF-4) != "yes"' | grep -q . ||
        { why="fonts not embedded in the PDF:
$(printf '%s\n' "$fonts" | awk '$(NF-4) != "yes"')"; return 1; }
    diff <(pdf_words "$work/linux.pdf") <(pdf_words "$work/win.pdf") >"$work/text.diff" ||
        { why="$(wc -l <"$work/text.diff") line(s) of difference (< Linux, > Windows):
$(head -n 12 "$work/text.diff")"; return 1; }
    detail="in $(printf '%s\n' "$fonts" | awk '{print $1}' | sort -u | paste -sd ' ')"
}

company_user() {
    local file=$appdata/Karvello/CompanyInfo.cix
    company_name="ワイン自動車 $$"
    win "$tool" set company --user "Name=$company_name" >/dev/null ||
        { why="exit status $?: $(tail -n 5 "$work/wine.err")"; return 1; }
    [ -f "$file" ] || { why="no $(winepath -w "$file")"; return 1; }
    win "$tool" dump company "$(winepath -w "$file")" >"$work/dump.json" ||
        { why="dump: exit status $?: $(tail -n 5 "$work/wine.err")"; return 1; }
    grep -q "\"Name\": \"$company_name\"" "$work/dump.json" || { why="dump: $(head -c 400 "$work/dump.json")"; return 1; }
}

# The sample printed by the installed karvello-report.exe through Wine's spooler: the job
# reaches the test CUPS's PDF queue with every page the installed program lays the report
# out on (its own render's count: the faces under Wine are its own too).
print_to_cups() {
    local before job out pages expected
    before=$(find "$OUT" -name '*.pdf' 2>/dev/null | wc -l)
    job=$(win "$tool" print "${sample[@]}" --printer "$PDF_QUEUE") ||
        { why="exit status $?: $(tail -n 5 "$work/wine.err")"; return 1; }
    for _ in $(seq 60); do
        [ "$(find "$OUT" -name '*.pdf' 2>/dev/null | wc -l)" -gt "$before" ] && break
        sleep 0.5
    done
    out=$(ls -t "$OUT"/*.pdf 2>/dev/null | head -n 1)
    [ -n "$out" ] && [ "$(find "$OUT" -name '*.pdf' | wc -l)" -gt "$before" ] ||
        { why="job $job: nothing reached the queue $PDF_QUEUE in 30 s"; return 1; }
    # cups-pdf leaves the file once it is whole.
    for _ in $(seq 20); do
        pages=$(pdf_pages "$out")
        [ -n "$pages" ] && break
        sleep 0.5
    done
    expected=$(pdf_pages "$work/win.pdf")
    [ -n "$expected" ] || { why="no render of the installed program to compare with"; return 1; }
    [ "$pages" = "$expected" ] ||
        { why="job $job: ${pages:-no} page(s) reached $PDF_QUEUE; the installed program renders $expected"; return 1; }
    detail="job $job reached $PDF_QUEUE, $pages page(s) as rendered"
}

main_window() {
    local window=""
    mkdir -p "$keep"
    rm -f "$keep/main-window.png"
    win "C:\\Program Files\\Karvello\\Karvello.exe" >/dev/null &
    gui_pid=$!
    window=$(wait_window '^Karvello$')
    [ -n "$window" ] || { why="no window named Karvello in 30 s"; return 1; }
    # Qt paints the dialog after the window is mapped.
    sleep 2
    import -window root "$keep/main-window.png"
    detail="screenshot $(show_path "$keep/main-window.png")"
}

# With Karvello.exe still open from the check before: the installer stops (status 3)
# before it changes anything.
install_while_running() {
    local rc=0
    [ -n "$gui_pid" ] || { why="Karvello.exe is not running"; return 1; }
    win "$(winepath -w "$installer")" /S >/dev/null || rc=$?
    kill "$gui_pid" 2>/dev/null || true
    wineserver -k
    wait "$gui_pid" 2>/dev/null || true
    gui_pid=""
    [ "$rc" = 3 ] || { why="the installer's exit status was $rc, not 3"; return 1; }
    program_files
}

# Over the installed copy, marked as an earlier version: the entry takes the new version.
upgrade_keeps_data() {
    seed_data
    win reg add "$key" /v DisplayVersion /t REG_SZ /d 0.9.0.0 /f /reg:64 >/dev/null
    install_silently || return 1
    program_files || return 1
    [ "$(reg_value DisplayVersion)" = "$version" ] ||
        { why="DisplayVersion stayed $(reg_value DisplayVersion)"; return 1; }
    data_kept
}

uninstall_silently() {
    win "C:\\Program Files\\Karvello\\uninstall.exe" /S >/dev/null || { why="exit status $?"; return 1; }
    # The uninstaller runs from a copy of itself in the temporary folder: wait for it.
    wineserver -w
    [ ! -e "$program" ] || { why="left in the program folder: $(ls -A "$program" | tr '\n' ' ')"; return 1; }
    [ ! -e "$startmenu/Karvello.lnk" ] || { why="the Start menu entry is left"; return 1; }
    ! win reg query "$key" /reg:64 >/dev/null 2>&1 || { why="the registry entry $key is left"; return 1; }
    data_kept
}

started=$(date +%s)
check "the installer's pages are in Japanese; cancel installs nothing" installer_japanese
check "silent install (/S) of $(basename "$installer")" install_silently
check "program files in C:\\Program Files\\Karvello" program_files
check "Start menu entry (all users): Karvello.lnk -> Karvello.exe" start_menu_entry
check "installed programs entry" programs_entry
check "layout --json --fixed-metrics of the sample identical to Linux" layout_fixed
check "render of the sample: the same page count as on Linux" render_pages
check "render of the sample: the PDF's text as on Linux, in embedded fonts" render_text
check "set company --user; dump company shows the change in %APPDATA%\\Karvello\\CompanyInfo.cix" company_user
check "print of the sample through Wine's spooler into the test CUPS" print_to_cups
check "Karvello.exe opens its main window" main_window
check "an install while Karvello.exe runs stops before it changes anything" install_while_running
check "install over an earlier version keeps the users' and the site's files" upgrade_keeps_data
check "silent uninstall: program folder, Start menu entry, registry entry gone; data folders kept" uninstall_silently
elapsed=$(($(date +%s) - started))
if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) failed ($elapsed s after the prefix was made)." >&2
    exit 1
fi
echo "All checks passed ($elapsed s after the prefix was made)."

#!/usr/bin/env bash
# Builds the Debian package (scripts/package.sh, in the build folder scripts/test.sh
# made), installs it as a workshop would, tries the installed programs and removes it
# again, leaving the machine's packages as they were:
#   - karvello-report renders the installed example;
#   - Karvello starts without a display and ends on SIGTERM, as at a session's end;
#   - on a virtual display, an ordinary user (nobody, with a home of its own here) opens
#     the company dialog with the keyboard, types a name, presses Enter and leaves with
#     the exit button, as a clerk would; the file must land in that user's
#     ~/.config/karvello, nothing beside the program in /usr/bin, and karvello-report
#     then prints that name without --company.
# Usage: scripts/package-check.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KARVELLO_BUILD_DIR:-$root/build}

bash "$root/scripts/package.sh"
export DEBIAN_FRONTEND=noninteractive
# The virtual display and the keyboard of the dialog check.
tools=()
for p in xvfb xauth xdotool poppler-utils; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || tools+=("$p")
done
if [ ${#tools[@]} -gt 0 ]; then
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${tools[@]}"
fi

work=$(mktemp -d /tmp/karvello-package.XXXXXX)
chmod 755 "$work"
dpkg-query -W -f='${Package}\n' | sort >"$work/packages-before"
fail() {
    echo "package-check: $*" >&2
    exit 1
}
cleanup() {
    local rc=$?
    if dpkg-query -W -f='${Status}' karvello 2>/dev/null | grep -q "install ok installed"; then
        apt-get purge -y -qq karvello >/dev/null
    fi
    # Whatever the package's installation pulled in goes with it.
    dpkg-query -W -f='${Package}\n' | sort >"$work/packages-after"
    mapfile -t pulled < <(comm -13 "$work/packages-before" "$work/packages-after")
    if [ ${#pulled[@]} -gt 0 ]; then
        apt-get purge -y -qq "${pulled[@]}" >/dev/null
    fi
    rm -rf "$work"
    exit "$rc"
}
trap cleanup EXIT

(cd "$build" && apt-get install -y -qq ./karvello_*_amd64.deb >/dev/null)
echo "package-check: installed $(dpkg-query -W -f='${Package} ${Version}' karvello)"
for f in /usr/bin/Karvello /usr/bin/karvello-report; do
    [ -x "$f" ] || fail "$f missing"
done
for f in /usr/share/applications/karvello.desktop /usr/share/icons/hicolor/scalable/apps/karvello.svg \
    /usr/share/icons/hicolor/48x48/apps/karvello.png /usr/share/metainfo/org.karvello.Karvello.metainfo.xml \
    /usr/share/man/man1/karvello-report.1.gz /usr/share/karvello/examples/sample-diagnosis.xml; do
    [ -f "$f" ] || fail "$f missing"
done
appstreamcli validate --no-net /usr/share/metainfo/org.karvello.Karvello.metainfo.xml >/dev/null
/usr/bin/karvello-report --version
/usr/bin/Karvello --version

# The rest runs as an ordinary user with a home of its own, as a clerk would; nothing
# lands in root's home.
home="$work/home"
mkdir -p "$home" "$work/runtime"
chmod 700 "$work/runtime"
chown nobody:nogroup "$home" "$work/runtime"
as_user() {
    runuser -u nobody -- env -i PATH=/usr/bin:/bin HOME="$home" XDG_RUNTIME_DIR="$work/runtime" LANG=C.UTF-8 "$@"
}

examples=/usr/share/karvello/examples
pages=$(as_user /usr/bin/karvello-report render "$examples/sample-diagnosis.xml" --vehicle "$examples/sample-vehicle.vix" \
    --company "$examples/CompanyInfo.cix" -o "$home/sample.pdf")
[ "$pages" -ge 1 ] || fail "render printed '$pages' pages"
pdftotext "$home/sample.pdf" "$work/sample.txt"
grep -q "さくらモータース" "$work/sample.txt" || fail "the rendered example lacks its company block"
echo "package-check: the installed example renders to $pages page(s)"

# Started without a display, the program must still be running after a while (no crash,
# no missing library or plugin) and end by the signal it was sent, nothing else.
# setpriv changes user by exec, without a process of its own in between, so the pid
# below is the program's and the signal reaches the program itself.
setpriv --reuid=nobody --regid=nogroup --clear-groups --inh-caps=-all \
    env -i PATH=/usr/bin:/bin HOME="$home" XDG_RUNTIME_DIR="$work/runtime" LANG=C.UTF-8 \
    QT_QPA_PLATFORM=offscreen /usr/bin/Karvello &
pid=$!
for _ in $(seq 1 30); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$pid" 2>/dev/null || fail "Karvello ended by itself at start"
kill -TERM "$pid"
rc=0
wait "$pid" || rc=$?
[ "$rc" -eq 143 ] || fail "Karvello ended with status $rc, not by SIGTERM (143)"
echo "package-check: Karvello started offscreen and ended on SIGTERM"

# The company dialog as a clerk uses it, on a virtual display. Focus starts in the first
# field; Shift+Tab goes round to the last button of the tab order, the company button.
cat >"$work/drive.sh" <<'DRIVE'
set -euo pipefail
/usr/bin/Karvello &
pid=$!
main=$(timeout 30 xdotool search --sync --onlyvisible --pid "$pid" --name '^Karvello$' | head -n 1)
xdotool windowfocus --sync "$main"
sleep 0.5
xdotool key --delay 200 shift+Tab space
for _ in $(seq 1 100); do
    dlg=$(xdotool search --onlyvisible --pid "$pid" --name . 2>/dev/null | grep -vx "$main" | head -n 1 || true)
    [ -n "$dlg" ] && break
    sleep 0.1
done
[ -n "$dlg" ] || { echo "the company dialog did not open" >&2; kill "$pid"; exit 1; }
xdotool windowfocus --sync "$dlg"
sleep 0.5
xdotool type --delay 50 "Package Check Garage"
xdotool key Return
for _ in $(seq 1 100); do
    [ -f "$HOME/.config/karvello/CompanyInfo.cix" ] && break
    sleep 0.1
done
# Back in the main window, focus is on the company button again: three steps back (past
# プレビュー... and 印刷...) to the exit button.
xdotool windowfocus --sync "$main"
sleep 0.5
xdotool key --delay 200 shift+Tab shift+Tab shift+Tab space
for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
    echo "Karvello did not end on its exit button" >&2
    kill "$pid"
    exit 1
fi
wait "$pid"
DRIVE
as_user xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" bash "$work/drive.sh" ||
    fail "driving the company dialog failed"
saved="$home/.config/karvello/CompanyInfo.cix"
[ -f "$saved" ] || fail "the company dialog's save is not in the user's config folder"
grep -q "<Name>Package Check Garage</Name>" "$saved" || fail "unexpected content in $saved"
[ ! -e /usr/bin/CompanyInfo.cix ] || fail "a company file appeared in /usr/bin"
as_user /usr/bin/karvello-report render "$examples/sample-diagnosis.xml" -o "$home/own.pdf" >/dev/null
pdftotext "$home/own.pdf" "$work/own.txt"
grep -q "Package Check Garage" "$work/own.txt" || fail "karvello-report did not take the user's own company file"
echo "package-check: the company dialog saved to ~/.config/karvello; karvello-report reads it"

apt-get purge -y -qq karvello >/dev/null
[ ! -e /usr/bin/Karvello ] || fail "Karvello still installed after purge"
echo "package-check: removed again"

#!/usr/bin/env bash
# Builds the Debian package (scripts/package.sh), installs it as a workshop would, tries
# the installed programs and removes it again, leaving the machine's packages as they
# were:
#   - karvello-report renders the installed example;
#   - Karvello starts without a display and ends normally on SIGTERM, as at a session's end;
#   - on a virtual display, an ordinary user (karvello-check, made here when missing,
#     with a home of its own below the work folder) opens the company dialog with the
#     keyboard, types a name, presses Enter and leaves with the exit button, as a clerk
#     would; the file must land in that user's ~/.config/karvello, and karvello-report
#     then prints that name without --company;
#   - root sets the site-wide default (set company --site, /etc/xdg/karvello); a user
#     without a file of their own gets its name on the page, and their own name once
#     they set their own file (set company --user);
#   - root's company dialog saves root's own file, not beside the program;
#   - nothing new is in /usr/bin afterwards, and a purge leaves the administrator's site
#     default in place.
# An administrator's own site default is put aside for the check and back afterwards, and
# so is a karvello package installed before it ran (another build, a release): its package
# is made again from what is installed (dpkg-repack) and installed again at the end; should
# that fail, the script says where the made package is.
# apt's and dpkg's output goes to build/apt.log.
# Usage: scripts/package-check.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KARVELLO_BUILD_DIR:-$root/build}
source "$root/scripts/steps.sh"

# A karvello that dpkg knows but that is not simply installed (removed with its conffiles
# kept, half installed) cannot be made into a package again, and the check's purge would
# take what is left of it: the check does not run then.
case $(dpkg-query -W -f='${Status}' karvello 2>/dev/null || true) in
"" | *" not-installed" | "install ok installed") ;;
*)
    echo "package-check: karvello is known to dpkg as '$(dpkg-query -W -f='${Status}' karvello)';" \
        "install or purge it first, so that the check can put back what it finds" >&2
    exit 1
    ;;
esac

bash "$root/scripts/package.sh"
# The virtual display and the keyboard of the dialog check.
apt_install "the tools of the checks" "about a minute" xvfb xauth xdotool poppler-utils
export DEBIAN_FRONTEND=noninteractive
apt_log=$build/apt.log

# The karvello found installed, as it is installed: its files, conffiles and scripts.
previous_dir=$build/package-check-previous
previous=""
if dpkg-query -W -f='${Status}' karvello 2>/dev/null | grep -q "install ok installed"; then
    apt_install "the tool that keeps the installed karvello" "a few seconds" dpkg-repack
    previous_version=$(dpkg-query -W -f='${Version}' karvello)
    rm -rf "$previous_dir"
    mkdir -p "$previous_dir"
    step "Keeping the installed karvello $previous_version to put it back afterwards"
    (cd "$previous_dir" && run_logged "$apt_log" dpkg-repack karvello)
    previous=$(ls "$previous_dir"/karvello_*.deb)
fi

work=$(mktemp -d /tmp/karvello-package.XXXXXX)
chmod 755 "$work"
dpkg-query -W -f='${Package}\n' | sort >"$work/packages-before"
site=/etc/xdg/karvello/CompanyInfo.cix
[ ! -e "$site" ] || cp -a "$site" "$work/site-default.saved"
clerk=karvello-check
made_clerk=0
fail() {
    echo "package-check: $*" >&2
    exit 1
}
cleanup() {
    local rc=$?
    if dpkg-query -W -f='${Status}' karvello 2>/dev/null | grep -q "install ok installed"; then
        apt-get purge -y karvello >>"$apt_log" 2>&1
    fi
    # Whatever the package's installation pulled in goes with it.
    dpkg-query -W -f='${Package}\n' | sort >"$work/packages-after"
    mapfile -t pulled < <(comm -13 "$work/packages-before" "$work/packages-after")
    if [ ${#pulled[@]} -gt 0 ]; then
        apt-get purge -y "${pulled[@]}" >>"$apt_log" 2>&1
    fi
    if [ -n "$previous" ]; then
        # What it depends on was there before and stayed.
        if apt-get install -y --no-install-recommends "$previous" >>"$apt_log" 2>&1 &&
            [ "$(dpkg-query -W -f='${Version}' karvello 2>/dev/null)" = "$previous_version" ]; then
            echo "package-check: the karvello installed before ($previous_version) is installed again"
            rm -rf "$previous_dir"
        else
            echo "package-check: could not install the karvello found before again; its package: $previous" >&2
            [ "$rc" -ne 0 ] || rc=1
        fi
    fi
    if [ -e "$work/site-default.saved" ]; then
        cp -a "$work/site-default.saved" "$site"
    else
        rm -f "$site"
        rmdir /etc/xdg/karvello 2>/dev/null || true
    fi
    [ "$made_clerk" -eq 0 ] || userdel "$clerk" 2>/dev/null || true
    rm -rf "$work"
    exit "$rc"
}
trap cleanup EXIT
rm -f "$site"

deb=$(ls "$build"/karvello_*_amd64.deb)
step "Installing $(show_path "$deb") with what it depends on (details in $(show_path "$apt_log"))"
run_logged "$apt_log" apt-get install -y --allow-downgrades "$deb"
echo "package-check: installed $(dpkg-query -W -f='${Package} ${Version}' karvello)"
ls -A /usr/bin >"$work/usr-bin-installed"
for f in /usr/bin/Karvello /usr/bin/karvello-report; do
    [ -x "$f" ] || fail "$f missing"
done
examples=/usr/share/karvello/examples
for f in /usr/share/applications/karvello.desktop /usr/share/icons/hicolor/scalable/apps/karvello.svg \
    /usr/share/icons/hicolor/48x48/apps/karvello.png /usr/share/metainfo/org.karvello.Karvello.metainfo.xml \
    /usr/share/man/man1/karvello-report.1.gz "$examples/sample-diagnosis.xml" \
    "$examples/compare-before.xml" "$examples/compare-after.xml"; do
    [ -f "$f" ] || fail "$f missing"
done
appstreamcli validate --no-net /usr/share/metainfo/org.karvello.Karvello.metainfo.xml >/dev/null
# One version everywhere: the package's, both programs' (without a display), the
# changelog's and the metainfo's.
version=$(dpkg-query -W -f='${Version}' karvello)
no_display=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)
[ "$("${no_display[@]}" /usr/bin/karvello-report --version)" = "karvello-report $version" ] ||
    fail "karvello-report --version is not the package's $version"
[ "$("${no_display[@]}" /usr/bin/Karvello --version)" = "Karvello $version" ] ||
    fail "Karvello --version is not the package's $version"
"${no_display[@]}" /usr/bin/Karvello --help >/dev/null || fail "Karvello --help failed without a display"
changelog_entry=$(zcat /usr/share/doc/karvello/changelog.gz | sed -n 1p)
[[ $changelog_entry == "karvello ($version) "* ]] || fail "the changelog's last entry is not $version: $changelog_entry"
grep -qF "<release version=\"$version\"" /usr/share/metainfo/org.karvello.Karvello.metainfo.xml ||
    fail "the metainfo's release is not $version"
echo "package-check: version $version in the package, both programs, the changelog and the metainfo"

step "Trying the installed programs"
# The rest runs as an ordinary user with a home of its own, as a clerk would; nothing
# lands in root's home.
if ! id -u "$clerk" >/dev/null 2>&1; then
    useradd --user-group --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$clerk"
    made_clerk=1
fi
group=$(id -gn "$clerk")
home="$work/home"
mkdir -p "$home" "$work/runtime"
chmod 700 "$work/runtime"
chown "$clerk:$group" "$home" "$work/runtime"
as_user() {
    runuser -u "$clerk" -- env -i PATH=/usr/bin:/bin HOME="$home" XDG_RUNTIME_DIR="$work/runtime" LANG=C.UTF-8 "$@"
}

pages=$(as_user /usr/bin/karvello-report render "$examples/sample-diagnosis.xml" --vehicle "$examples/sample-vehicle.vix" \
    --company "$examples/CompanyInfo.cix" -o "$home/sample.pdf")
[ "$pages" -ge 1 ] || fail "render printed '$pages' pages"
pdftotext "$home/sample.pdf" "$work/sample.txt"
grep -q "さくらモータース" "$work/sample.txt" || fail "the rendered example lacks its company block"
echo "package-check: the installed example renders to $pages page(s)"

# Started without a display, the program must still be running after a while (no crash,
# no missing library or plugin) and end on the signal it was sent as on its exit button:
# normally, with status 0, so that what it keeps for the run is removed.
# setpriv changes user by exec, without a process of its own in between, so the pid
# below is the program's and the signal reaches the program itself.
setpriv --reuid="$clerk" --regid="$group" --clear-groups --inh-caps=-all \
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
[ "$rc" -eq 0 ] || fail "Karvello ended on SIGTERM with status $rc, not normally (0)"
echo "package-check: Karvello started offscreen and ended normally on SIGTERM"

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
# Back in the main window, focus is on the company button again: four steps back (past
# 履歴..., プレビュー... and 印刷...) to the exit button.
xdotool windowfocus --sync "$main"
sleep 0.5
xdotool key --delay 200 shift+Tab shift+Tab shift+Tab shift+Tab space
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

# The site-wide default, set by root as an administrator would: a user without a file
# of their own gets it, and their own once they set it.
step "Trying the site-wide default and the users' own files"
env -i PATH=/usr/bin:/bin HOME="$work/root-home" LANG=C.UTF-8 \
    /usr/bin/karvello-report set company --site Name="サイト既定モータース" Tel=03-0000-0000 ||
    fail "set company --site failed"
[ -f "$site" ] || fail "set company --site did not make $site"
[ "$(stat -c %a "$site")" = 644 ] && [ "$(stat -c %a "$(dirname "$site")")" = 755 ] ||
    fail "the site default is not readable by everyone: $(stat -c '%a %n' "$site" "$(dirname "$site")")"
cp -a "$site" "$work/site-default.made"
home="$work/home2"
mkdir -p "$home"
chown "$clerk:$group" "$home"
as_user /usr/bin/karvello-report render "$examples/sample-diagnosis.xml" -o "$home/site.pdf" >/dev/null
pdftotext "$home/site.pdf" "$work/site.txt"
grep -q "サイト既定モータース" "$work/site.txt" || fail "a user without a file of their own did not get the site default"
as_user /usr/bin/karvello-report set company --user Name="自分の工場" || fail "set company --user failed"
[ "$(stat -c %a "$home/.config/karvello")" = 700 ] || fail "the user's own folder is not private"
as_user /usr/bin/karvello-report render "$examples/sample-diagnosis.xml" -o "$home/own.pdf" >/dev/null
pdftotext "$home/own.pdf" "$work/own2.txt"
grep -q "自分の工場" "$work/own2.txt" || fail "set company --user did not reach the user's report"
! grep -q "サイト既定モータース" "$work/own2.txt" || fail "the site default stood over the user's own file"
echo "package-check: the site default reaches a user without a file; set company --user gives their own"

# Root at the installed program's company dialog: root could write /usr/bin, and still
# its own file is saved.
mkdir -p "$work/root-home" "$work/root-runtime"
chmod 700 "$work/root-runtime"
env -i PATH=/usr/bin:/bin HOME="$work/root-home" XDG_RUNTIME_DIR="$work/root-runtime" LANG=C.UTF-8 \
    xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" bash "$work/drive.sh" ||
    fail "driving the company dialog as root failed"
grep -q "Package Check Garage" "$work/root-home/.config/karvello/CompanyInfo.cix" ||
    fail "root's company dialog did not save root's own file"
cmp -s "$site" "$work/site-default.made" || fail "root's company dialog changed the site default"
echo "package-check: root's company dialog saved root's own file"

ls -A /usr/bin | diff "$work/usr-bin-installed" - >&2 || fail "something new appeared in /usr/bin (above)"
echo "package-check: nothing new in /usr/bin"

step "Removing the package (details in $(show_path "$apt_log"))"
run_logged "$apt_log" apt-get purge -y karvello
[ ! -e /usr/bin/Karvello ] || fail "Karvello still installed after purge"
cmp -s "$site" "$work/site-default.made" || fail "the purge did not leave the administrator's site default in place"
echo "package-check: removed again; the site default $site stays for its administrator"
echo "Package checked: $(show_path "$deb") installs, works and purges cleanly"

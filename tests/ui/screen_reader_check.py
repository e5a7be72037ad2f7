#!/usr/bin/python3
"""Starts Karvello on the desktop accessibility bus and lists what a screen reader hears
in the main dialog, the company dialog, a message box and the preview, as Orca would walk
them. Fails when a field has no name, a button is heard as "..." or not at all, or the
message box's text is not heard.

Usage: screen_reader_check.py PROGRAM DIAGNOSIS_XML
The accessibility bus and a display must be up (see screen-reader-check.sh).
"""
import os
import subprocess
import sys
import time

import pyatspi

TEXT_ROLES = {pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY, pyatspi.ROLE_PASSWORD_TEXT, pyatspi.ROLE_SPIN_BUTTON}
WAIT_SECONDS = 30


def wait_for(what, fn, proc=None):
    deadline = time.monotonic() + WAIT_SECONDS
    while time.monotonic() < deadline:
        if proc is not None and proc.poll() is not None:
            raise SystemExit(f"screen-reader check: the program ended with {proc.returncode} while waiting for {what}")
        found = fn()
        if found is not None:
            return found
        time.sleep(0.2)
    raise SystemExit(f"screen-reader check: {what} did not appear within {WAIT_SECONDS} s")


def application(pid):
    for app in pyatspi.Registry.getDesktop(0):
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:
            pass
    return None


def window(app, title=None, role=None):
    for i in range(app.childCount):
        win = app.getChildAtIndex(i)
        if win is not None and (title is None or win.name == title) and (role is None or win.getRole() == role):
            return win
    return None


def walk(acc):
    for i in range(acc.childCount):
        child = acc.getChildAtIndex(i)
        if child is None:
            continue
        yield child
        yield from walk(child)


def labelled_by(acc):
    for relation in acc.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY and relation.getNTargets() > 0:
            return relation.getTarget(0).name or ""
    return ""


def check_window(win):
    """Prints every control of the window with its role and name; returns the faults."""
    faults = []
    print(f'window "{win.name}" ({win.getRoleName()})')
    for acc in walk(win):
        role = acc.getRole()
        name = acc.name or ""
        description = acc.description or ""
        label = labelled_by(acc)
        line = f"  {acc.getRoleName():<12} {name!r}"
        if label and label != name:
            line += f" labelled {label!r}"
        if description:
            line += f"  - {description}"
        print(line)
        if role in TEXT_ROLES and not name.strip():
            faults.append(f'{win.name}: a text field has no name')
        # A combo box's name is its entry; what it is for comes from its label.
        if role == pyatspi.ROLE_COMBO_BOX and not label.strip():
            faults.append(f'{win.name}: a combo box has no label')
        if role == pyatspi.ROLE_PUSH_BUTTON and name.strip() in ("", "..."):
            faults.append(f'{win.name}: a button is heard as {name!r}')
    return faults


def press(win, name):
    for acc in walk(win):
        if acc.getRole() == pyatspi.ROLE_PUSH_BUTTON and acc.name == name:
            action = acc.queryAction()
            for i in range(action.nActions):
                if action.getName(i) in ("press", "Press", "click"):
                    action.doAction(i)
                    return
            action.doAction(0)
            return
    raise SystemExit(f'screen-reader check: no button "{name}" in "{win.name}"')


def main():
    program, diagnosis = sys.argv[1], sys.argv[2]
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1", QT_QPA_PLATFORM="xcb")
    proc = subprocess.Popen([program], env=env)
    faults = []
    try:
        app = wait_for("Karvello on the accessibility bus", lambda: application(proc.pid), proc)
        main_win = wait_for('the window "Karvello"', lambda: window(app, "Karvello"))
        faults += check_window(main_win)
        # Windows are opened the way a screen-reader user does: by the button's own action.
        press(main_win, "自社情報...")
        company = wait_for('the window "自社情報"', lambda: window(app, "自社情報"))
        faults += check_window(company)
        press(company, "キャンセル")
        wait_for('the company dialog to close', lambda: None if window(app, "自社情報") else True)
        # Printing without a diagnosis file: the message box must be read out.
        press(main_win, "印刷...")
        alert = wait_for("the message box", lambda: window(app, role=pyatspi.ROLE_ALERT), proc)
        faults += check_window(alert)
        message = "診断ファイルを指定してください。"
        if not any(message in (acc.name or "") for acc in [alert, *walk(alert)]):
            faults.append(f'the message box does not read out "{message}"')
        press(alert, "OK")
        wait_for("the message box to close", lambda: None if window(app, role=pyatspi.ROLE_ALERT) else True)
        # The diagnosis file typed through the field's own text interface, then the preview.
        field = next((acc for acc in walk(main_win) if acc.getRole() in TEXT_ROLES and acc.name == "診断ファイル"),
                     None)
        if field is None:
            faults.append('Karvello: no text field is heard as "診断ファイル"; the preview was not tried')
        else:
            field.queryEditableText().setTextContents(diagnosis)
            press(main_win, "プレビュー...")
            preview = wait_for('the window "印刷プレビュー"', lambda: window(app, "印刷プレビュー"), proc)
            faults += check_window(preview)
            press(preview, "閉じる")
            wait_for("the preview to close", lambda: None if window(app, "印刷プレビュー") else True)
        press(main_win, "終了")
        proc.wait(timeout=WAIT_SECONDS)
    finally:
        if proc.poll() is None:
            proc.terminate()
            proc.wait(timeout=10)
    for fault in faults:
        print(f"FAULT: {fault}")
    print("screen-reader check: " + ("failed" if faults else "every field named, no button heard as \"...\""))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())

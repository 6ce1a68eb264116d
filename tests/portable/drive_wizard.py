"""Drives the running wizard through an FTP update on a real X display.

    /usr/bin/python3 tests/portable/drive_wizard.py PRINTER_NAME VERSION ADDRESS

Reads the window through the accessibility bus (AT-SPI), which also shows
that the program's D-Bus and accessibility bridge work, and works it with real
key strokes from the X server (xdotool): each control is focused through
AT-SPI and then pressed with the space bar or typed into, so nothing depends
on the tab order or on screen positions. Returns once Execute is pressed.
"""

import subprocess
import sys
import time

import pyatspi

CAPTION = "コルバネ"
NEXT = "次へ"
EXECUTE = "実行"
AGREE = "同意します"
LIMIT_S = 60  # generous: the machine may be busy; a healthy run takes a second

BUTTON = (pyatspi.ROLE_PUSH_BUTTON,)
OPTION = (pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_CHECK_BOX)  # as the bridge reports them
LABEL = (pyatspi.ROLE_LABEL,)
EDIT = (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY)


def step(text):
    print(f"drive: {text}", flush=True)


def wait_for(what, probe):
    deadline = time.monotonic() + LIMIT_S
    while time.monotonic() < deadline:
        try:
            found = probe()
        except Exception:  # the tree changes under us while pages switch
            found = None
        if found:
            return found
        time.sleep(0.05)
    print(f"FAIL: no {what} after {LIMIT_S} s")
    sys.exit(1)


def has(acc, state):
    return acc.getState().contains(state)


def wizard():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is None:
            continue
        for window in app:
            if window is not None and window.name == CAPTION:
                return window
    return None


def showing(root, roles, name=None, contains=None):
    def match(acc):
        if acc is None or acc.getRole() not in roles or not has(acc, pyatspi.STATE_SHOWING):
            return False
        if name is not None and acc.name != name:
            return False
        return contains is None or contains in acc.name

    return pyatspi.findDescendant(root, match)


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=True)


def focus(acc):
    acc.queryComponent().grabFocus()
    wait_for(f"focus on {acc.name!r}", lambda: has(acc, pyatspi.STATE_FOCUSED))


def press(root, name, roles=BUTTON):
    def enabled():
        control = showing(root, roles, name=name)
        return control if control is not None and has(control, pyatspi.STATE_SENSITIVE) else None

    control = wait_for(f"enabled {name!r}", enabled)
    focus(control)
    xdotool("key", "space")
    step(f"pressed {name}")
    return control


def main():
    printer, version, address = sys.argv[1:4]
    window = wait_for("wizard window on the accessibility bus", wizard)
    wait_for(f"label with {printer!r}", lambda: showing(window, LABEL, contains=printer))
    wait_for(f"label with {version!r}", lambda: showing(window, LABEL, contains=version))
    step(f"page 1 shows {printer} {version}")

    # Key strokes go to the window that has the X input focus.
    wid = subprocess.run(["xdotool", "search", "--name", CAPTION], check=True,
                         capture_output=True, text=True).stdout.split()[0]
    xdotool("windowfocus", "--sync", wid)

    press(window, NEXT)
    agree = press(window, AGREE, roles=OPTION)
    wait_for("the agree option checked", lambda: has(agree, pyatspi.STATE_CHECKED))
    press(window, NEXT)

    edit = wait_for("address field", lambda: showing(window, EDIT))
    focus(edit)
    xdotool("type", "--delay", "30", address)
    step(f"typed {address}")
    press(window, NEXT)
    press(window, EXECUTE)


if __name__ == "__main__":
    main()

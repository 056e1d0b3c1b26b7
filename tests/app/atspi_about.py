#!/usr/bin/python3
"""Reads a window of the program on the accessibility bus, as a screen reader would.

Usage: atspi_about.py WINDOW_NAME [TIMEOUT_SECONDS]
    Waits for a window (or pop-up menu) of that accessible name and prints it as JSON:
    {"showing": bool, "active": bool, "nodes": [{"role", "name", "description", "text", "x", "y", "w",
    "h"}]},
    "text" being what the node's text interface holds and x, y, w, h its place on the screen.
    Exits 2 when no such window appears before the deadline.
Usage: atspi_about.py --gone WINDOW_NAME [TIMEOUT_SECONDS]
    Waits until no window of that name is showing; exits 4 when one still is at the deadline.
Usage: atspi_about.py --right-click X Y [TIMEOUT_SECONDS]
    Right-clicks at X, Y (xdotool) and prints the pop-up menu that shows as a window above (its
    items as nodes); a pop-up is no child of its application on the bus, so it is caught by its
    "showing" event. Exits 2 when no menu shows before the deadline.
"""
import json
import subprocess
import sys
import time

import pyatspi
from atspi_common import descendants, showing, windows
from gi.repository import GLib


def find_window(name):
    return next((w for w in windows() if w.name == name and showing(w)), None)


def describe(node):
    try:
        text = node.queryText().getText(0, -1)
    except NotImplementedError:
        text = ""
    try:
        x, y, w, h = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    except NotImplementedError:
        x = y = w = h = 0
    return {"role": node.getRoleName(), "name": node.name, "description": node.description, "text": text,
            "x": x, "y": y, "w": w, "h": h}


def right_click_menu(x, y, timeout):
    found = []

    def on_showing(event):
        role = event.source.getRole()
        if event.detail1 == 1 and role in (pyatspi.ROLE_MENU, pyatspi.ROLE_POPUP_MENU) and not found:
            found.append(event.source)
            pyatspi.Registry.stop()

    def click():
        subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "3"], check=True)
        return False

    pyatspi.Registry.registerEventListener(on_showing, "object:state-changed:showing")
    # The listener is in place before the click.
    GLib.timeout_add(200, click)
    GLib.timeout_add(int(timeout * 1000), lambda: pyatspi.Registry.stop() or False)
    pyatspi.Registry.start()
    if not found:
        print(json.dumps({"error": "no menu showed"}))
        return 2
    menu = found[0]
    print(json.dumps({"showing": True, "active": False,
                      "nodes": [describe(menu)] + [describe(n) for n in descendants(menu)]}), flush=True)
    return 0


def main():
    args = sys.argv[1:]
    if args[0] == "--right-click":
        return right_click_menu(int(args[1]), int(args[2]), float(args[3]) if len(args) > 3 else 8.0)
    gone = args[0] == "--gone"
    if gone:
        args = args[1:]
    name = args[0]
    deadline = time.monotonic() + (float(args[1]) if len(args) > 1 else 8.0)
    if gone:
        while find_window(name) is not None:
            if time.monotonic() > deadline:
                return 4
            time.sleep(0.05)
        return 0
    window = find_window(name)
    while window is None:
        if time.monotonic() > deadline:
            print(json.dumps({"error": "no window named " + name}))
            return 2
        time.sleep(0.05)
        window = find_window(name)
    # On the bus before it is in front: wait for the front, as a person would (reported as it is
    # once the deadline has passed). A pop-up menu is never active itself.
    states = window.getState()
    while window.getRole() not in (pyatspi.ROLE_MENU, pyatspi.ROLE_POPUP_MENU) and not states.contains(pyatspi.STATE_ACTIVE) \
            and time.monotonic() < deadline:
        time.sleep(0.05)
        states = window.getState()
    report = {
        "showing": states.contains(pyatspi.STATE_SHOWING),
        "active": states.contains(pyatspi.STATE_ACTIVE),
        "nodes": [describe(window)] + [describe(n) for n in descendants(window)],
    }
    print(json.dumps(report), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())

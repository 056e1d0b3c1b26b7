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
from atspi_common import descendants, node_after, showing_windows, text_of, wait_for

MENU_ROLES = (pyatspi.ROLE_MENU, pyatspi.ROLE_POPUP_MENU)


def find_window(name):
    return next(iter(showing_windows(name)), None)


def describe(node):
    try:
        x, y, w, h = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    except NotImplementedError:
        x = y = w = h = 0
    return {"role": node.getRoleName(), "name": node.name, "description": node.description, "text": text_of(node),
            "x": x, "y": y, "w": w, "h": h}


def right_click_menu(x, y, timeout):
    # The listener is in place before the click.
    menu = node_after(lambda: subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "3"], check=True),
                      "object:state-changed:showing", lambda node: node.getRole() in MENU_ROLES, timeout, delay=0.2)
    if menu is None:
        print(json.dumps({"error": "no menu showed"}))
        return 2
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
        return 0 if wait_for(lambda: find_window(name) is None, deadline) else 4
    window = wait_for(lambda: find_window(name), deadline)
    if window is None:
        print(json.dumps({"error": "no window named " + name}))
        return 2
    # On the bus before it is in front: wait for the front, as a person would (reported as it is
    # once the deadline has passed). A pop-up menu is never active itself.
    wait_for(lambda: window.getRole() in MENU_ROLES or window.getState().contains(pyatspi.STATE_ACTIVE), deadline)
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

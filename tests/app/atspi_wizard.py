#!/usr/bin/python3
"""Reads and drives the program's wizard pages (and the windows they open) on the accessibility
bus, as a screen reader would.

Usage: atspi_wizard.py [--window TITLE] [--timeout SECONDS] ACTION [NAME]
  dump         prints the window's nodes as JSON {"nodes": [{role, name, text, showing, x, y, w, h}]}
  press NAME   presses the button NAME (its default action)
  where NAME   prints the centre of the node NAME on screen as JSON {"x": .., "y": ..}
  gone         waits until no showing window has the title
The window is the showing one with the title (default "Backdrift Configuration": of all the pages
only the current one shows); "*" takes any showing window that holds the node (a pop-up menu). Exits 2 when it does not show before the deadline, 3 when it has no
node of that name.
"""
import json
import sys
import time

import pyatspi


def showing_windows(title):
    desktop = pyatspi.Registry.getDesktop(0)
    found = []
    for app in desktop:
        try:
            for window in app or []:
                if window is not None and (title == "*" or window.name == title) and \
                        window.getState().contains(pyatspi.STATE_SHOWING):
                    found.append(window)
        except Exception:  # an application that has just ended
            continue
    return found


def descendants(node):
    for child in node:
        if child is None:
            continue
        yield child
        yield from descendants(child)


def text_of(node):
    try:
        return node.queryText().getText(0, -1)
    except NotImplementedError:
        return ""


def describe(node):
    extents = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return {"role": node.getRoleName(), "name": node.name, "text": text_of(node),
            "showing": node.getState().contains(pyatspi.STATE_SHOWING),
            "x": extents.x, "y": extents.y, "w": extents.width, "h": extents.height}


def find(window, name):
    for node in descendants(window):
        if node.name == name and node.getState().contains(pyatspi.STATE_SHOWING):
            return node
    return None


def main():
    args = sys.argv[1:]
    title, timeout = "Backdrift Configuration", 10.0
    while args and args[0].startswith("--"):
        if args[0] == "--window":
            title = args[1]
        elif args[0] == "--timeout":
            timeout = float(args[1])
        args = args[2:]
    action = args[0]
    name = args[1] if len(args) > 1 else None
    deadline = time.monotonic() + timeout
    if action == "gone":
        while showing_windows(title):
            if time.monotonic() > deadline:
                return 2
            time.sleep(0.05)
        return 0
    while True:
        windows = showing_windows(title)
        node = None
        if windows and name is not None:
            for candidate in windows:
                node = find(candidate, name)
                if node is not None:
                    windows = [candidate]
                    break
        if windows and (name is None or node is not None):
            break
        if time.monotonic() > deadline:
            print(json.dumps({"error": "no window " + title if not windows else "no node " + name}))
            return 2 if not windows else 3
        time.sleep(0.05)
    window = windows[0]
    if action == "dump":
        print(json.dumps({"nodes": [describe(window)] + [describe(n) for n in descendants(window)]}))
    elif action == "press":
        node.queryAction().doAction(0)
    elif action == "where":
        extents = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        print(json.dumps({"x": extents.x + extents.width // 2, "y": extents.y + extents.height // 2}))
    else:
        return 4
    return 0


if __name__ == "__main__":
    sys.exit(main())

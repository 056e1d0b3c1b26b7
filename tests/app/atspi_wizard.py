#!/usr/bin/python3
"""Reads and drives the program's wizard pages (and the windows they open) on the accessibility
bus, as a screen reader would.

Usage: atspi_wizard.py [--window TITLE] [--timeout SECONDS] ACTION [NAME]
  dump         prints the window's nodes as JSON {"nodes": [{role, name, text, showing, x, y, w, h}]}
  press NAME   presses the button NAME (its default action)
  where NAME   prints the centre of the node NAME on screen as JSON {"x": .., "y": ..}; NAME
               "role:ROLE" takes the first node of that role (a drop-down list is named by its
               current entry)
  gone         waits until no showing window has the title
  menu ITEM    in the open pop-up menu: presses Down until ITEM has the focus, then Return
The window is the showing one with the title (default "Backdrift Configuration": of all the pages
only the current one shows); "*" takes any showing window that holds the node (a pop-up menu). Exits 2 when it does not show before the deadline, 3 when it has no
node of that name.
"""
import json
import subprocess
import sys
import time

import pyatspi
from atspi_common import descendants, showing, windows
from gi.repository import GLib


def showing_windows(title):
    return [w for w in windows() if (title == "*" or w.name == title) and showing(w)]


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
    role = name[5:] if name.startswith("role:") else None
    for node in descendants(window):
        if (node.getRoleName() == role if role else node.name == name) and \
                node.getState().contains(pyatspi.STATE_SHOWING):
            return node
    return None


def open_menu_item(item, timeout):
    """Presses Down in the open menu and presses `item` among the focused entry's siblings."""
    found = []

    def on_focus(event):
        try:
            if event.detail1 == 1 and event.source.getRole() == pyatspi.ROLE_MENU_ITEM:
                found.append(event.source)
                pyatspi.Registry.stop()
        except Exception:
            pass

    def key():
        subprocess.call(["xdotool", "key", "Down"])
        return False

    pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")
    GLib.timeout_add(100, key)
    GLib.timeout_add(int(timeout * 1000), lambda: pyatspi.Registry.stop() or False)
    pyatspi.Registry.start()
    if not found:
        print(json.dumps({"error": "no open menu"}))
        return 2
    # Keys, as a person would: a menu run by QMenu.exec only returns an entry chosen that way.
    entries = [child.name for child in found[0].parent if child.getRole() == pyatspi.ROLE_MENU_ITEM]
    if item not in entries:
        return 3
    steps = entries.index(item) - entries.index(found[0].name)
    for _ in range(steps % len(entries)):
        subprocess.call(["xdotool", "key", "Down"])
    subprocess.call(["xdotool", "key", "Return"])
    return 0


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
    if action == "menu":
        return open_menu_item(name, timeout)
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

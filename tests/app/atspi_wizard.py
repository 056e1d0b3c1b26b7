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
from atspi_common import descendants, focus_after_key, menu_items, showing_windows, text_of, wait_for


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
    focused = focus_after_key("Down", pyatspi.ROLE_MENU_ITEM, timeout)
    if focused is None:
        print(json.dumps({"error": "no open menu"}))
        return 2
    # Keys, as a person would: a menu run by QMenu.exec only returns an entry chosen that way.
    entries = [child.name for child in menu_items(focused.parent)]
    if item not in entries:
        return 3
    steps = entries.index(item) - entries.index(focused.name)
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
        return 0 if wait_for(lambda: not showing_windows(title), deadline) else 2

    def look():
        """The first showing window of the title that holds the node `name`, with the node."""
        for candidate in showing_windows(title):
            node = find(candidate, name) if name is not None else None
            if name is None or node is not None:
                return candidate, node
        return None

    found = wait_for(look, deadline)
    if found is None:
        windows = showing_windows(title)
        print(json.dumps({"error": "no window " + title if not windows else "no node " + name}))
        return 2 if not windows else 3
    window, node = found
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

#!/usr/bin/python3
"""Opens a pop-up menu of the program with the mouse and chooses an entry by its name through the
accessibility bus, as a screen reader user would: no key counts.

Usage: atspi_menu.py [--button N] [--timeout SECONDS] X Y PATH
  Clicks button N (default 1) at X,Y (screen pixels), waits until a pop-up menu shows on the bus,
  walks PATH ("Layout/Tile": an entry of a sub-menu is reached by opening the sub-menu through its
  entry's action) and presses the last entry through its action. An empty PATH only reads the menu.
  Prints {"menus": [[{"name", "checked", "enabled"}]]}: the entries of each menu passed, as the bus
  tells them. Exits 2 when no menu shows before the deadline, 3 when an entry of PATH is missing.
"""
import json
import subprocess
import sys

import pyatspi
from atspi_common import menu_items as entries
from atspi_common import node_after

MENU_ROLES = (pyatspi.ROLE_POPUP_MENU, pyatspi.ROLE_MENU)


def describe(menu):
    return [{"name": e.name, "checked": e.getState().contains(pyatspi.STATE_CHECKED),
             "enabled": e.getState().contains(pyatspi.STATE_ENABLED)} for e in entries(menu)]


def menu_after(start, timeout, exclude=()):
    """Runs `start`, then returns the pop-up menu that shows (None at the deadline)."""
    def accept(source):
        return source.getRole() in MENU_ROLES and entries(source) and [e.name for e in entries(source)] not in exclude

    return node_after(start, "object:state-changed:showing", accept, timeout)


def main():
    args = sys.argv[1:]
    button, timeout = "1", 10.0
    while args and args[0].startswith("--"):
        if args[0] == "--button":
            button, args = args[1], args[2:]
        elif args[0] == "--timeout":
            timeout, args = float(args[1]), args[2:]
        else:
            break
    x, y, path = args[0], args[1], args[2] if len(args) > 2 else ""

    menu = menu_after(lambda: subprocess.call(["xdotool", "mousemove", x, y, "click", button]), timeout)
    if menu is None:
        print(json.dumps({"error": "no menu showed"}))
        return 2
    seen = [describe(menu)]
    items = [item for item in path.split("/") if item]
    for index, item in enumerate(items):
        entry = next((e for e in entries(menu) if e.name == item), None)
        if entry is None:
            print(json.dumps({"error": "no entry " + item, "menus": seen}))
            return 3
        action = entry.queryAction()
        if index + 1 < len(items):
            # A sub-menu: its entry's action opens it.
            above = [e["name"] for e in seen[-1]]
            menu = menu_after(lambda: action.doAction(0), timeout, exclude=[above])
            if menu is None:
                print(json.dumps({"error": "the sub-menu " + item + " did not show", "menus": seen}))
                return 2
            seen.append(describe(menu))
        else:
            action.doAction(0)
    print(json.dumps({"menus": seen}))
    return 0


if __name__ == "__main__":
    sys.exit(main())

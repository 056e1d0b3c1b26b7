#!/usr/bin/python3
"""Reads and uses the program's tray menu and main window through the accessibility bus, as a
screen reader would.

Usage:
  atspi_tray.py menu ITEM|- [TIMEOUT_SECONDS]
      moves into the open pop-up menu with the Down key and reads it from the item that takes the
      focus, as a screen reader follows a menu (Qt lists no pop-up among an application's windows);
      prints {"items": [...]} (a separator is "-") and chooses ITEM ("-": nothing).
  atspi_tray.py press WINDOW BUTTON [TIMEOUT_SECONDS]
      presses the button named BUTTON in the window named WINDOW.
Exits 2 when nothing fitting appears before the deadline, 3 when the item or button is missing.
"""
import json
import sys
import time

import pyatspi
from atspi_common import descendants, focus_after_key, wait_for, windows


def find(predicate, deadline):
    def look():
        for window in windows():
            try:
                if predicate(window):
                    return window
            except Exception:
                continue
        return None

    return wait_for(look, deadline)


def menu(item, timeout):
    # Down moves the focus into the open menu.
    focused = focus_after_key("Down", pyatspi.ROLE_MENU_ITEM, timeout)
    if focused is None:
        print(json.dumps({"error": "no open menu"}))
        return 2
    entries = []
    chosen = None
    for child in focused.parent:
        if child.getRole() == pyatspi.ROLE_SEPARATOR:
            entries.append("-")
        else:
            entries.append(child.name)
            if child.name == item:
                chosen = child
    print(json.dumps({"items": entries, "focused": focused.name}), flush=True)
    if item == "-":
        return 0
    if chosen is None:
        return 3
    chosen.queryAction().doAction(0)
    return 0


def press(window_name, button, deadline):
    window = find(lambda w: w.name == window_name, deadline)
    if window is None:
        print(json.dumps({"error": "no window named " + window_name}))
        return 2
    for node in descendants(window):
        if node.getRole() == pyatspi.ROLE_PUSH_BUTTON and node.name == button:
            node.queryAction().doAction(0)
            print(json.dumps({"pressed": button}))
            return 0
    return 3


def main():
    timeout = 8.0
    if sys.argv[1] == "menu":
        if len(sys.argv) > 3:
            timeout = float(sys.argv[3])
        return menu(sys.argv[2], timeout)
    if len(sys.argv) > 4:
        timeout = float(sys.argv[4])
    return press(sys.argv[2], sys.argv[3], time.monotonic() + timeout)


if __name__ == "__main__":
    sys.exit(main())

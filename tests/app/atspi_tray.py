#!/usr/bin/python3
"""Reads and uses the program's tray menu and main window through the accessibility bus, as a
screen reader would.

Usage:
  atspi_tray.py menu ITEM|- [TIMEOUT_SECONDS]
      waits for the open pop-up menu, prints {"items": [...]} (a separator is "-") and chooses ITEM
      ("-": nothing).
  atspi_tray.py press WINDOW BUTTON [TIMEOUT_SECONDS]
      presses the button named BUTTON in the window named WINDOW.
Exits 2 when nothing fitting appears before the deadline, 3 when the item or button is missing.
"""
import json
import sys
import time

import pyatspi


def windows():
    for app in pyatspi.Registry.getDesktop(0):
        try:
            for window in app or []:
                if window is not None:
                    yield window
        except Exception:  # an application that has just ended
            continue


def descendants(node):
    for child in node:
        if child is None:
            continue
        yield child
        yield from descendants(child)


def find(predicate, deadline):
    while True:
        for window in windows():
            try:
                if predicate(window):
                    return window
            except Exception:
                continue
        if time.monotonic() > deadline:
            return None
        time.sleep(0.05)


def open_menu(window):
    return window.getRole() == pyatspi.ROLE_POPUP_MENU and window.getState().contains(pyatspi.STATE_SHOWING)


def menu(item, deadline):
    popup = find(open_menu, deadline)
    if popup is None:
        print(json.dumps({"error": "no open menu"}))
        return 2
    entries = []
    chosen = None
    for child in popup:
        if child.getRole() == pyatspi.ROLE_SEPARATOR:
            entries.append("-")
        else:
            entries.append(child.name)
            if child.name == item:
                chosen = child
    print(json.dumps({"items": entries}), flush=True)
    if item == "-":
        return 0
    if chosen is None:
        return 3
    chosen.queryAction().doAction(0)
    return 0


def press(window_name, button, deadline):
    window = find(lambda w: w.name == window_name and w.getRole() != pyatspi.ROLE_POPUP_MENU, deadline)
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
        return menu(sys.argv[2], time.monotonic() + timeout)
    if len(sys.argv) > 4:
        timeout = float(sys.argv[4])
    return press(sys.argv[2], sys.argv[3], time.monotonic() + timeout)


if __name__ == "__main__":
    sys.exit(main())

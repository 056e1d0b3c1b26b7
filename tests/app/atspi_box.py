#!/usr/bin/python3
"""Finds a message box by its caption on the accessibility bus, as a screen reader would, prints
what it says as JSON ({"texts": [...], "buttons": [...], "showing": bool, "active": bool}) and
presses one of its buttons by name.

Usage: atspi_box.py CAPTION BUTTON [TIMEOUT_SECONDS]
BUTTON "-" presses nothing. Exits 2 when no box with the caption appears before the deadline,
3 when it has no button of that name.
"""
import json
import sys
import time

import pyatspi
from atspi_common import descendants, text_of, wait_for, windows


def find_window(caption):
    return next((w for w in windows() if w.name == caption), None)


def main():
    caption, button_name = sys.argv[1], sys.argv[2]
    deadline = time.monotonic() + (float(sys.argv[3]) if len(sys.argv) > 3 else 8.0)
    window = wait_for(lambda: find_window(caption), deadline)
    if window is None:
        print(json.dumps({"error": "no window named " + caption}))
        return 2
    # The box is on the bus before it is on screen: wait until it is in front, as a person would
    # (reported as it is once the deadline has passed).
    wait_for(lambda: window.getState().contains(pyatspi.STATE_ACTIVE), deadline)
    states = window.getState()
    nodes = list(descendants(window))
    texts = [n.name or text_of(n) for n in nodes if n.getRole() == pyatspi.ROLE_LABEL]
    report = {
        "texts": [t for t in texts if t],
        "buttons": [n.name for n in nodes if n.getRole() == pyatspi.ROLE_PUSH_BUTTON],
        "showing": states.contains(pyatspi.STATE_SHOWING),
        "active": states.contains(pyatspi.STATE_ACTIVE),
    }
    print(json.dumps(report), flush=True)
    if button_name == "-":
        return 0
    for node in nodes:
        if node.getRole() == pyatspi.ROLE_PUSH_BUTTON and node.name == button_name:
            node.queryAction().doAction(0)
            return 0
    return 3


if __name__ == "__main__":
    sys.exit(main())

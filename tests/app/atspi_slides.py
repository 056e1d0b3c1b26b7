#!/usr/bin/python3
"""Reads and drives the program's slides dialog (and the menus and windows it opens) on the
accessibility bus, as a screen reader would.

Usage: atspi_slides.py [--window TITLE] [--timeout SECONDS] ACTION [ARG]
  table NAME    prints the table NAME of the window as JSON {"headers": [..], "rows": [[cell text]],
                "selected": [row], "cells": [[[x, y, w, h]]]} (screen extents of every cell)
  press NAME    presses the button NAME (its default action)
  where NAME    prints the centre of the node NAME on screen as JSON {"x": .., "y": ..}
  gone          waits until no showing window has the title
  menu PATH     in the open pop-up menu, with the keys: Down until an entry has the focus, Down
                to each entry of PATH ("Layout/Tile"), Right into a sub-menu, Return on the last;
                prints {"menus": [[{"name", "checked"}]]}, the entries of each menu passed
  tooltip       prints the text of the showing tool tip as JSON {"text": ..}
  box BUTTON    the message box with the title (told from a main window of the same title by its
                button BUTTON): prints {"texts": [..], "buttons": [..]} once it is in front, then
                presses BUTTON
The window is the showing one with the title (default "Backdrift Slides"). Exits 2 when the window
(or menu, or tool tip) does not show before the deadline, 3 when it has no node or entry of that name.
"""
import json
import subprocess
import sys
import time

import pyatspi
from atspi_common import (descendants, focus_after_key, menu_items, showing, showing_windows, text_of, wait_for,
                          windows)


def extents(node):
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return [box.x, box.y, box.width, box.height]


def find(window, name):
    for node in descendants(window):
        if node.name == name and showing(node):
            return node
    return None


def wait_for_node(title, name, deadline):
    """The showing node `name` in the showing window `title` (the window itself for no name)."""
    def look():
        for window in showing_windows(title):
            node = window if name is None else find(window, name)
            if node is not None:
                return node
        return None

    node = wait_for(look, deadline)
    if node is not None:
        return node, 0
    return None, 2 if not showing_windows(title) else 3


def table(node):
    grid = node.queryTable()
    headers, rows, selected, cells = [], [], [], []
    for column in range(grid.nColumns):
        header = grid.getColumnHeader(column)
        headers.append(header.name if header is not None else grid.getColumnDescription(column))
    for row in range(grid.nRows):
        texts, boxes = [], []
        for column in range(grid.nColumns):
            cell = grid.getAccessibleAt(row, column)
            texts.append(cell.name or text_of(cell))
            boxes.append(extents(cell))
        if grid.isRowSelected(row):
            selected.append(row)
        rows.append(texts)
        cells.append(boxes)
    return {"headers": headers, "rows": rows, "selected": selected, "cells": cells}


def menu(path, timeout):
    """Walks the open pop-up menu to the entries of `path` with the keys, as a person would: a menu
    run by QMenu.exec returns only an entry chosen that way."""
    seen = []
    key = "Down"
    for item in path.split("/"):
        # In a sub-menu: one of its own entries (the entry that opened it may report the focus again).
        above = [entry["name"] for entry in seen[-1]] if seen else None
        focused = focus_after_key(key, pyatspi.ROLE_MENU_ITEM, timeout,
                                  lambda node: [e.name for e in menu_items(node.parent)] != above)
        if focused is None:
            print(json.dumps({"error": "no open menu", "menus": seen}))
            return 2
        seen.append([{"name": e.name, "checked": e.getState().contains(pyatspi.STATE_CHECKED)}
                     for e in menu_items(focused.parent)])
        names = [e.name for e in menu_items(focused.parent) if e.getState().contains(pyatspi.STATE_ENABLED)]
        if item not in names or focused.name not in names:
            print(json.dumps({"error": "no entry " + item, "menus": seen}))
            return 3
        for _ in range((names.index(item) - names.index(focused.name)) % len(names)):
            subprocess.call(["xdotool", "key", "Down"])
        # A sub-menu opens with its first entry focused.
        key = "Right"
    subprocess.call(["xdotool", "key", "Return"])
    print(json.dumps({"menus": seen}))
    return 0


def tooltip(deadline):
    def look():
        for window in windows():
            for node in [window] + list(descendants(window)):
                if node.getRole() == pyatspi.ROLE_TOOL_TIP and showing(node):
                    return node
        return None

    tip = wait_for(look, deadline)
    if tip is None:
        return 2
    print(json.dumps({"text": tip.name or text_of(tip)}))
    return 0


def box(title, button, deadline):
    def look():
        for window in showing_windows(title):
            nodes = list(descendants(window))
            buttons = [n for n in nodes if n.getRole() == pyatspi.ROLE_PUSH_BUTTON]
            chosen = next((n for n in buttons if n.name == button), None)
            if chosen is not None:
                return window, nodes, buttons, chosen
        return None

    found = wait_for(look, deadline)
    if found is None:
        print(json.dumps({"error": "no box " + title + " with " + button}))
        return 2
    window, nodes, buttons, chosen = found
    # On the bus before it is on screen: read it once it is in front, as a person would.
    wait_for(lambda: window.getState().contains(pyatspi.STATE_ACTIVE), deadline)
    texts = [n.name or text_of(n) for n in nodes if n.getRole() == pyatspi.ROLE_LABEL]
    print(json.dumps({"texts": [t for t in texts if t], "buttons": [n.name for n in buttons]}), flush=True)
    chosen.queryAction().doAction(0)
    return 0


def main():
    args = sys.argv[1:]
    title, timeout = "Backdrift Slides", 10.0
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
        return menu(name, timeout)
    if action == "tooltip":
        return tooltip(deadline)
    if action == "box":
        return box(title, name, deadline)
    if action == "gone":
        return 0 if wait_for(lambda: not showing_windows(title), deadline) else 2
    node, failure = wait_for_node(title, name, deadline)
    if node is None:
        print(json.dumps({"error": "no window " + title if failure == 2 else "no node " + str(name)}))
        return failure
    if action == "table":
        print(json.dumps(table(node)))
    elif action == "press":
        node.queryAction().doAction(0)
    elif action == "where":
        x, y, w, h = extents(node)
        print(json.dumps({"x": x + w // 2, "y": y + h // 2}))
    else:
        return 4
    return 0


if __name__ == "__main__":
    sys.exit(main())

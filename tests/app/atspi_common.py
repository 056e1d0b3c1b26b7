"""What the accessibility scripts of the process tests share: the windows of every application on
the bus, a node's descendants and text, waiting for a condition with a deadline, and the node that
an event names once something was done (a key pressed, a click)."""
import subprocess
import time

import pyatspi

# How often a condition is looked at again, in seconds.
POLL = 0.05


def windows():
    """Every top-level window of every application (an application that has just ended is skipped)."""
    for app in pyatspi.Registry.getDesktop(0):
        try:
            for window in app or []:
                if window is not None:
                    yield window
        except Exception:  # an application that has just ended
            continue


def showing(window):
    return window.getState().contains(pyatspi.STATE_SHOWING)


def showing_windows(title):
    """The showing top-level windows named `title` ("*": every showing one)."""
    return [w for w in windows() if (title == "*" or w.name == title) and showing(w)]


def descendants(node):
    for child in node:
        if child is None:
            continue
        yield child
        yield from descendants(child)


def text_of(node):
    """What the node's text interface holds ("" for a node without one)."""
    try:
        return node.queryText().getText(0, -1)
    except NotImplementedError:
        return ""


def menu_items(menu):
    return [child for child in menu if child is not None and child.getRole() == pyatspi.ROLE_MENU_ITEM]


def wait_for(look, deadline):
    """Calls `look` until what it returns is true or `deadline` (a time.monotonic() value) has
    passed; returns what it returned last."""
    while True:
        found = look()
        if found or time.monotonic() > deadline:
            return found
        time.sleep(POLL)


def node_after(start, event, accept, timeout, delay=0.1):
    """Listens for `event` (a state that turns on, such as "object:state-changed:showing"), runs
    `start` once the listener is in place (`delay` seconds later) and returns the first node the
    event names that `accept` takes; None when none comes within `timeout` seconds."""
    from gi.repository import GLib

    found = []

    def on_event(happened):
        try:
            if happened.detail1 == 1 and not found and accept(happened.source):
                found.append(happened.source)
                pyatspi.Registry.stop()
        except Exception:  # a node that went away meanwhile
            pass

    def begin():
        start()
        return False

    def give_up():
        pyatspi.Registry.stop()
        return False

    pyatspi.Registry.registerEventListener(on_event, event)
    GLib.timeout_add(int(delay * 1000), begin)
    deadline = GLib.timeout_add(int(timeout * 1000), give_up)
    pyatspi.Registry.start()
    pyatspi.Registry.deregisterEventListener(on_event, event)
    if found:
        GLib.source_remove(deadline)
    return found[0] if found else None


def focus_after_key(key, role, timeout, accept=lambda node: True):
    """Presses `key` with xdotool and returns the node of `role` (and that `accept` takes) which
    takes the focus then (None when none does before the deadline), as a screen reader follows a
    keyboard-driven menu."""
    return node_after(lambda: subprocess.call(["xdotool", "key", key]), "object:state-changed:focused",
                      lambda node: node.getRole() == role and accept(node), timeout)

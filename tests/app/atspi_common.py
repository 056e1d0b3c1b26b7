"""What the accessibility scripts of the process tests share: the windows of every application on
the bus, and a node's descendants."""
import pyatspi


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


def descendants(node):
    for child in node:
        if child is None:
            continue
        yield child
        yield from descendants(child)

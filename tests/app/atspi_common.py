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


def focus_after_key(key, role, timeout, accept=lambda node: True):
    """Presses `key` with xdotool and returns the node of `role` (and that `accept` takes) which
    takes the focus then (None when none does before the deadline), as a screen reader follows a
    keyboard-driven menu."""
    import subprocess
    from gi.repository import GLib

    found = []

    def on_focus(event):
        try:
            if event.detail1 == 1 and event.source.getRole() == role and accept(event.source):
                found.append(event.source)
                pyatspi.Registry.stop()
        except Exception:
            pass

    def press():
        subprocess.call(["xdotool", "key", key])
        return False

    def give_up():
        pyatspi.Registry.stop()
        return False

    pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")
    GLib.timeout_add(100, press)
    deadline = GLib.timeout_add(int(timeout * 1000), give_up)
    pyatspi.Registry.start()
    pyatspi.Registry.deregisterEventListener(on_focus, "object:state-changed:focused")
    if found:
        GLib.source_remove(deadline)
    return found[0] if found else None

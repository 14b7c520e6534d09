#!/usr/bin/python3
# Tells whether a top-level X window, found by its title, is in the state that takes input: "viewable" (mapped
# and shown, not only made) or "focused" (the X keyboard focus is on it or on a window inside it, so that keys
# typed where the focus is reach it). Exit status 0 when it is, 1 when it is not or no such window exists.
import sys

from Xlib import X, display
from x11_helpers import find_window


def focus_within(d, w):
    focus = d.get_input_focus().focus
    root = d.screen().root
    # None and PointerRoot come as plain numbers, not windows.
    while hasattr(focus, "id") and focus.id != root.id:
        if focus.id == w.id:
            return True
        focus = focus.query_tree().parent
    return False


def main(display_name, state, title):
    d = display.Display(display_name)
    w = find_window(d, title)
    if w is None:
        return 1
    if state == "viewable":
        return 0 if w.get_attributes().map_state == X.IsViewable else 1
    if state == "focused":
        return 0 if focus_within(d, w) else 1
    return 1


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))

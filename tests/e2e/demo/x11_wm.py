#!/usr/bin/python3
# What a window manager knows of a top-level X window found by its title, and what it is asked as its title
# bar's buttons ask it:
#   state         prints the window's _NET_WM_STATE atoms (names without their prefix, comma-separated, "-"
#                 for none), then its decorations' sizes from _NET_FRAME_EXTENTS (left right top bottom; 0 0 0 0
#                 without any)
#   maximize      asks the window manager to maximize it (both ways) through a _NET_WM_STATE client message
#   restore       asks it to take the maximize back the same way
#   fullscreen    asks the window manager to show it full screen the same way, as a pager does
#   unfullscreen  asks it to take its full screen back the same way
#   size W H      asks for the window to be W x H, as a client may (the manager applies the window's hints)
#   move X Y      asks for the window's decorations (the window itself without any) to be at X, Y, as a
#                 client may
#   workarea      prints the desktop's work area (x y width height), the screen when none is said
# Exit status 1 when no such window exists (or, for workarea, no display).
import sys

from Xlib import X, display, protocol
from x11_helpers import find_window

REMOVE, ADD = 0, 1


def atom_names(d, w, name):
    prop = w.get_full_property(d.intern_atom(name), X.AnyPropertyType)
    return [] if prop is None else list(prop.value)


MAXIMIZED = ("_NET_WM_STATE_MAXIMIZED_HORZ", "_NET_WM_STATE_MAXIMIZED_VERT")
FULLSCREEN = ("_NET_WM_STATE_FULLSCREEN",)


def change_state(d, w, action, states):
    root = d.screen().root
    state = d.intern_atom("_NET_WM_STATE")
    atoms = [d.intern_atom(name) for name in states] + [0]
    event = protocol.event.ClientMessage(
        window=w, client_type=state, data=(32, [action, atoms[0], atoms[1], 1, 0]))
    root.send_event(event, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
    # Synced, not only flushed: under load, a request the server had not taken yet when this short-lived
    # connection closed was lost without a word.
    d.sync()


def main(display_name, command, title="Demo", *numbers):
    d = display.Display(display_name)
    if command == "workarea":
        screen = d.screen()
        area = screen.root.get_full_property(d.intern_atom("_NET_WORKAREA"), X.AnyPropertyType)
        values = list(area.value[:4]) if area is not None else [0, 0, screen.width_in_pixels,
                                                                 screen.height_in_pixels]
        print(*values)
        return 0
    w = find_window(d, title)
    if w is None:
        return 1
    if command == "state":
        names = [d.get_atom_name(a).replace("_NET_WM_STATE_", "") for a in atom_names(d, w, "_NET_WM_STATE")]
        extents = atom_names(d, w, "_NET_FRAME_EXTENTS")
        print(",".join(names) or "-", *(extents if len(extents) == 4 else [0] * 4))
    elif command in ("maximize", "restore", "fullscreen", "unfullscreen"):
        change_state(d, w, ADD if command in ("maximize", "fullscreen") else REMOVE,
                     MAXIMIZED if command in ("maximize", "restore") else FULLSCREEN)
    elif command == "size" and len(numbers) == 2:
        w.configure(width=int(numbers[0]), height=int(numbers[1]))
        d.sync()
    elif command == "move" and len(numbers) == 2:
        w.configure(x=int(numbers[0]), y=int(numbers[1]))
        d.sync()
    else:
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))

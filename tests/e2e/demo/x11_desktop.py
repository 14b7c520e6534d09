#!/usr/bin/python3
# What the desktop tests ask of X that the other helpers do not, each as a command:
#   windows DISPLAY TITLE    one line per window of that title that shows (mapped, as its parents are): its
#                            id, then x, y, width, height on the screen
#   close DISPLAY ID         asks the window to close, as a window manager's close button does
#   minimize DISPLAY ID      asks the window manager to minimize the window, as its minimize button does
#   activate DISPLAY ID      asks the window manager to give the window back and activate it, as its task
#                            list does (without a window manager both ask nobody)
#   switch DISPLAY ID        asks the same, then maps the window raised, as a task switcher does (wmctrl -a):
#                            the manager answers the raise while it gives the window back
#   desktop DISPLAY N        asks the window manager to show desktop N (from 0), as a pager does, and waits up
#                            to 5 s for the manager to say it shows it (exit status 1 when it does not)
#   ping DISPLAY ID STAMP    pings the window as a window manager does (_NET_WM_PING) with that time stamp: a
#                            client that reads its events answers once it has read those before
#   hints DISPLAY ID         what the window tells a window manager: "transient" and the id of the window it
#                            is a transient of (0 for none), then "type" and "state" and their atoms' names
#                            without their common prefix, a line each
#   chord DISPLAY WINDOW KEY...  presses the keys in order and lets them go in the opposite order (Alt_L Tab:
#                            Alt+Tab), through the XTEST extension, into the window of that title or id given
#                            the focus, or with "-" wherever the focus is
#   visual DISPLAY TITLE     "default" when the window of that title is on the screen's default visual, else
#                            the id of its own
#   popups DISPLAY           one line per popup menu window that shows: its id, then x, y, width, height on the
#                            screen, then "override" when no window manager may move or frame it ("managed"
#                            else)
#   focused DISPLAY TITLE    exit status 0 when the keyboard focus is the window of that title or inside it, as
#                            the X server sees it (the window ready for keys typed wherever the focus is)
# Exit status 1 when no such window exists or XTEST is missing.
import sys
import time

from Xlib import X, XK, Xatom, display, protocol
from Xlib.ext import xtest
from x11_helpers import find_window, focused_window, name_of, windows


def list_windows(d, title):
    found = False
    for w in windows(d.screen().root):
        if name_of(d, w) != title or w.get_attributes().map_state != X.IsViewable:
            continue
        geometry = w.get_geometry()
        origin = w.translate_coords(d.screen().root, 0, 0)
        print(w.id, -origin.x, -origin.y, geometry.width, geometry.height)
        found = True
    return 0 if found else 1


def close(d, xid):
    w = d.create_resource_object("window", xid)
    event = protocol.event.ClientMessage(
        window=w, client_type=d.intern_atom("WM_PROTOCOLS"),
        data=(32, [d.intern_atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0]))
    w.send_event(event, event_mask=X.NoEventMask)
    # Synced before the connection closes, which may otherwise drop the request (see x11_wm.py).
    d.sync()
    return 0


def ask_the_window_manager(d, xid, message, data):
    root = d.screen().root
    event = protocol.event.ClientMessage(window=d.create_resource_object("window", xid),
                                         client_type=d.intern_atom(message),
                                         data=(32, data + [0] * (5 - len(data))))
    root.send_event(event, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
    d.sync()
    return 0


def switch(d, xid):
    ask_the_window_manager(d, xid, "_NET_ACTIVE_WINDOW", [0, X.CurrentTime])  # an old client's request
    w = d.create_resource_object("window", xid)
    w.map()
    w.configure(stack_mode=X.Above)
    d.sync()
    return 0


def show_desktop(d, number):
    root = d.screen().root
    current = d.intern_atom("_NET_CURRENT_DESKTOP")
    ask_the_window_manager(d, root.id, "_NET_CURRENT_DESKTOP", [number, X.CurrentTime])
    for _ in range(50):
        shown = root.get_full_property(current, Xatom.CARDINAL)
        if shown is not None and len(shown.value) and shown.value[0] == number:
            return 0
        time.sleep(0.1)
    return 1


def ping(d, xid, stamp):
    w = d.create_resource_object("window", xid)
    event = protocol.event.ClientMessage(
        window=w, client_type=d.intern_atom("WM_PROTOCOLS"),
        data=(32, [d.intern_atom("_NET_WM_PING"), stamp, xid, 0, 0]))
    w.send_event(event, event_mask=X.NoEventMask)
    d.sync()
    return 0


def list_popups(d):
    root = d.screen().root
    popup_menu = d.intern_atom("_NET_WM_WINDOW_TYPE_POPUP_MENU")
    for w in windows(root):
        attributes = w.get_attributes()
        if w == root or attributes.map_state != X.IsViewable:
            continue
        kind = w.get_full_property(d.intern_atom("_NET_WM_WINDOW_TYPE"), Xatom.ATOM)
        if kind is None or popup_menu not in kind.value:
            continue
        geometry = w.get_geometry()
        origin = w.translate_coords(root, 0, 0)
        print(w.id, -origin.x, -origin.y, geometry.width, geometry.height,
              "override" if attributes.override_redirect else "managed")
    return 0


def hints(d, xid):
    w = d.create_resource_object("window", xid)

    def atoms(name, prefix):
        value = w.get_full_property(d.intern_atom(name), Xatom.ATOM)
        names = [d.get_atom_name(a) for a in value.value] if value is not None else []
        return " ".join(n[len(prefix):] if n.startswith(prefix) else n for n in names)

    transient = w.get_full_property(Xatom.WM_TRANSIENT_FOR, Xatom.WINDOW)
    print("transient", transient.value[0] if transient is not None and len(transient.value) else 0)
    print("type", atoms("_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_"))
    print("state", atoms("_NET_WM_STATE", "_NET_WM_STATE_"))
    return 0


def visual(d, title):
    w = find_window(d, title)
    if w is None:
        return 1
    own = w.get_attributes().visual
    print("default" if own == d.screen().root_visual else hex(own))
    return 0


def focus(d, window):
    """Gives the window the keyboard focus, found by its title as the other helpers do ("-": the focus is
    left where it is) or by its id; False when XTEST is missing or no such window exists."""
    if not window.isdigit():
        return focused_window(d, window) is not None
    if not d.has_extension("XTEST"):
        return False
    d.create_resource_object("window", int(window)).set_input_focus(X.RevertToParent, X.CurrentTime)
    d.sync()
    return True


def chord(d, window, keys):
    if not focus(d, window):
        return 1
    codes = [d.keysym_to_keycode(XK.string_to_keysym(k)) for k in keys]
    # A window manager's key binding reacts to each step: a pause lets it.
    for kind, order in ((X.KeyPress, codes), (X.KeyRelease, list(reversed(codes)))):
        for code in order:
            xtest.fake_input(d, kind, code)
            d.sync()
            time.sleep(0.1)
    return 0


def focused(d, title):
    w = find_window(d, title)
    if w is None:
        return 1
    at = d.get_input_focus().focus
    while isinstance(at, type(w)) and at.id not in (0, d.screen().root.id):
        if at.id == w.id:
            return 0
        at = at.query_tree().parent
    return 1


def main(command, display_name, *args):
    d = display.Display(display_name)
    if command == "windows":
        return list_windows(d, args[0])
    if command == "close":
        return close(d, int(args[0]))
    if command == "minimize":
        return ask_the_window_manager(d, int(args[0]), "WM_CHANGE_STATE", [3])  # IconicState
    if command == "activate":
        return ask_the_window_manager(d, int(args[0]), "_NET_ACTIVE_WINDOW", [2, X.CurrentTime])  # a pager's
    if command == "switch":
        return switch(d, int(args[0]))
    if command == "desktop":
        return show_desktop(d, int(args[0]))
    if command == "ping":
        return ping(d, int(args[0]), int(args[1]))
    if command == "hints":
        return hints(d, int(args[0]))
    if command == "chord":
        return chord(d, args[0], args[1:])
    if command == "popups":
        return list_popups(d)
    if command == "focused":
        return focused(d, args[0])
    if command == "visual":
        return visual(d, args[0])
    return 1


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))

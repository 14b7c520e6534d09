#!/usr/bin/python3
# Holds one key down until told to let it go, as a hand holds it, through the XTEST extension: gives the
# keyboard focus to the window of that id first ("-": the focus is left where it is), presses the key, prints
# "down" once the server has it, and lets it go on SIGTERM (the server would let it go by itself once this
# connection closes). Exit status 1 when XTEST is missing.
import signal
import sys

from Xlib import X, XK, display
from Xlib.ext import xtest


def main(display_name, window, key):
    d = display.Display(display_name)
    if not d.has_extension("XTEST"):
        return 1
    signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGTERM})
    if window != "-":
        d.create_resource_object("window", int(window)).set_input_focus(X.RevertToParent, X.CurrentTime)
    code = d.keysym_to_keycode(XK.string_to_keysym(key))
    xtest.fake_input(d, X.KeyPress, code)
    d.sync()
    print("down", flush=True)
    signal.sigwait({signal.SIGTERM})
    xtest.fake_input(d, X.KeyRelease, code)
    d.sync()
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))

#!/usr/bin/python3
# Finds a top-level X window by its title, gives it the keyboard focus and holds one key down for a number
# of seconds, through the XTEST extension. With "held" for the seconds the key stays down until the script
# is ended (SIGTERM), so that a test can hold it until its effect shows (the server lets a key of XTEST go
# when the connection that pressed it closes). Exit status 1 when no such window exists or XTEST is missing.
import signal
import sys
import time

from Xlib import X, XK, display
from Xlib.ext import xtest
from x11_helpers import focused_window


def main(display_name, title, key, seconds):
    d = display.Display(display_name)
    if focused_window(d, title) is None:
        return 1
    code = d.keysym_to_keycode(XK.string_to_keysym(key))
    # Blocked before the press, so that an end sent at once is waited for, not lost.
    if seconds == "held":
        signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGTERM})
    xtest.fake_input(d, X.KeyPress, code)
    d.sync()
    if seconds == "held":
        signal.sigwait({signal.SIGTERM})
    else:
        time.sleep(float(seconds))
    xtest.fake_input(d, X.KeyRelease, code)
    d.sync()
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:5]))

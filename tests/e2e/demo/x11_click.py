#!/usr/bin/python3
# Moves the pointer to a point of the screen and clicks the left button there, through the XTEST extension;
# the button is held that many seconds when a fourth argument says so, as a hand holds it. Exit status 1
# when XTEST is missing.
import sys
import time

from Xlib import X, display
from Xlib.ext import xtest


def main(display_name, x, y, held="0"):
    d = display.Display(display_name)
    if not d.has_extension("XTEST"):
        return 1
    xtest.fake_input(d, X.MotionNotify, x=int(x), y=int(y))
    d.sync()
    xtest.fake_input(d, X.ButtonPress, 1)
    d.sync()
    time.sleep(float(held))
    xtest.fake_input(d, X.ButtonRelease, 1)
    d.sync()
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:5]))

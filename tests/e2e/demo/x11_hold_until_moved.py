#!/usr/bin/python3
# Finds a top-level X window by its title, gives it the keyboard focus and holds one key down, through the
# XTEST extension, until the pixels of one colour within a rectangle of the screen have moved sideways by a
# number of pixels (their middle, right for a positive number, left for a negative one), then lets it go:
# as a hand lets go of an arrow as soon as it sees the figure walk, where a test that takes whole screenshots
# would let go too late (a short platform walked off). Gives up after 25 s. Exit status 0 when they moved,
# 1 when they did not, no such window exists or XTEST is missing.
import sys
import time

from Xlib import X, XK, display
from Xlib.ext import xtest
from x11_helpers import focused_window


def middle(d, left, top, width, height, colour):
    """The middle column of the pixels of `colour` (0xRRGGBB) within the rectangle, or None when there are
    none. The screen is read as 32 bits a pixel, blue first (Xvfb's 24-bit visual)."""
    data = d.screen().root.get_image(left, top, width, height, X.ZPixmap, 0xFFFFFFFF).data
    pixel = bytes((colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF))
    total = count = 0
    for row in range(height):
        line = data[row * width * 4:(row + 1) * width * 4]
        at = line.find(pixel)
        while at >= 0:
            if at % 4 == 0:
                total += at // 4
                count += 1
            at = line.find(pixel, at + 1)
    return total / count if count else None


def main(display_name, title, key, left, top, width, height, colour, moved):
    d = display.Display(display_name)
    box = (int(left), int(top), int(width), int(height), int(colour, 16))
    start = middle(d, *box)
    if start is None or focused_window(d, title) is None:
        return 1
    code = d.keysym_to_keycode(XK.string_to_keysym(key))
    xtest.fake_input(d, X.KeyPress, code)
    d.sync()
    end = time.monotonic() + 25
    shown = False
    while not shown and time.monotonic() < end:
        now = middle(d, *box)
        shown = now is not None and (now - start) * (1 if int(moved) > 0 else -1) >= abs(int(moved))
        time.sleep(0.005)
    xtest.fake_input(d, X.KeyRelease, code)
    d.sync()
    return 0 if shown else 1


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:10]))

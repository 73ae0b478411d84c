"""End to end: rtsim-demo's picture on X servers of every common depth.

For each depth (8-bit colour map, 15, 16 and 24 bits of true colour) the
window of a private X server of that depth shows the test card, pixel for
pixel at 2 x 2, in the palette's colours as closely as the depth holds
them: exactly at 8 and 24 bits, and within half a step of the channel's
own width at 15 and 16 bits (5 bits: 4 levels of 255; 6 bits: 2), as the
screenshot widens them again.

usage: depths_test.py DEMO
"""

import sys
import time

import desktop
from demo_test import test_card
from desktop import check, fail
from picture import expected_window

# Depth -> the most a channel may be off, red, green, blue.
TOLERANCE = {8: (0, 0, 0), 15: (4, 4, 4), 16: (4, 2, 4), 24: (0, 0, 0)}
TIMEOUT = 10


def worst_error(shot, want):
    """The largest difference in each channel, and how many pixels are off
    by more than the tolerance."""
    worst = [0, 0, 0]
    for i in range(0, len(want), 3):
        for c in range(3):
            worst[c] = max(worst[c], abs(shot.data[i + c] - want[i + c]))
    return worst


def within(shot, want, tolerance):
    if shot is None or len(shot.data) != len(want):
        return False
    return all(e <= t for e, t in zip(worst_error(shot, want), tolerance))


def main(demo):
    desktop.require_tools()
    want = expected_window(test_card())
    for depth, tolerance in TOLERANCE.items():
        with desktop.Xvfb("1024x768x%d" % depth) as xvfb:
            program = desktop.Program([demo], xvfb.env())
            try:
                wid = desktop.find_window(xvfb)
                deadline = time.time() + TIMEOUT
                shot = None
                while time.time() < deadline:
                    try:
                        shot = desktop.screenshot(xvfb, wid)
                    except desktop.ScreenshotRefused:
                        shot = None  # unmapped for a moment while the mode is set
                    if within(shot, want, tolerance):
                        break
                    time.sleep(0.2)
                if shot is None or len(shot.data) != len(want):
                    fail("at depth %d the window could not be screenshot whole" % depth)
                worst = worst_error(shot, want)
                check(within(shot, want, tolerance),
                      "at depth %d the card shows within %s of its colours (worst %s)" % (depth, tolerance, worst))
                desktop.close_request(xvfb, wid)
                check(program.wait(10) == 0, "at depth %d a close request ends it with status 0" % depth)
            finally:
                program.kill()


if __name__ == "__main__":
    main(sys.argv[1])

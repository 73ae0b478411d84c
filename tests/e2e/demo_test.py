"""End to end: rtsim-demo in a real X server.

After start-up the window shows, pixel for pixel at 2 x 2, the test card
worked out here from the colour-byte palette (BT.601 studio range to RGB),
the three colour modes and the band layout; the 13 reference colours show
wherever their colour bytes are drawn; the picture comes back exactly after
the window has been covered and uncovered; Alt+Enter opens the 320 x 240
full screen showing the card 1:1, again exactly after a cover, and the
next Alt+Enter the window at 2 x 2; a close request ends the program with
status 0 within a second (in the sanitized build LeakSanitizer turns
graphics left unfreed into another status); without a display it exits
with status 1 and says why, naming DISPLAY. --help and -h print its usage
on standard output with status 0; any other argument is refused, with the
reason, with status 1; neither opens a window.

usage: demo_test.py DEMO [--save-screenshot PNG]
"""

import os
import subprocess
import sys
import time

import desktop
import examples
from desktop import check, fail, scenario
from picture import (HEIGHT, REFERENCE, WIDTH, colour_byte, describe_mismatch, expected_window, on_screen,
                     palette_colour)

BANDS, BAND_HEIGHT, COLUMN_WIDTH = 48, 5, 20
MODES_BY_GRAPHIC = (1, 0, 2)


def test_card():
    """The colour byte at every picture pixel, row by row."""
    card = []
    for row in range(HEIGHT):
        band = row // BAND_HEIGHT
        mode = MODES_BY_GRAPHIC[band // 16]
        card.append([colour_byte(mode, col // COLUMN_WIDTH, band % 16) for col in range(WIDTH)])
    return card


def wait_for_picture(xvfb, wid, want, timeout):
    """The first screenshot that equals want, or the last one taken. While
    a start-up sets its mode the window is briefly unmapped, and xwd
    refuses it: such a moment counts as a picture not yet shown."""
    deadline = time.time() + timeout
    while True:
        try:
            shot = desktop.screenshot(xvfb, wid)
        except desktop.ScreenshotRefused:
            shot = None
        if (shot is not None and shot.data == want) or time.time() > deadline:
            if shot is None:
                fail("the window could not be screenshot")
            return shot
        time.sleep(0.2)


def main(demo, save_to=None):
    desktop.require_tools()
    window(demo, save_to)
    env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
    no_display(demo, env)
    arguments(demo, env)


@scenario
def window(demo, save_to):
    for c, levels in REFERENCE.items():
        if palette_colour(c) != levels:
            fail("the test's own palette gives %s for 0x%02X, not %s" % (palette_colour(c), c, levels))
    card = test_card()
    check([card[0][20 * j] for j in range(16)] == list(range(0x00, 0x10)), "top band: 0x00 to 0x0F")
    check([card[75][20 * j] for j in range(16)] == list(range(0xF0, 0x100)), "sixteenth band: 0xF0 to 0xFF")
    check(all(sorted(card[5 * k][20 * j] for k in range(b, b + 16) for j in range(16)) == list(range(256))
              for b in (0, 16, 32)), "each third of the card holds all 256 colour bytes")
    want = expected_window(card)

    with desktop.Xvfb() as xvfb:
        program = desktop.Program([demo], xvfb.env())
        try:
            wid = desktop.find_window(xvfb)
            check(desktop.window_geometry(xvfb, wid) == (640, 480), "the window is 640 x 480")
            # Start-up shows 75 blank frames (1.5 s) before the first card.
            shot = wait_for_picture(xvfb, wid, want, 10)
            if save_to:
                shot.save_png(save_to)
                print("screenshot saved to " + save_to)
            check(shot.data == want, "the window shows the test card pixel for pixel at 2 x 2 (mismatch: %s)"
                  % describe_mismatch(shot, want))

            for c, levels in sorted(REFERENCE.items()):
                places = [(x, y) for y in range(HEIGHT) for x in range(WIDTH) if card[y][x] == c]
                seen = {shot.pixel(2 * x + dx, 2 * y + dy) for x, y in places for dx in (0, 1) for dy in (0, 1)}
                check(len(places) == 3 * BAND_HEIGHT * COLUMN_WIDTH and seen == {on_screen(levels)},
                      "colour byte 0x%02X shows as %s in its %d places" % (c, levels, len(places)))

            desktop.cover_and_uncover(xvfb)
            shot = desktop.screenshot(xvfb, wid)
            check(shot.data == want, "covered and uncovered, the window shows the card again (mismatch: %s)"
                  % describe_mismatch(shot, want))

            # A still picture is presented once; after a mode switch the
            # whole of it is presented again.
            desktop.focus(xvfb, wid)
            desktop.hold_keys(xvfb, "alt+Return", 0.2)
            full = expected_window(card, 1)
            wid = desktop.find_full_screen(xvfb, WIDTH, HEIGHT)
            print("ok: Alt+Enter opened the 320 x 240 full screen")
            shot = wait_for_picture(xvfb, wid, full, 5)
            check(shot.data == full, "the full screen shows the test card pixel for pixel (mismatch: %s)"
                  % describe_mismatch(shot, full))
            desktop.cover_and_uncover(xvfb)
            shot = desktop.screenshot(xvfb, wid)
            check(shot.data == full, "covered and uncovered, the full screen shows the card again (mismatch: %s)"
                  % describe_mismatch(shot, full))
            desktop.hold_keys(xvfb, "alt+Return", 0.2)  # the full screen grabs the keyboard
            time.sleep(0.5)
            wid = desktop.find_window(xvfb)
            check(desktop.window_geometry(xvfb, wid) == (640, 480), "the next Alt+Enter went back to the window")
            shot = wait_for_picture(xvfb, wid, want, 5)
            check(shot.data == want, "back in the window, the card shows at 2 x 2 again (mismatch: %s)"
                  % describe_mismatch(shot, want))

            started = time.time()
            desktop.close_request(xvfb, wid)
            status = program.wait(3)
            took = time.time() - started
            check(status == 0, "the close request ended the program with status 0")
            check(took <= 1.0, "it ended %.2f s after the close request (at most 1 s)" % took)
        finally:
            program.kill()


@scenario
def no_display(demo, env):
    result = subprocess.run([demo], env=env, capture_output=True, text=True, timeout=10)
    check(result.returncode == 1, "without a display it exits with status 1 (got %d)" % result.returncode)
    check(result.stderr == "rtsim-demo: no X display (DISPLAY is not set)\n",
          "and says on standard error that there is no X display, naming DISPLAY: %r" % result.stderr)


@scenario
def arguments(demo, env):
    """Usage on --help and -h; any other argument refused. Run without a
    display: a window would mean the arguments were not looked at first."""
    for args in (["--help"], ["-h"]):
        result = subprocess.run([demo] + args, env=env, capture_output=True, text=True, timeout=10)
        check(result.returncode == 0 and result.stdout.startswith("usage: rtsim-demo\n") and not result.stderr,
              "%s: usage on standard output, status 0" % args[0])
    for args in (["music.psg"], ["--help", "-h"], ["--fullscreen"]):
        result = subprocess.run([demo] + args, env=env, capture_output=True, text=True, timeout=10)
        check(result.returncode == 1 and not result.stdout
              and result.stderr.startswith("rtsim-demo: takes no arguments") and len(result.stderr.splitlines()) == 1,
              "%s: refused with status 1: %r" % (" ".join(args), result.stderr.strip()))


if __name__ == "__main__":
    args = sys.argv[1:]
    save = examples.save_option(args)
    main(args[0], save)

"""End to end: the budget overlay in a real, headless Chromium, on
breakout's page, read back as its desktop test reads it
(tests/e2e/overlay_test.py).

The canvas shows no overlay until F3; then the panel's lines: "N FPS",
"FRAME N%", "LATE N IN 10 S" and "AUDIO N HOLD N", the page's audio
output live (a buffer of samples); F3 again takes it away, and the page
reports no errors.

usage: web_overlay_test.py BUILD_WEB
"""

import re
import sys
import time

import browser
import examples
import overlay_test as overlay
from desktop import check, fail

PAGE = "examples/breakout.html"


def until(page, test, timeout):
    """The first canvas for which test holds, within timeout; else the last."""
    deadline = time.time() + timeout
    while True:
        shot = page.canvas()
        if test(shot) or time.time() >= deadline:
            return shot
        time.sleep(0.1)


def main(build):
    font = examples.Font()
    with browser.Session(build) as session:
        page = session.open(PAGE)
        if not page.wait_for("Module.rtsim.presentations > 80", 15):
            fail("no picture after the start-up (errors: %s)" % page.errors())
        check(not overlay.panel_shown(page.canvas()), "no overlay before F3")
        page.press("F3", 0.15)
        shot = until(page, lambda shot: re.fullmatch(r"\d+ FPS", overlay.lines(shot, font)[0]), 10)
        text = overlay.lines(shot, font)
        print("  overlay: %s" % text)
        check(re.fullmatch(r"\d+ FPS", text[0]) and re.fullmatch(r"FRAME \d+%", text[1])
              and re.fullmatch(r"LATE \d+ IN 10 S", text[2]), "F3 shows the overlay: %r" % text)
        audio = re.fullmatch(r"AUDIO (\d+) HOLD (-?\d+)", text[3])
        check(audio and int(audio.group(1)) > 0, "with the page's audio output live: %r" % text[3])
        page.press("F3", 0.15)
        shot = until(page, lambda shot: not overlay.panel_shown(shot), 10)
        check(not overlay.panel_shown(shot), "F3 again takes it away")
        check(not page.errors(), "the page reports no errors: %s" % page.errors())


if __name__ == "__main__":
    main(sys.argv[1])

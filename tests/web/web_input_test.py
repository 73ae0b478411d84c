"""End to end: what reaches the key matrix in the browser, through the
matrix probe's page in a real, headless Chromium; the probe prints every
change of a row ("frame F row R XX") under the picture.

- The page's full-screen button switches to the full screen, and the
  browser leaving its full screen by itself brings the window back, twice,
  while no row of the matrix ever changes: no key is pressed for either.
- A key pressed and released at once, between two frames, reads as down
  at the next read of its row, once.

usage: web_input_test.py BUILD_WEB
"""

import sys
import time

import browser
from desktop import check, fail, scenario

PAGE = "tests/web/matrix_probe.html"


def printed(page):
    """The probe's lines so far."""
    return page.evaluate("document.getElementById('output').textContent").splitlines()


def row_changes(page):
    return [line.split(" ", 2)[2] for line in printed(page) if " row " in line]


def lines_until(page, done, timeout=10):
    deadline = time.time() + timeout
    while True:
        lines = printed(page)
        if done(lines) or time.time() > deadline:
            return lines
        time.sleep(0.05)


def opened(session):
    page = session.open(PAGE)
    if not page.wait_for("document.getElementById('output').textContent.includes('ready')", 30):
        fail("the probe did not start")
    return page


@scenario
def full_screen_button_presses_no_key(session):
    page = opened(session)
    page.click("fullscreen")
    check(page.wait_for("!!document.fullscreenElement", 5) and page.wait_for(
        "Module.rtsim.modes.length == 2 && Module.rtsim.modes[1][2]", 5),
          "the button switched to the full screen: %s" % page.evaluate("Module.rtsim.modes"))
    # Some frames in the full screen, then the browser leaves it by itself.
    page.wait_for("Module.rtsim.presentations > %d" % (page.evaluate("Module.rtsim.presentations") + 25), 10)
    page.evaluate("document.exitFullscreen()", await_promise=True)
    check(page.wait_for("Module.rtsim.modes.length == 3 && !Module.rtsim.modes[2][2]", 5),
          "the browser leaving its full screen brought the window back: %s" % page.evaluate("Module.rtsim.modes"))
    page.click("fullscreen")
    check(page.wait_for("Module.rtsim.modes.length == 4 && Module.rtsim.modes[3][2]", 5),
          "the button switched to the full screen again: %s" % page.evaluate("Module.rtsim.modes"))
    page.evaluate("document.exitFullscreen()", await_promise=True)
    page.wait_for("Module.rtsim.modes.length == 5", 5)
    page.wait_for("Module.rtsim.presentations > %d" % (page.evaluate("Module.rtsim.presentations") + 25), 10)
    check(row_changes(page) == [], "no row of the matrix changed meanwhile: %s" % row_changes(page))


@scenario
def a_tap_between_frames_reads_once(session):
    page = opened(session)
    for tap in range(5):
        page.key("Space", True)
        page.key("Space", False)
        lines = lines_until(page, lambda lines: sum(" row 8 FF" in line for line in lines) > tap)
    changes = [line for line in lines if " row " in line]
    frames = [int(line.split()[1]) for line in changes]
    check([line.split(" ", 2)[2] for line in changes] == ["row 8 7F", "row 8 FF"] * 5 and
          all(frames[i + 1] == frames[i] + 1 for i in range(0, len(frames), 2)),
          "each of 5 taps of Space read as down at one read of row 8, and up at the next: %s" % changes)


def main(build):
    with browser.Session(build) as session:
        full_screen_button_presses_no_key(session)
        a_tap_between_frames_reads_once(session)


if __name__ == "__main__":
    main(sys.argv[1])

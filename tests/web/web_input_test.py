"""End to end: what reaches the key matrix in the browser, through the
matrix probe's page in a real, headless Chromium; the probe prints every
change of a row ("frame F row R XX") under the picture.

- The page's full-screen button switches to the full screen, and the
  browser leaving its full screen by itself brings the window back, twice,
  while no row of the matrix ever changes: no key is pressed for either.
- A key pressed and released at once, between two frames, reads as down
  at the next read of its row, once.
- Gamepads (a stand-in for navigator.getGamepads, the browser's standard
  layout) press their keys: the south button Space, the left stick Left
  beyond half its travel; an axis that reads NaN is the middle, one beyond
  its end the end; a second pad of 4 buttons and one axis adds its north
  button (X); a pad unplugged while it holds the d-pad's up lets Up go, and
  plugged in again holds it again.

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


# Stands in for the Gamepad API before the page's own script runs: pads
# shaped as the browser's standard layout, which the test changes through
# window.testPads.
PADS = """
(() => {
  const standard = (buttons, axes) => ({
    id: 'Test pad', connected: true, mapping: 'standard', timestamp: 0,
    buttons: Array.from({length: buttons}, () => ({pressed: false, touched: false, value: 0})),
    axes: new Array(axes).fill(0)});
  window.testPad = standard;
  window.testPads = [standard(17, 4), null, null, null];
  navigator.getGamepads = () => window.testPads;
  window.addEventListener('load', () => {
    const e = new Event('gamepadconnected');
    e.gamepad = window.testPads[0];
    window.dispatchEvent(e);
  });
})();
"""


def rows_after(page, action, want, message, timeout=5):
    """Does the action (JavaScript) and checks that the rows then change
    as `want` ("row R XX" each, in order) and no more."""
    mark = len(row_changes(page))
    page.evaluate(action)
    deadline = time.time() + timeout
    while len(row_changes(page)) - mark < len(want) and time.time() < deadline:
        time.sleep(0.05)
    # A frame or two more, for a change that should not come.
    page.wait_for("Module.rtsim.presentations > %d" % (page.evaluate("Module.rtsim.presentations") + 3), 5)
    got = row_changes(page)[mark:]
    check(got == want, "%s: rows %s (want %s)" % (message, got, want))


@scenario
def gamepads_press_their_keys(session):
    session.devtools.send("Page.addScriptToEvaluateOnNewDocument", source=PADS)
    page = opened(session)
    pad = "testPads[0]"
    rows_after(page, pad + ".buttons[0].pressed = true", ["row 8 7F"], "the south button pressed Space")
    rows_after(page, pad + ".buttons[0].pressed = false", ["row 8 FF"], "and let it go")
    rows_after(page, pad + ".axes[0] = -0.4", [], "the left stick at 0.4 of its travel left pressed nothing")
    rows_after(page, pad + ".axes[0] = -0.9", ["row 10 EF"], "beyond half its travel, Left")
    rows_after(page, pad + ".axes[0] = NaN", ["row 10 FF"], "an axis at NaN is the middle")
    rows_after(page, pad + ".axes[0] = 5", ["row 10 7F"], "an axis at 5 is the right end: Right")
    rows_after(page, pad + ".axes[0] = 0", ["row 10 FF"], "and back in the middle, nothing")
    rows_after(page, "testPads[1] = testPad(4, 1); testPads[1].buttons[3].pressed = true", ["row 6 EF"],
               "a second pad of 4 buttons and 1 axis: its north button pressed X")
    rows_after(page, pad + ".buttons[12].pressed = true", ["row 10 BF"], "the first pad's d-pad up pressed Up")
    rows_after(page, "testPads[1] = null", ["row 6 FF"], "the second pad unplugged: X let go")
    rows_after(page, "window.unplugged = testPads[0]; testPads[0] = null", ["row 10 FF"],
               "the first pad unplugged while it held Up: Up let go")
    rows_after(page, "testPads[0] = window.unplugged", ["row 10 BF"], "plugged in again, still held: Up")
    rows_after(page, pad + ".buttons[12].pressed = false", ["row 10 FF"], "let go")


def main(build):
    with browser.Session(build) as session:
        full_screen_button_presses_no_key(session)
        a_tap_between_frames_reads_once(session)
        # The stand-in pads stay for the session's later pages.
        gamepads_press_their_keys(session)


if __name__ == "__main__":
    main(sys.argv[1])

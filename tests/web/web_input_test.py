"""End to end: what reaches the key matrix in the browser, through the
matrix probe's page in a real, headless Chromium; the probe prints every
change of a row ("frame F row R XX") under the picture.

- The page's full-screen button switches to the full screen, and the
  browser leaving its full screen by itself brings the window back, twice,
  while no row of the matrix ever changes: no key is pressed for either.
- A key pressed and released at once, between two frames, reads as down
  at the next read of its row, once; so do a pad's button that the
  Gamepad API shows pressed at one of the page's reads of it only, the
  press that made a pad known to the page (its gamepadconnected event),
  let go before any read, and a touch control touched and let go at once.
- Gamepads (a stand-in for navigator.getGamepads, the browser's standard
  layout) press their keys: the south button Space, the left stick Left
  beyond half its travel; an axis that reads NaN is the middle, one beyond
  its end the end; a second pad of 4 buttons and one axis adds its north
  button (X); a pad unplugged while it holds the d-pad's up lets Up go, and
  plugged in again holds it again.
- With touch emulation the page shows its touch controls, the default's
  d-pad and SPACE, LCONTROL and ENTER, each big enough for a thumb. A
  finger on a control holds its key, sliding moves the press to the next
  control (and off every control lets go), two fingers hold two keys, and
  lifting every finger lets all go. 16 fingers at once, some on no
  control, hold the keys under them and leave none held; a finger that
  comes down outside the controls and slides onto one presses nothing.
  Without touch emulation there are no controls; with ?touch in the
  address there are, and the game's page shows the keys its build chose;
  in full screen they lie over the picture.
- The game plays on a touch screen and with a pad: a touch of SPACE starts
  a game and serves, holding RIGHT moves the paddle right, the pad's start
  pauses and goes on, its d-pad's left moves the paddle left.

usage: web_input_test.py BUILD_WEB
"""

import sys
import time

import browser
import example_breakout_test as game
import examples
from desktop import check, fail, scenario

PAGE = "tests/web/matrix_probe.html"


def row_change(line):
    """A row's change the probe printed, without its frame: "row R XX"."""
    return line.split(" ", 2)[2] if " row " in line else None


def row_changes(page):
    return [change for change in map(row_change, page.printed()) if change]


def lines_until(page, done, timeout=10):
    deadline = time.time() + timeout
    while True:
        lines = page.printed()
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
    check(page.evaluate("document.getElementById('touch').hidden"), "with a fine pointer the page shows no touch controls")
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


def taps_read_once(page, tap, what, row="row 8"):
    """Five taps, each done by tap(): each reads as down at one read of the
    row, and up at the next frame's."""
    mark, lines = len(page.printed()), []
    for n in range(5):
        tap()
        lines = lines_until(page, lambda lines: sum(" %s FF" % row in line for line in lines[mark:]) > n)[mark:]
    changes = [line for line in lines if " row " in line]
    frames = [int(line.split()[1]) for line in changes]
    check([line.split(" ", 2)[2] for line in changes] == ["%s 7F" % row, "%s FF" % row] * 5 and
          all(frames[i + 1] == frames[i] + 1 for i in range(0, len(frames), 2)),
          "each of 5 taps of %s read as down at one read of %s, and up at the next: %s" % (what, row, changes))


@scenario
def a_tap_between_frames_reads_once(session):
    page = opened(session)
    taps_read_once(page, lambda: (page.key("Space", True), page.key("Space", False)), "Space")


@scenario
def pad_and_touch_taps_read_once(session):
    session.emulate_touch(True)
    page = opened(session)
    taps_read_once(page, lambda: page.evaluate("tapPad(0, 0)"), "the south button, seen at one read of the pads")
    rows_after(page, "connectPad(1, 0)", ["row 8 7F", "row 8 FF"],
               "a second pad made known by a press of its south button, let go at once: Space, once")
    rows_after(page, "connectPad(1, 9)", ["row 3 FD", "row 3 FF"], "plugged in again by its start: Enter, once")
    at = page.touch_centres()
    taps_read_once(page, lambda: (page.touch("touchStart", (0, at["SPACE"])), page.touch("touchEnd")),
                   "the SPACE control")


def rows_after(page, action, want, message, timeout=5):
    """Does the action (JavaScript, or a function) and checks that the rows then change
    as `want` ("row R XX" each, in order) and no more."""
    got = page.printed_after(action, len(want), row_change, timeout)
    check(got == want, "%s: rows %s (want %s)" % (message, got, want))


@scenario
def gamepads_press_their_keys(session):
    session.stand_in_pads()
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


@scenario
def touch_controls_press_their_keys(session):
    session.emulate_touch(True)
    page = opened(session)
    boxes = page.touch_controls()
    check([b[0] for b in boxes] == browser.DEFAULT_TOUCH_KEYS and all(b[5] for b in boxes),
          "the page shows the touch controls of the default keys: %s" % [b[0] for b in boxes])
    check(all(b[3] >= 44 and b[4] >= 44 for b in boxes), "each at least 44 x 44 pixels, for a thumb: %s"
          % [(b[0], b[3], b[4]) for b in boxes])
    at = page.touch_centres()
    box = page.evaluate("(() => { const r = document.getElementById('touch').getBoundingClientRect();"
                        " return [r.left, r.top, r.width, r.height]; })()")
    gap = (box[0] + box[2] / 2, box[1] + box[3] / 2)  # between the d-pad and the buttons
    canvas = (320, 240)

    def touch(kind, *fingers):
        return lambda: page.touch(kind, *fingers)

    rows_after(page, touch("touchStart", (0, at["LEFT"])), ["row 10 EF"], "a finger on LEFT held Left")
    rows_after(page, touch("touchMove", (0, at["UP"])), ["row 10 BF"], "slid onto UP: Up held in its place")
    rows_after(page, touch("touchStart", (0, at["UP"]), (1, at["SPACE"])), ["row 8 7F"],
               "a second finger on SPACE held Space too")
    rows_after(page, touch("touchMove", (0, at["UP"]), (1, at["ENTER"])), ["row 3 FD", "row 8 FF"],
               "the second slid onto ENTER: Enter in Space's place")
    rows_after(page, touch("touchMove", (0, gap), (1, at["ENTER"])), ["row 10 FF"],
               "the first slid off every control: Up let go")
    rows_after(page, touch("touchEnd"), ["row 3 FF"], "lifting every finger let every key go")

    spots = [at[name] for name in browser.DEFAULT_TOUCH_KEYS]
    spots += [(at["SPACE"][0] + 6, at["SPACE"][1] + 6), gap, (at["UP"][0] + 3, at["UP"][1]), (box[0] + 2, box[1] + 2)]
    spots += [(canvas[0] + 20 * i, canvas[1]) for i in range(16 - len(spots))]
    fingers = list(enumerate(spots))
    rows_after(page, touch("touchStart", *fingers), ["row 3 FD", "row 8 5F", "row 10 0F"],
               "16 fingers at once held the keys under them: Enter, Space, Left Ctrl and the arrows")
    rows_after(page, touch("touchEnd"), ["row 3 FF", "row 8 FF", "row 10 FF"], "and lifted, let every one go")
    rows_after(page, lambda: (touch("touchStart", (0, canvas))(), touch("touchMove", (0, at["SPACE"]))(),
                              touch("touchEnd")()), [],
               "a finger down on the picture, slid onto SPACE and lifted, pressed nothing")
    check(page.evaluate("JSON.stringify(Module.rtsim.touch.held)") == "{}", "the page holds no key")


@scenario
def touch_keys_of_the_pages_own(session):
    session.emulate_touch(False)
    page = session.open("examples/breakout.html?touch")
    names = page.wait_for("Module.rtsim.touch.shown && Array.from(document.querySelectorAll("
                          "'#touch [data-rtsim-key]'), e => e.dataset.rtsimKey)", 10)
    check(names == ["LEFT", "RIGHT", "SPACE", "P"],
          "with ?touch the game's page shows the controls its build chose: %s" % names)
    page.wait_for("Module.rtsim.presentations > 80", 15)
    page.click("fullscreen")
    check(page.wait_for("document.fullscreenElement && document.getElementById('touch').parentNode.id == 'screen'"
                        " && !!document.querySelector('#touch [data-rtsim-key]').offsetParent", 5),
          "in full screen the controls lie over the picture")
    page.evaluate("document.exitFullscreen()", await_promise=True)
    check(page.wait_for("!document.fullscreenElement && document.getElementById('touch').nextElementSibling.id"
                        " == 'controls'", 5), "and back in the window, under it again")


@scenario
def the_game_plays_by_touch_and_with_a_pad(session):
    session.emulate_touch(True)
    page = session.open("examples/breakout.html")
    font = examples.Font()

    def look():
        return game.Screen(font, page.canvas())

    def until(test, timeout=5):
        deadline = time.time() + timeout
        while time.time() < deadline:
            screen = look()
            if test(screen):
                return screen
            time.sleep(0.1)
        return None

    def finger(name, down):
        if down:
            page.touch("touchStart", (0, page.touch_centres()[name]))
        else:
            page.touch("touchEnd")

    def tap(name):
        finger(name, True)
        page.wait_for("Module.rtsim.presentations > %d" % (page.evaluate("Module.rtsim.presentations") + 5), 5)
        finger(name, False)

    if not page.wait_for("Module.rtsim.presentations > 80", 15):
        fail("the game showed nothing")
    tap("SPACE")
    check(until(lambda s: (s.score(), s.level(), s.lives()) == (0, "LEVEL 1", 3)) is not None,
          "a touch of SPACE started a game")
    tap("SPACE")
    first = look().field()
    check(until(lambda s: s.field() != first) is not None, "and another served: the ball flies")
    start = look().paddle()
    finger("RIGHT", True)
    moved = until(lambda s: s.paddle() is not None and s.paddle() > start + 20)
    finger("RIGHT", False)
    check(moved is not None, "holding RIGHT moved the paddle right, from %s" % start)
    pad = "testPads[0]"
    page.evaluate(pad + ".buttons[9].pressed = true")
    paused = until(lambda s: s.centred(6, 120, game.WHITE, 3) == "PAUSED")
    page.evaluate(pad + ".buttons[9].pressed = false")
    check(paused is not None, "the pad's start paused the game")
    page.wait_for("Module.rtsim.presentations > %d" % (page.evaluate("Module.rtsim.presentations") + 5), 5)
    page.evaluate(pad + ".buttons[9].pressed = true")
    going = until(lambda s: s.centred(6, 120, game.WHITE, 3) != "PAUSED")
    page.evaluate(pad + ".buttons[9].pressed = false")
    check(going is not None, "and start again went on")
    start = look().paddle()
    page.evaluate(pad + ".buttons[14].pressed = true")
    moved = until(lambda s: s.paddle() is not None and s.paddle() < start - 20)
    page.evaluate(pad + ".buttons[14].pressed = false")
    check(moved is not None, "the pad's d-pad left moved the paddle left, from %s" % start)


def main(build):
    # Tall enough to show the touch controls under the picture.
    with browser.Session(build, window=(1024, 1000)) as session:
        full_screen_button_presses_no_key(session)
        a_tap_between_frames_reads_once(session)
        # The stand-in pads stay for the session's later pages.
        gamepads_press_their_keys(session)
        pad_and_touch_taps_read_once(session)
        touch_controls_press_their_keys(session)
        touch_keys_of_the_pages_own(session)
        the_game_plays_by_touch_and_with_a_pad(session)


if __name__ == "__main__":
    main(sys.argv[1])

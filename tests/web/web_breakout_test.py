"""End to end: the example game's page, breakout, in a real, headless
Chromium: the same program as on the desktop, read back as its desktop
test reads it (tests/e2e/example_breakout_test.py).

- The title shows BREAKOUT, and left alone for ten seconds the game plays
  itself: DEMO shows and its score rises, while the music plays (the page
  hands Web Audio more than silence).
- Space starts a game: SCORE 0, LEVEL 1, three lives; Space serves and
  the ball flies.
- P pauses: PAUSED shows, the picture stands still and, after the fade,
  the page hands Web Audio silence, one level; P goes on.
- Esc ends it with status 0, and the page reports no errors.

usage: web_breakout_test.py BUILD_WEB
"""

import array
import base64
import sys
import time

import browser
import examples
import example_breakout_test as game
from desktop import check, fail

PAGE = "examples/breakout.html"
RECORD_SECONDS = 90


def look(page, font):
    return game.Screen(font, page.canvas())


def until(page, font, test, timeout):
    """The first picture for which test holds, within timeout; else None."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        screen = look(page, font)
        if test(screen):
            return screen
        time.sleep(0.1)
    return None


def moves(page, font):
    first = look(page, font).field()
    return until(page, font, lambda s: s.field() != first, 5) is not None


def handed(page):
    """Every sample handed to Web Audio so far."""
    return array.array("H", base64.b64decode(page.evaluate("Module.rtsim.audio.recorded64()")))


def main(build):
    font = examples.Font()
    with browser.Session(build) as session:
        session.devtools.send("Page.addScriptToEvaluateOnNewDocument",
                              source="window.rtsimRecordSamples = %d" % (RECORD_SECONDS * 44100))
        page = session.open(PAGE)
        if not page.wait_for("Module.rtsim.presentations > 80", 15):
            fail("no picture after the start-up (errors: %s)" % page.errors())
        title = until(page, font, lambda s: s.centred(8, 40, game.YELLOW, 5) == "BREAKOUT", 3)
        check(title is not None, "the title shows BREAKOUT")

        demo = until(page, font, lambda s: s.centred(4, 150, game.GREY, 2) == "DEMO", 20)
        check(demo is not None, "left alone on the title, it plays itself: DEMO")
        first = demo.score() or 0
        later = until(page, font, lambda s: (s.score() or 0) > first, 15)
        check(later is not None, "and the demo's score rises from %d" % first)
        music = handed(page)[-44100:]
        check(len(set(music)) > 2, "the music plays: its last second holds %d levels" % len(set(music)))

        page.press("Space", 0.15)
        started = until(page, font, lambda s: (s.score(), s.level(), s.lives()) == (0, "LEVEL 1", 3), 3)
        check(started is not None, "Space starts a game: SCORE 0, LEVEL 1, three lives")
        page.press("Space", 0.15)
        check(moves(page, font), "Space serves: the ball flies")
        page.press("KeyP", 0.15)
        paused = until(page, font, lambda s: s.centred(6, 120, game.WHITE, 3) == "PAUSED", 3)
        check(paused is not None, "P pauses: PAUSED")
        time.sleep(0.5)
        before = page.evaluate("Module.rtsim.audio.recorded")
        still = look(page, font).field()
        # A second of the program's own frames, however slow a busy
        # browser runs it.
        page.wait_for("Module.rtsim.presentations >= %d" % (page.evaluate("Module.rtsim.presentations") + 50), 30)
        check(look(page, font).field() == still, "and the picture stands still")
        silence = handed(page)[before:]
        check(len(silence) > 22050 and len(set(silence)) == 1,
              "and the page hands Web Audio silence: %d samples of %d levels" % (len(silence), len(set(silence))))
        page.press("KeyP", 0.15)
        check(moves(page, font), "P again, and it goes on")

        page.press("Escape", 0.2)
        ended = page.wait_for("Module.rtsim.ended !== null", 3)
        check(ended and page.evaluate("Module.rtsim.ended") == 0, "Esc ended it with status 0")
        errors = page.errors()
        check(not errors, "the page reported no errors: %s" % errors)


if __name__ == "__main__":
    main(sys.argv[1])

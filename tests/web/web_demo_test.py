"""End to end: rtsim-demo's page in a real, headless Chromium.

- Size: the page's own files (HTML, JS, Wasm) total 400 KB or less.
- Start-up: the test card shows within 2.5 s of the navigation (1.5 s of it
  the 75 start-up frames), exact, cell for cell and colour for colour,
  against the desktop's window (docs/test-card.png, which the desktop's
  test checks against the same card worked out from the palette), both in
  the canvas's pixels and in what the browser shows; the still card is
  presented once, never again.
- Pacing: 50 frames a second, within 1 %, over 10 s.
- Alt+Enter, held for half a second, switches once: into the browser's full
  screen, where the 320 x 240 mode shows the card 1:1 in the canvas and at
  the largest whole scale that fits, centred on black; the next press goes
  back to the window, whose 320 x 240 canvas the page shows at 2 x 2.
- The page's full-screen button does the same, and the browser leaving its
  full screen by itself (Esc) brings the library back to the window.
- The page's close button ends the program with status 0 within a second,
  and the page says that it ended.
- In a browser that holds the sound until a person clicks or presses a
  key (Chromium without the tests' autoplay setting), the page covers the
  picture with its "click to start" step and waits; a click on it, or a
  key, starts the program with its sound.

usage: web_demo_test.py BUILD_WEB [--save-screenshot PNG]
"""

import os
import sys
import time

import browser
import desktop
import examples
from desktop import check, fail
from picture import HEIGHT, WIDTH, colour_byte, describe_mismatch, expected_window

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PAGE = "demo/rtsim-demo.html"
LARGEST_PAGE = 400 * 1024
STARTUP_SECONDS = 2.5
PACING_SECONDS = 10
BANDS, BAND_HEIGHT, COLUMN_WIDTH = 48, 5, 20
MODES_BY_GRAPHIC = (1, 0, 2)


def test_card():
    """The colour byte at every picture pixel, row by row, as rtsim-demo
    draws it (demo/test_card.c)."""
    return [[colour_byte(MODES_BY_GRAPHIC[(row // BAND_HEIGHT) // 16], col // COLUMN_WIDTH, (row // BAND_HEIGHT) % 16)
             for col in range(WIDTH)] for row in range(HEIGHT)]


def page_size(build):
    base = os.path.join(build, PAGE[:-len(".html")])
    sizes = {ext: os.path.getsize(base + ext) for ext in (".html", ".js", ".wasm")}
    return sizes, sum(sizes.values())


def press_alt_enter(page, seconds=0.5):
    page.key("AltLeft", True, browser.ALT)
    page.key("Enter", True, browser.ALT)
    time.sleep(seconds)
    page.key("Enter", False, browser.ALT)
    page.key("AltLeft", False)


def wait_modes(page, count, timeout=3):
    page.wait_for("Module.rtsim.modes.length >= %d" % count, timeout)
    time.sleep(0.3)  # a second switch, if one came, would be in by now
    return page.evaluate("Module.rtsim.modes")


def full_screen_view(card, view_width, view_height):
    """What the browser shows of the 320 x 240 card in a full screen of that
    many pixels: the largest whole scale that fits, centred on black."""
    scale = min(view_width // WIDTH, view_height // HEIGHT)
    left, top = (view_width - WIDTH * scale) // 2, (view_height - HEIGHT * scale) // 2
    row_black = bytes(3 * view_width)
    picture = expected_window(card, scale)
    data = bytearray()
    for y in range(view_height):
        inside = top <= y < top + HEIGHT * scale
        if not inside:
            data += row_black
            continue
        i = (y - top) * WIDTH * scale * 3
        data += bytes(3 * left) + picture[i:i + WIDTH * scale * 3] + bytes(3 * (view_width - left - WIDTH * scale))
    return scale, bytes(data)


def main(build, save_to=None):
    sizes, total = page_size(build)
    check(total <= LARGEST_PAGE, "the page's own files total %.1f KB (HTML %.1f, JS %.1f, Wasm %.1f), at most 400 KB"
          % (total / 1024, sizes[".html"] / 1024, sizes[".js"] / 1024, sizes[".wasm"] / 1024))

    card = test_card()
    want = expected_window(card)
    desktop_card = browser.decode_png(open(os.path.join(TOP, "docs", "test-card.png"), "rb").read())
    check(desktop_card.data == want, "the desktop's window (docs/test-card.png) is the card worked out here")

    with browser.Session(build) as session:
        page = session.open(PAGE)
        if not page.wait_for("Module.rtsim.changeTimes.length >= 2", 15):
            fail("no test card within 15 s (presentations: %s)" % page.evaluate("Module.rtsim.presentations"))
        time.sleep(0.5)
        shot = page.canvas()
        check(shot.data == want, "the canvas holds the test card pixel for pixel at 2 x 2, as the desktop's window"
              " (mismatch: %s)" % describe_mismatch(shot, want))
        shown = page.screenshot("canvas")
        check(shown.data == want, "and the browser shows it so (mismatch: %s)" % describe_mismatch(shown, want))
        if save_to:
            page.screenshot().save_png(save_to)
            print("screenshot saved to " + save_to)
        changes = page.evaluate("Module.rtsim.changeTimes")
        check(changes[-1] / 1000 <= STARTUP_SECONDS,
              "the card showed %.2f s after the navigation (at most %.1f s)" % (changes[-1] / 1000, STARTUP_SECONDS))

        time.sleep(PACING_SECONDS + 0.5)
        times = page.evaluate("Module.rtsim.presentationTimes")
        window = [t for t in times if t >= times[-1] - PACING_SECONDS * 1000]
        rate = (len(window) - 1) / ((window[-1] - window[0]) / 1000)
        check(abs(rate - 50) <= 0.5, "%.3f frames a second over the last %d s (50 within 1 %%)" % (rate, PACING_SECONDS))
        check(page.evaluate("Module.rtsim.changeTimes.length") == 2,
              "the still card was presented once: no presentation changed the canvas again")

        modes = page.evaluate("Module.rtsim.modes")
        check(modes == [[320, 240, False]], "the page opened the 320 x 240 window, which it shows at 2 x 2: %s" % modes)
        press_alt_enter(page)
        modes = wait_modes(page, 2)
        check(modes[1:] == [[320, 240, True]], "Alt+Enter, held, switched once, to the 320 x 240 full screen: %s"
              % modes[1:])
        check(page.wait_for("document.fullscreenElement && document.fullscreenElement.id == 'screen'", 3),
              "the browser shows the picture in its full screen")
        time.sleep(0.3)
        full = expected_window(card, 1)
        shot = page.canvas(scaled=False)
        check(shot.data == full, "the canvas holds the card 1:1 (mismatch: %s)" % describe_mismatch(shot, full))
        view = page.evaluate("[window.innerWidth, window.innerHeight]")
        scale, view_want = full_screen_view(card, *view)
        shown = page.screenshot()
        check(shown.data == view_want, "the %d x %d full screen shows it at %d x, centred on black (mismatch: %s)"
              % (view[0], view[1], scale, describe_mismatch(shown, view_want)))
        press_alt_enter(page)
        modes = wait_modes(page, 3)
        check(modes[2:] == [[320, 240, False]], "the next Alt+Enter switched once, back to the window: %s" % modes[2:])
        check(page.wait_for("!document.fullscreenElement", 3), "the browser left its full screen")
        time.sleep(0.3)
        shot = page.canvas()
        check(shot.data == want, "back in the window the card shows at 2 x 2 (mismatch: %s)"
              % describe_mismatch(shot, want))

        page.click("fullscreen")
        modes = wait_modes(page, 4)
        check(modes[3:] == [[320, 240, True]] and page.wait_for("!!document.fullscreenElement", 3),
              "the page's full-screen button switched to the full screen: %s" % modes[3:])
        # What Esc does in a browser's full screen: the browser leaves it.
        page.evaluate("document.exitFullscreen()", await_promise=True)
        modes = wait_modes(page, 5)
        check(modes[4:] == [[320, 240, False]], "the browser leaving its full screen brought the window back: %s"
              % modes[4:])

        started = time.time()
        page.click("close")
        page.wait_for("Module.rtsim.ended !== null", 3)
        took = time.time() - started
        check(page.evaluate("Module.rtsim.ended") == 0, "the page's close button ended the program with status 0")
        check(took <= 1.0, "it ended %.2f s after the click (at most 1 s)" % took)
        notice = page.evaluate("document.getElementById('ended').hidden ? '' : document.getElementById('ended').textContent")
        check("ended" in notice, "the page shows that the program ended: %r" % notice)
        errors = page.errors()
        check(not errors, "the page reported no errors: %s" % errors)

    # As in a person's browser, which holds the sound until a click or a key.
    for start in ("a click on the picture", "a key"):
        with browser.Session(build, autoplay=False) as session:
            page = session.open(PAGE)
            time.sleep(2)
            waiting = page.evaluate("[Module.rtsim.started, Module.rtsim.presentations, "
                                    "document.getElementById('cover').hidden, Module.rtsim.audio.context.state]")
            check(waiting == [False, 0, False, "suspended"],
                  "the browser holding the sound, the page shows its cover and waits: %s" % waiting)
            if start == "a key":
                page.press("Space")
            else:
                page.click("cover")
            running = page.wait_for("Module.rtsim.presentations > 10 && Module.rtsim.audio.handed > 0 && "
                                    "Module.rtsim.audio.context.state == 'running' && "
                                    "document.getElementById('cover').hidden", 5)
            check(running, "%s started the program, with its sound" % start)


if __name__ == "__main__":
    args = sys.argv[1:]
    save = examples.save_option(args)
    main(args[0], save)

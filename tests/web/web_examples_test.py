"""End to end: the example programs' pages in a real, headless Chromium,
the same programs as on the desktop, checked as their desktop tests check
them where the picture is known exactly.

- colours: the canvas shows the labelled table of the 256 colour bytes,
  pixel for pixel (the picture the desktop's test works out).
- sprites: at start the fish faces right where the program starts it, the
  whole picture exact; held Left turns it and moves it left only.
- sound: the tune plays (the page hands Web Audio more than silence), and
  Space's effect sounds over it (levels that the tune alone did not make).
- timing: the raster bars move.
- budget: runs to its end by itself with status 0, and prints the very
  table of docs/porting.md, which the desktop measures.
Every one but budget ends with status 0 on Esc, and its page says so.

usage: web_examples_test.py BUILD_WEB
"""

import array
import base64
import re
import sys
import time

import browser
import examples
import example_budget_test as budget
import example_colours_test as colours
import example_sprites_test as sprites
from desktop import check, fail
from picture import describe_mismatch, expected_window


def open_page(session, name):
    page = session.open("examples/%s.html" % name)
    if not page.wait_for("Module.rtsim.presentations > 80", 15):
        fail("%s: no picture after its start-up (presentations: %s, errors: %s)"
             % (name, page.evaluate("Module.rtsim.presentations"), page.errors()))
    return page


def canvas_until(page, want, timeout=3):
    deadline = time.time() + timeout
    while True:
        shot = page.canvas()
        if shot.data == want or time.time() > deadline:
            return shot
        time.sleep(0.1)


def escape_ends(page, name):
    page.press("Escape", 0.2)
    ended = page.wait_for("Module.rtsim.ended !== null", 3)
    check(ended and page.evaluate("Module.rtsim.ended") == 0, "%s: Esc ended it with status 0" % name)
    errors = page.errors()
    check(not errors, "%s: the page reported no errors: %s" % (name, errors))


def test_colours(session):
    dark_from = int(re.search(r"DARK_TEXT_FROM = (\d+)", examples.source("colours/colours.c")).group(1))
    want = expected_window(colours.table(examples.Font(), dark_from))
    page = open_page(session, "colours")
    shot = canvas_until(page, want)
    check(shot.data == want, "colours: the labelled table of the 256 colour bytes, pixel for pixel (mismatch: %s)"
          % describe_mismatch(shot, want))
    escape_ends(page, "colours")


def test_sprites(session):
    scene = sprites.Scene()
    one = examples.ONE
    x0, y0, scale0 = (v * one for v in scene.start)
    want = expected_window(scene.picture((x0, y0, scale0, False)))
    page = open_page(session, "sprites")
    shot = canvas_until(page, want)
    check(shot.data == want, "sprites: at start the fish faces right at %d x, at %s (mismatch: %s)"
          % (scene.start[2], scene.start[:2], describe_mismatch(shot, want)))
    page.press("ArrowLeft", 0.4)
    time.sleep(0.15)
    x, y = sprites.check_scene(scene, page.canvas(), scale0, True, "sprites: after Left")
    check(x < x0 and y == y0, "sprites: Left moved it left only (to %g, %g)" % (x / one, y / one))
    escape_ends(page, "sprites")


def handed_since(page, start):
    """The samples handed to Web Audio since the `start`-th one."""
    return array.array("H", base64.b64decode(page.evaluate("Module.rtsim.audio.recorded64()")))[start:]


def test_sound(session):
    seconds = 6
    session.devtools.send("Page.addScriptToEvaluateOnNewDocument",
                          source="window.rtsimRecordSamples = %d" % (seconds * 44100))
    page = open_page(session, "sound")
    time.sleep(1)
    before = page.evaluate("Module.rtsim.audio.recorded")
    time.sleep(1)
    tune = handed_since(page, before)
    check(len(set(tune)) > 2, "sound: the tune plays: a second of it holds %d levels" % len(set(tune)))
    page.press("Space", 0.2)
    time.sleep(0.5)
    after = handed_since(page, before + len(tune))
    check(set(after) - set(tune), "sound: Space's effect sounds: levels the tune alone did not make")
    escape_ends(page, "sound")


def test_timing(session):
    page = open_page(session, "timing")
    first = page.canvas()
    time.sleep(0.3)
    check(page.canvas().data != first.data, "timing: the raster bars move")
    escape_ends(page, "timing")


def test_budget(session):
    page = session.open("examples/budget.html")
    if not page.wait_for("Module.rtsim.ended !== null", 200):
        fail("budget did not end by itself within 200 s")
    check(page.evaluate("Module.rtsim.ended") == 0, "budget ran to its end with status 0")
    lines = [l for l in page.evaluate("document.getElementById('output').textContent").splitlines()
             if l.startswith("|")]
    with open(budget.PORTING) as f:
        text = f.read()
    table = text[text.find(budget.BEGIN) + len(budget.BEGIN):text.find(budget.END)].strip()
    check(lines and "\n".join(lines) == table, "budget printed the table of docs/porting.md, as the desktop measures"
          " it:\n" + "\n".join(lines))


def main(build):
    for test in (test_colours, test_sprites, test_sound, test_timing, test_budget):
        with browser.Session(build) as session:
            test(session)


if __name__ == "__main__":
    main(sys.argv[1])

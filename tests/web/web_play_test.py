"""End to end: rtsim-play's page in a real, headless Chromium, played as a
user plays it.

1. The bundled tune plays at once: the header names it ("1/1 TUNE.PSG"),
   its length from the scan and the loop count; the time line advances
   with the program's own frames (its presentations, which lag the wall
   clock in a busy browser: the library drops the ticks a late program
   missed); the scopes show the tune and move; the page hands Web Audio
   its sound.
2. Space pauses (PAUSE shows, the time holds, every scope lies flat, the
   sound falls silent) and resumes, the time advancing again.
3. A PSG file chosen with the page's file picker plays next, at once: the
   header shows "2/2 B.PSG", its tone's period, its time from the start.
   PgUp and PgDn move between the two, round the list.
4. A file dropped on the page plays next too ("3/3 C.PSG").
5. A file that is no PSG file, chosen or dropped, is refused with the
   reason on the page, and the music plays on.
6. The page's close button ends the program with status 0.

usage: web_play_test.py BUILD_WEB
"""

import array
import base64
import os
import shutil
import sys
import tempfile
import time

import browser
import music
import play_screen as screen
from desktop import check, fail

PAGE = "play/rtsim-play.html"
FRAMES_A_SECOND = 50
# A canvas holds the frame presented last, or, while the next is drawn,
# the one before it.
FRAMES_SHOWN_LATE = 2
# Waits of the program's own time, in frames, and the most wall time they
# may take in a busy browser.
WAIT_FRAMES = 100
WAIT_WITHIN = 30


def watch(page, what, until, timeout):
    """Canvases until until(shot) holds; that one."""
    deadline = time.time() + timeout
    while True:
        shot = page.canvas()
        if until(shot):
            return shot
        if time.time() > deadline:
            fail("%s within %.0f s (the screen shows %r, %r; the page's output: %r)"
                 % (what, timeout, screen.text(shot, screen.NAME), screen.text(shot, screen.TIME),
                    page.evaluate("document.getElementById('output').textContent")))
        time.sleep(0.1)


def elapsed(shot):
    return screen.seconds(screen.text(shot, screen.TIME))[0]


def at_least(seconds):
    return lambda shot: (elapsed(shot) or 0) >= seconds


def presented(page):
    return page.evaluate("Module.rtsim.presentations")


def counted_canvas(page):
    """The canvas, with the program's presentations counted just before and
    just after it was read."""
    before = presented(page)
    shot = page.canvas()
    shot.frames = (before, presented(page))
    return shot


def wait_frames(page, what):
    if not page.wait_for("Module.rtsim.presentations >= %d" % (presented(page) + WAIT_FRAMES), WAIT_WITHIN):
        fail("the program presented %d frames %s within %d s" % (WAIT_FRAMES, what, WAIT_WITHIN))


def advanced(first, last):
    """The whole seconds that the time on the screen may have advanced
    between two counted canvases, by the program's own frames."""
    least = last.frames[0] - FRAMES_SHOWN_LATE - first.frames[1]
    most = last.frames[1] - (first.frames[0] - FRAMES_SHOWN_LATE)
    return max(0, int(least / FRAMES_A_SECOND)), int(most / FRAMES_A_SECOND) + 1


def named(name):
    return lambda shot: screen.text(shot, screen.NAME) == name


def handed(page, start):
    """The samples handed to Web Audio since the `start`-th one kept."""
    return array.array("H", base64.b64decode(page.evaluate("Module.rtsim.audio.recorded64()")))[start:]


def main(build):
    workdir = tempfile.mkdtemp(prefix="rtsim-web-play-")
    try:
        b = music.write_frames(os.path.join(workdir, "b.psg"), [music.tone_writes(300, 15)] * 3000)
        c = music.write_frames(os.path.join(workdir, "c.psg"), [music.tone_writes(500, 15)] * 3000)
        bad = os.path.join(workdir, "notes.txt.psg")
        with open(bad, "w") as f:
            f.write("not music\n")
        with browser.Session(build) as session:
            session.devtools.send("Page.addScriptToEvaluateOnNewDocument",
                                  source="window.rtsimRecordSamples = %d" % (120 * 44100))
            page = session.open(PAGE)
            first = watch(page, "1 s of the bundled tune", at_least(1), 15)
            time.sleep(0.2)
            second = page.canvas()
            check(screen.text(first, screen.NAME) == "1/1 TUNE.PSG", "the bundled tune plays at once: %r"
                  % screen.text(first, screen.NAME))
            length = screen.seconds(screen.text(first, screen.TIME))[1]
            check(length is not None and length > 1, "its length from the scan: %r" % screen.text(first, screen.TIME))
            check(screen.text(first, screen.LOOP) == "LOOP 0", "the loop count: %r" % screen.text(first, screen.LOOP))
            check(not screen.flat(screen.scope(first, 0)) and screen.scope(first, 0) != screen.scope(second, 0),
                  "channel A's scope shows the tune and moves")
            earlier = counted_canvas(page)
            wait_frames(page, "of the tune")
            later = counted_canvas(page)
            before, after = elapsed(earlier), elapsed(later)
            least, most = advanced(earlier, later)
            check(least >= 1 and least <= after - before <= most,
                  "the time line advances with the program's frames: %d s, then %d s (%d to %d s by its %d frames)"
                  % (before, after, least, most, later.frames[0] - earlier.frames[1]))
            sound = handed(page, 0)
            check(len(sound) > 2 * 44100 and len(set(sound[-44100:])) > 2,
                  "the page hands Web Audio the tune: %d samples, %d levels in the last second"
                  % (len(sound), len(set(sound[-44100:]))))

            page.press("Space", 0.15)
            held = watch(page, "PAUSE on the screen", lambda s: screen.text(s, screen.PAUSE) == "PAUSE", 3)
            mark = page.evaluate("Module.rtsim.audio.recorded")
            wait_frames(page, "paused")
            still = page.canvas()
            check(screen.text(still, screen.TIME) == screen.text(held, screen.TIME),
                  "the pause holds the time: %r, then %r" % (screen.text(held, screen.TIME),
                                                              screen.text(still, screen.TIME)))
            check(all(screen.flat(screen.scope(still, c)) for c in range(3)), "paused, every scope lies flat")
            quiet = handed(page, mark + 44100 // 4)
            check(len(quiet) > 44100 and len(set(quiet)) == 1, "paused, the sound is silent (%d levels)" % len(set(quiet)))
            page.press("Space", 0.15)
            watch(page, "PAUSE gone", lambda s: screen.text(s, screen.PAUSE) == "", 3)
            resumed = counted_canvas(page)
            wait_frames(page, "resumed")
            later = counted_canvas(page)
            least, most = advanced(resumed, later)
            check(least >= 1 and least <= elapsed(later) - elapsed(resumed) <= most,
                  "resumed, the time advances: %d s, then %d s (%d to %d s by the program's frames)"
                  % (elapsed(resumed), elapsed(later), least, most))

            page.choose_files("file", [b])
            shot = watch(page, "the chosen file", named("2/2 B.PSG"), 5)
            shot = watch(page, "its period", lambda s: screen.period_text(s, 0) == "12C", 2)
            check((elapsed(shot) or 0) <= 1, "the chosen file plays next, at once: %r, period 12C, its time from the"
                  " start (%r)" % (screen.text(shot, screen.NAME), screen.text(shot, screen.TIME)))
            for key, name in (("PageUp", "1/2 TUNE.PSG"), ("PageDown", "2/2 B.PSG"), ("PageDown", "1/2 TUNE.PSG")):
                page.press(key, 0.15)
                watch(page, "%s after %s" % (name, key), named(name), 3)
                print("ok: %s: %s" % (key, name))
                time.sleep(0.5)

            page.drop_files([c])
            shot = watch(page, "the dropped file", named("3/3 C.PSG"), 5)
            shot = watch(page, "its period", lambda s: screen.period_text(s, 0) == "1F4", 2)
            print("ok: a file dropped on the page plays next: %r, period 1F4" % screen.text(shot, screen.NAME))

            for give in (lambda: page.choose_files("file", [bad]), lambda: page.drop_files([bad])):
                give()
                reason = page.wait_for("document.getElementById('output').textContent.includes('not a PSG file')", 3)
                check(reason, "a file that is no PSG file is refused, the reason on the page: %r"
                      % page.evaluate("document.getElementById('output').textContent"))
                page.evaluate("document.getElementById('output').textContent = ''")
                time.sleep(0.5)
                shot = page.canvas()
                check(screen.text(shot, screen.NAME) == "3/3 C.PSG" and page.evaluate("Module.rtsim.ended") is None,
                      "and the music plays on: %r" % screen.text(shot, screen.NAME))

            page.click("close")
            ended = page.wait_for("Module.rtsim.ended !== null", 3)
            check(ended and page.evaluate("Module.rtsim.ended") == 0, "the close button ended it with status 0 (%s)"
                  % page.evaluate("[Module.rtsim.ended, Module.rtsim.presentations]"))
            errors = page.errors()
            check(not errors, "the page reported no errors: %s" % errors)
    finally:
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    main(sys.argv[1])

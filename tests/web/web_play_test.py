"""End to end: rtsim-play's page in a real, headless Chromium, played as a
user plays it.

1. The bundled tune plays at once: the header names it ("1/1 TUNE.PSG"),
   its length from the scan and the loop count; the time line advances
   with real time; the scopes show the tune and move; the page hands Web
   Audio its sound.
2. Space pauses (PAUSE shows, the time holds, every scope lies flat, the
   sound falls silent) and resumes.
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
            before = elapsed(first)
            time.sleep(2)
            after = elapsed(page.canvas())
            check(1 <= after - before <= 3, "the time line advances: %d s, then %d s 2 s later" % (before, after))
            sound = handed(page, 0)
            check(len(sound) > 2 * 44100 and len(set(sound[-44100:])) > 2,
                  "the page hands Web Audio the tune: %d samples, %d levels in the last second"
                  % (len(sound), len(set(sound[-44100:]))))

            page.press("Space", 0.15)
            held = watch(page, "PAUSE on the screen", lambda s: screen.text(s, screen.PAUSE) == "PAUSE", 3)
            mark = page.evaluate("Module.rtsim.audio.recorded")
            time.sleep(1.5)
            still = page.canvas()
            check(screen.text(still, screen.TIME) == screen.text(held, screen.TIME),
                  "the pause holds the time: %r, then %r" % (screen.text(held, screen.TIME),
                                                              screen.text(still, screen.TIME)))
            check(all(screen.flat(screen.scope(still, c)) for c in range(3)), "paused, every scope lies flat")
            quiet = handed(page, mark + 44100 // 4)
            check(len(quiet) > 44100 and len(set(quiet)) == 1, "paused, the sound is silent (%d levels)" % len(set(quiet)))
            page.press("Space", 0.15)
            resumed = watch(page, "PAUSE gone", lambda s: screen.text(s, screen.PAUSE) == "", 3)
            time.sleep(1.5)
            check(elapsed(page.canvas()) > elapsed(resumed), "resumed, the time advances")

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

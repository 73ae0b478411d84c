"""End to end: the example game, breakout, in a real X server with
Allegro's real sound driver, its sound captured.

The demo (--demo) plays itself: its status line, read back with the kit's
font, shows DEMO and a score that only rises while the bricks go, until it
has cleared the first level and plays on at LEVEL 2 with a row more. All
along the music sounds, and the paddle's blip (its tone read from the
game's source, clear of the music's notes) stands out of it again and
again, the music going on under it. The close button ends it, status 0.

Played with keys: the title shows BREAKOUT; Space starts a game at SCORE 0,
LEVEL 1, three lives, the ball on the paddle, which the arrow keys move; Space
serves and the ball flies; P pauses: PAUSED, the picture stands still and the
sound falls silent for as long as the pause; P again and it goes on; Esc
ends it with status 0. A music file that cannot be played ends it at once
with status 1 and a message, before any window opens.

usage: example_breakout_test.py BREAKOUT [--save-screenshot PNG]
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

import audio
import desktop
import examples
from desktop import check
from picture import shown

WINDOW = 0.05  # seconds a window of the analysis
LEVEL_WAIT = 200  # seconds the demo may take for its first level, on a slow machine too

SOURCE = examples.source("breakout/breakout.c")


def constant(name):
    return int(re.search(r"\b%s = (\d+)" % name, SOURCE).group(1))


STATUS_Y, BRICKS_TOP, BRICK_W, BRICK_H, COLUMNS = (constant(n) for n in
                                                   ("STATUS_H", "BRICKS_TOP", "BRICK_W", "BRICK_H", "COLUMNS"))
PADDLE_Y, PADDLE_W = constant("PADDLE_Y"), constant("PADDLE_W")
BOUNCE_HZ = 110793.7 / int(re.search(r"kBounceSteps\[\] = \{\{(\d+), 0", SOURCE).group(1))

# The colours, as the game's source names them (kit colour bytes).
WHITE = examples.text_colour(15)
GREY = examples.text_colour(8)
YELLOW = shown(14 << 4 | 3)  # RT_TINTED(14, RT_TINT_ORANGE)
HEART = shown(11 << 4 | 11)  # luminance B of the heart, RT_TINT_ROSE
BLACK = shown(0x0A)


def text_x(length, scale):
    """Where a centred text of `length` characters starts."""
    return (320 - (length * 6 - 1) * scale) // 2


class Screen:
    """What a screenshot of the game shows."""

    def __init__(self, font, shot):
        self.shot = shot
        self.pic = examples.picture_of(shot)
        self.font = font

    def read(self, x, y, length, colour, scale=1):
        return self.font.read(self.pic, x, y, length, colour, scale).rstrip()

    def score(self):
        text = self.read(4, 4, 12, WHITE)
        m = re.fullmatch(r"SCORE (\d+)", text)
        return int(m.group(1)) if m else None

    def level(self):
        return self.read(text_x(7, 1), 4, 7, WHITE)

    def centred(self, length, y, colour, scale):
        return self.read(text_x(length, scale), y, length, colour, scale)

    def lives(self):
        return sum(self.pic(308 - 10 * i + 1, 6) == HEART for i in range(3))

    def bricks(self):
        """The bricks standing, by row, from the colour in each brick's middle."""
        rows = []
        for r in range(7):
            y = BRICKS_TOP + r * BRICK_H + BRICK_H // 2
            rows.append(sum(self.pic(c * BRICK_W + BRICK_W // 2, y) != BLACK for c in range(COLUMNS)))
        return rows

    def paddle(self):
        """The paddle's left edge, from its middle row."""
        row = [x for x in range(320) if self.pic(x, PADDLE_Y + 3) != BLACK]
        return row[0] if row else None

    def field(self):
        """The pixels of the field under the status line, as one value."""
        return bytes(self.shot.data[640 * 3 * 2 * (STATUS_Y + 4):])


def look(xvfb, wid, font):
    return Screen(font, desktop.screenshot(xvfb, wid))


def moves(xvfb, wid, font):
    """Whether the field changes within a few seconds (a ball that is lost
    comes back on the paddle and is served again by itself)."""
    first = look(xvfb, wid, font).field()
    deadline = time.time() + 5
    while time.time() < deadline:
        time.sleep(0.1)
        if look(xvfb, wid, font).field() != first:
            return True
    return False


def quiet_runs(windows, level):
    """(first, last) of each run of windows whose swing stays within level."""
    return audio.bursts([level + 1 if max(w) - min(w) <= level else 0 for w in windows], level)


def play_demo(program, font, workdir, save_to):
    jack = audio.Jack(workdir)
    try:
        env, capture = jack.capture_env()
        with desktop.Xvfb() as xvfb:
            run = desktop.Program([program, "--demo"], xvfb.env(**env))
            try:
                wid = desktop.find_window(xvfb)
                time.sleep(2.5)
                shots = [look(xvfb, wid, font) for _ in range(5) if not time.sleep(0.25)]
                check(any(s.centred(4, 150, GREY, 2) == "DEMO" for s in shots), "the demo shows DEMO")
                first = shots[-1]
                check(first.level() == "LEVEL 1" and first.lives() == 3 and not any(first.bricks()[2:]),
                      "it plays LEVEL 1 with three lives and two rows of bricks (%r, %d, %r)"
                      % (first.level(), first.lives(), first.bricks()))
                started = time.time()
                # Level 1's bricks are its two rows: the ball, where it
                # crosses the empty rows below them, would count as one.
                scores, standing, saved, worth = [first.score()], [sum(first.bricks()[:2])], False, []
                screen = first
                while time.time() - started < LEVEL_WAIT:
                    time.sleep(1)
                    screen = look(xvfb, wid, font)
                    if screen.level() == "LEVEL 2":
                        break
                    if screen.score() is not None:
                        scores.append(screen.score())
                        top, second = screen.bricks()[:2]
                        standing.append(top + second)
                        worth.append(screen.score() == 20 * (10 - top) + 10 * (10 - second))
                    if save_to and not saved and 8 <= standing[-1] <= 14 and screen.lives() == 3:
                        screen.shot.save_png(save_to)
                        print("screenshot saved to " + save_to)
                        saved = True
                took = time.time() - started
                print("  scores %s" % scores)
                print("  bricks standing %s" % standing)
                check(screen.level() == "LEVEL 2", "the demo cleared level 1 and plays LEVEL 2 (after %.0f s)" % took)
                check(screen.bricks()[2] > 0, "with a third row of bricks (%r)" % screen.bricks())
                check(all(a <= b for a, b in zip(scores, scores[1:])) and scores[-1] > scores[0],
                      "its score only rose: %d to %d" % (scores[0], scores[-1]))
                check(all(a >= b for a, b in zip(standing, standing[1:])) and standing[-1] < standing[0],
                      "and the bricks went: %d to %d" % (standing[0], standing[-1]))
                check(all(worth), "the score is the bricks' worth, 20 a brick of the top row, 10 of the second, "
                      "in %d of %d pictures" % (sum(worth), len(worth)))
                desktop.close_request(xvfb, wid)
                check(run.wait(5) == 0, "the close button ended it with status 0")
            finally:
                run.kill()
    finally:
        jack.stop()

    windows = audio.windows_of(capture, WINDOW)
    sounding = [w for w in windows if max(w) - min(w) > 500]
    check(len(windows) > 400 and len(sounding) >= 0.9 * len(windows),
          "the music sounds in %d of %d windows" % (len(sounding), len(windows)))
    found, quiet = audio.note_bursts(windows, BOUNCE_HZ)
    print("  the paddle's blip at %.1f Hz: median power %.0f, %d bursts" % (BOUNCE_HZ, quiet, len(found)))
    check(len(found) >= 8, "the paddle's blip stands out of the music again and again: %d times" % len(found))
    check(all((last - first + 1) * WINDOW <= 0.2 for first, last in found),
          "each blip is short: the longest %.2f s" % max((last - first + 1) * WINDOW for first, last in found))
    # The blip alone would be a square wave, 81 % of its power in its
    # fundamental; the music under it takes a share.
    share = max(2 * audio.goertzel(w, BOUNCE_HZ) / audio.variance(w) for first, last in found
                for w in windows[first:last + 1])
    check(share < 0.65, "the music goes on under each blip: the blip has at most %.0f %% of a window" % (100 * share))


def hold(xvfb, key, seconds=0.12):
    desktop.hold_keys(xvfb, key, seconds)
    time.sleep(0.1)


def play_with_keys(program, font, workdir):
    jack = audio.Jack(workdir)
    try:
        env, capture = jack.capture_env()
        with desktop.Xvfb() as xvfb:
            run = desktop.Program([program], xvfb.env(**env))
            try:
                wid = desktop.find_window(xvfb)
                time.sleep(2.5)
                title = look(xvfb, wid, font)
                check(title.centred(8, 40, YELLOW, 5) == "BREAKOUT", "the title shows BREAKOUT")
                desktop.focus(xvfb, wid)
                hold(xvfb, "space")
                game = look(xvfb, wid, font)
                check((game.score(), game.level(), game.lives()) == (0, "LEVEL 1", 3),
                      "Space starts a game: SCORE 0, LEVEL 1, three lives (%r, %r, %d)"
                      % (game.score(), game.level(), game.lives()))
                start = game.paddle()
                hold(xvfb, "Left", 0.5)
                left = look(xvfb, wid, font).paddle()
                hold(xvfb, "Right", 0.3)
                right = look(xvfb, wid, font).paddle()
                check(left < start and right > left, "the arrows move the paddle: %d, left to %d, right to %d"
                      % (start, left, right))
                hold(xvfb, "space")
                check(moves(xvfb, wid, font), "Space serves: the ball flies")
                # Paused on its way up, before it reaches a brick: no effect
                # sounds into the pause.
                paused_at = time.time()
                hold(xvfb, "p")
                time.sleep(0.3)
                a = look(xvfb, wid, font)
                time.sleep(1)
                b = look(xvfb, wid, font)
                check(a.centred(6, 120, WHITE, 3) == "PAUSED", "P pauses: PAUSED")
                check(a.field() == b.field(), "and the picture stands still")
                time.sleep(1.5)
                pause = time.time() - paused_at
                hold(xvfb, "p")
                check(moves(xvfb, wid, font), "P again, and it goes on")
                time.sleep(2)
                desktop.escape_ends(xvfb, wid, run)
            finally:
                run.kill()
    finally:
        jack.stop()

    windows = audio.windows_of(capture, WINDOW)
    silent = quiet_runs(windows, 40)
    print("  quiet runs (windows): %s" % silent)
    longest = max(((last - first + 1) * WINDOW for first, last in silent), default=0)
    check(abs(longest - pause) < 0.5,
          "the sound falls silent for as long as the pause: %.2f s of %.2f s" % (longest, pause))
    sounding = sum(max(w) - min(w) > 500 for w in windows)
    check(sounding * WINDOW >= len(windows) * WINDOW - pause - 1.5,
          "and sounds all the rest of the time: %.1f s of %.1f s" % (sounding * WINDOW, len(windows) * WINDOW))


def unplayable_music(program, workdir):
    missing = os.path.join(workdir, "missing.psg")
    started = time.time()
    result = subprocess.run([program, missing], capture_output=True, text=True, timeout=10)
    check(result.returncode == 1 and missing in result.stderr and time.time() - started < 1,
          "music that cannot be played: status 1 at once, with %r" % result.stderr.strip())


def main(program, save_to=None):
    desktop.require_tools()
    font = examples.Font()
    workdir = tempfile.mkdtemp(prefix="rtsim-breakout-")
    try:
        unplayable_music(program, workdir)
        play_with_keys(program, font, workdir)
        play_demo(program, font, workdir, save_to)
    finally:
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    args = sys.argv[1:]
    save = examples.save_option(args)
    main(args[0], save)

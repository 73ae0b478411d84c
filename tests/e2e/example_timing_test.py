"""End to end: the timing example in a real X server, its meter read back.

Above the meter every picture row is one colour across the screen, a bar's
or the sky's (tints and layout read from the example's source), in every
screenshot of a span taken at random moments, and the bars move: the span
shows at least three different pictures. The meter's text, read with the
examples' font, gives WORK and TIME of a frame and the frame's number.
Each row is a 320-wide blit, 25 + 15 + 320 cycles by the reference, and
each line ends at a line boundary, so with a LOAD of l cycles a line the
waits come to 240 x (1368 - 360 - l): TIME - WORK must be exactly that.
The frame number counts 50 a second of the program's own time (its
cycles charged, read from its cycle count: on a busy machine that time
lags the wall clock, as the library drops the ticks a late program
missed); with Up pressed four times (LOAD 1024, over a line) every row
takes two lines, TIME passes a frame, OVER shows, the bar turns red and
the count falls to 25 a second; one Down (LOAD 768) brings 50 back. Esc
ends it with status 0.

usage: example_timing_test.py TIMING [--save-screenshot PNG]
"""

import re
import sys
import time

import desktop
import examples
import memory
from desktop import check, fail, scenario
from picture import shown

CYCLES_PER_LINE, CYCLES_PER_FRAME, ROWS = 1368, 425448, 240
ROW_BLIT = 25 + 15 + 320
FRAMES_A_SECOND = 50
KEY_READS = 3  # Esc, Up and Down at the start of the frame, 1 cycle each, in its first line


class Meter:
    def __init__(self):
        text = examples.source("timing/timing.c")
        number = lambda name: int(re.search(r"\b%s = (\d+)" % name, text).group(1))
        self.text_y = number("METER_Y")
        self.bar_y = number("METER_BAR_Y")
        self.second_y = self.bar_y + number("METER_BAR_HEIGHT") + 4
        self.step = number("LOAD_STEP")
        tints = re.search(r"kBarTints\[BARS\] = \{(.*?)\};", text, re.S).group(1)
        shape = re.search(r"kBarShape\[BAR_ROWS\] = \{(.*?)\};", text, re.S).group(1)
        bar_tints = [int(b) << 2 | int(r) for b, r in re.findall(r"RT_COLOUR\(0, (\d), (\d)\)", tints)]
        sky = examples.tint(text, "SKY_TINT")
        self.row_colours = {shown(b << 4 | t) for t in bar_tints for b in map(int, shape.split(","))}
        self.row_colours |= {shown(b << 4 | sky) for b in range(4)}
        self.over = examples.tint(text, "OVER")
        self.font = examples.Font()

    def read(self, shot):
        picture, white = examples.picture_of(shot), examples.text_colour(15)
        first = self.font.read(picture, 4, self.text_y, 40, white)
        second = self.font.read(picture, 4, self.second_y, 40, white)
        m = re.match(r"WORK +(\d+) +TIME +(\d+) +OF +(\d+)", first)
        n = re.match(r"LOAD +(\d+) A LINE +FRAME +(\d+) *(OVER)?", second)
        if not m or not n:
            fail("the meter reads %r / %r" % (first, second))
        return {"work": int(m.group(1)), "time": int(m.group(2)), "frame_cycles": int(m.group(3)),
                "load": int(n.group(1)), "frame": int(n.group(2)), "over": bool(n.group(3))}


def rows_above_meter(meter, shot):
    return [tuple(shot.pixel(2 * x, 2 * y) for x in range(0, 320, 7)) for y in range(meter.text_y - 4)]


def frame_shown(meter, xvfb, wid, frames):
    """A screenshot, the frame number the meter shows in it, once two
    screenshots in a row agree within a few frames (one taken between the
    updates of a frame's rows may show a number half drawn), and the
    program's own time in frames midway through that screenshot."""
    shot = desktop.screenshot(xvfb, wid)
    for _ in range(20):
        before = frames.count()
        after = desktop.screenshot(xvfb, wid)
        if 0 <= meter.read(after)["frame"] - meter.read(shot)["frame"] <= 5:
            break
        shot = after
    return after, meter.read(after)["frame"], (before + frames.count()) / 2


def rate(meter, xvfb, wid, frames, seconds=2.0):
    """Frames a second of the program's own time, from the frame numbers
    the meter shows, over the program's frames between the middles of the
    two screenshots (each took the picture at some moment between its
    start and its end)."""
    _, start, first = frame_shown(meter, xvfb, wid, frames)
    if not frames.wait(seconds * FRAMES_A_SECOND, 30):
        fail("the program did not run %.0f frames within 30 s" % (seconds * FRAMES_A_SECOND))
    _, end, last = frame_shown(meter, xvfb, wid, frames)
    return (end - start) / ((last - first) / FRAMES_A_SECOND)


def check_waits(values, what):
    lines_a_row = (ROW_BLIT + values["load"]) // CYCLES_PER_LINE + 1
    waits = ROWS * (lines_a_row * CYCLES_PER_LINE - ROW_BLIT - values["load"]) - KEY_READS
    check(values["time"] - values["work"] == waits,
          "%s: TIME %d - WORK %d is the %d cycles of waits for %d line boundaries a row"
          % (what, values["time"], values["work"], waits, lines_a_row))


@scenario
def play(program, save_to):
    desktop.require_tools()
    meter = Meter()
    with desktop.Xvfb() as xvfb:
        run = desktop.Program([program], xvfb.env())
        try:
            wid = desktop.find_window(xvfb)
            frames = memory.Frames(run.proc.pid, program)
            time.sleep(2.5)
            shots = desktop.sample(xvfb, wid, 1.5)
            rows = [rows_above_meter(meter, s) for s in shots]
            check(all(len(set(r)) == 1 and r[0] in meter.row_colours for s in rows for r in s),
                  "every row above the meter is one colour, a bar's or the sky's, in all %d screenshots" % len(rows))
            check(len({str(r) for r in rows}) >= 3, "the bars move: %d different pictures in %d screenshots"
                  % (len({str(r) for r in rows}), len(rows)))
            values = meter.read(shots[-1])
            if save_to:
                shots[-1].save_png(save_to)
                print("screenshot saved to " + save_to)
            check(values["load"] == 0 and values["frame_cycles"] == CYCLES_PER_FRAME and not values["over"],
                  "the meter shows LOAD 0, a frame of %d cycles, not OVER" % CYCLES_PER_FRAME)
            check_waits(values, "LOAD 0")
            check(ROWS * CYCLES_PER_LINE < values["time"] < CYCLES_PER_FRAME,
                  "TIME %d: the rows' 240 lines and the meter, within a frame" % values["time"])
            fps = rate(meter, xvfb, wid, frames)
            check(47 <= fps <= 51, "%.1f frames a second" % fps)

            desktop.focus(xvfb, wid)
            for _ in range(4):
                desktop.hold_keys(xvfb, "Up", 0.15)
                time.sleep(0.25)
            time.sleep(0.2)
            shot = desktop.screenshot(xvfb, wid)
            values = meter.read(shot)
            check(values["load"] == 4 * meter.step and values["over"], "four presses of Up: LOAD %d, OVER"
                  % values["load"])
            check_waits(values, "LOAD %d" % values["load"])
            check(values["time"] > CYCLES_PER_FRAME, "TIME %d: more than a frame" % values["time"])
            check(shot.pixel(2 * 2, 2 * (meter.bar_y + 2)) == shown(0xF0 | meter.over), "the bar is red")
            fps = rate(meter, xvfb, wid, frames)
            check(23 <= fps <= 26, "the rate halves: %.1f frames a second" % fps)

            desktop.hold_keys(xvfb, "Down", 0.15)
            time.sleep(0.3)
            values = meter.read(desktop.screenshot(xvfb, wid))
            check(values["load"] == 3 * meter.step and not values["over"], "one Down: LOAD %d, not OVER"
                  % values["load"])
            check_waits(values, "LOAD %d" % values["load"])
            fps = rate(meter, xvfb, wid, frames)
            check(47 <= fps <= 51, "and the full rate again: %.1f frames a second" % fps)

            desktop.escape_ends(xvfb, wid, run)
        finally:
            run.kill()


if __name__ == "__main__":
    args = sys.argv[1:]
    save = examples.save_option(args)
    play(args[0], save)

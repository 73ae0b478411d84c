"""End to end: key taps shorter than a frame, in a real X server.

xdotool's quick tap presses and releases a key within a millisecond, far
inside one frame, so that the key array alone shows it to a program that
reads the matrix once a frame about never. Each of 20 taps of Space, at
random moments, reads as down at the next read of row 8, once (7F, then FF
again before the next tap: on a busy machine xdotool itself may be late
with the release, and the key is then really down for some frames), and
is a press to the kit (rtk_KeyPressed). Space held
for half a second reads as down from its press to its release, frame after
frame, and is one press.

usage: taps_test.py MATRIX_PROBE
"""

import queue
import subprocess
import sys
import time

import desktop
from desktop import check, scenario

TAPS = 20


def lines_until(program, done, timeout=15):
    """The program's lines until done(lines) holds or the time is up."""
    seen, deadline = [], time.time() + timeout
    while not done(seen) and time.time() < deadline:
        try:
            seen.append(program.lines.get(timeout=0.2))
        except queue.Empty:
            pass
    return seen


def frames_of(lines, text):
    """The frame numbers of the lines "frame F <text>"."""
    found = []
    for line in lines:
        words = line.split(" ", 2)
        if len(words) == 3 and words[0] == "frame" and words[2] == text:
            found.append(int(words[1]))
    return found


def tap_space(xvfb, rng):
    for _ in range(TAPS):
        # A press and a release 1 ms apart (xdotool waits half its delay
        # between them).
        subprocess.run(["xdotool", "key", "--delay", "2", "space"], env=xvfb.env(), check=True)
        time.sleep(rng.uniform(0.08, 0.2))


def started(xvfb, probe, *args):
    program = desktop.Program([probe] + list(args), xvfb.env())
    program.expect_line("ready", 30)
    wid = desktop.find_window(xvfb)
    desktop.focus(xvfb, wid)
    return program, wid


def ended(xvfb, program, wid):
    desktop.close_request(xvfb, wid)
    check(program.wait(10) == 0, "the probe ended with status 0 at the close request")


@scenario
def taps_read_by_the_matrix(xvfb, probe, rng):
    program, wid = started(xvfb, probe)
    try:
        tap_space(xvfb, rng)
        lines = lines_until(program, lambda seen: len(frames_of(seen, "row 8 FF")) >= TAPS)
        downs, ups = frames_of(lines, "row 8 7F"), frames_of(lines, "row 8 FF")
        check(len(downs) == TAPS, "each of %d taps of Space read as down once: %d seen" % (TAPS, len(downs)))
        ends = downs[1:] + [float("inf")]
        check(len(ups) == len(downs) and all(down < up <= end for down, up, end in zip(downs, ups, ends)),
              "each tap read as down from one frame's read of row 8 and as up again before the next tap: "
              "downs %s, ups %s" % (downs, ups))
        others = [line for line in lines if " row " in line and " row 8 " not in line]
        check(not others, "no other row changed: %s" % others)
        subprocess.run(["xdotool", "keydown", "space"], env=xvfb.env(), check=True)
        time.sleep(0.5)
        subprocess.run(["xdotool", "keyup", "space"], env=xvfb.env(), check=True)
        lines = lines_until(program, lambda seen: frames_of(seen, "row 8 FF"))
        downs, ups = frames_of(lines, "row 8 7F"), frames_of(lines, "row 8 FF")
        check(len(downs) == 1 and len(ups) == 1 and ups[0] - downs[0] >= 5,
              "Space held for 0.5 s read as down at every frame from its press to its release (frames %s to %s)"
              % (downs, ups))
    finally:
        ended(xvfb, program, wid)
        program.kill()


@scenario
def taps_are_the_kits_presses(xvfb, probe, rng):
    program, wid = started(xvfb, probe, "kit")
    try:
        tap_space(xvfb, rng)
        lines = lines_until(program, lambda seen: len(frames_of(seen, "pressed SPACE")) >= TAPS, timeout=5)
        presses = frames_of(lines, "pressed SPACE")
        check(len(presses) == TAPS, "each of %d taps of Space was a press to the kit: %d seen" % (TAPS, len(presses)))
        others = [line for line in lines if "pressed" in line and "SPACE" not in line]
        check(not others, "no other key was pressed: %s" % others)
    finally:
        ended(xvfb, program, wid)
        program.kill()


def main(probe):
    desktop.require_tools()
    rng = desktop.rng()
    with desktop.Xvfb() as xvfb:
        taps_read_by_the_matrix(xvfb, probe, rng)
        taps_are_the_kits_presses(xvfb, probe, rng)


if __name__ == "__main__":
    main(sys.argv[1])

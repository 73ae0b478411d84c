"""End to end: rtsim-play given what is no music, or music no one could end.

- A path that is no regular file (a FIFO, a directory, a device) is refused
  with "not a regular file", and a PSG file with nothing after its
  signature with "holds no music": status 1 and that one line, at once,
  before any window opens (the library's start-up alone takes 1.5 s).
- A 2 GB sparse file of zeros after the signature is a frame of a billion
  register writes: the program still plays at its pace (50 frames a second
  at most, as the library paces it, and on a busy machine as slow as that
  makes it, the library dropping the ticks a late program missed, but
  never stuck in that frame) and answers Esc and the close button within
  0.2 s.

usage: hostile_files_test.py RTSIM_PLAY
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

import desktop
import ending
import memory
from desktop import check, scenario

ANSWER_WITHIN = 0.2
CYCLES_A_FRAME = 425448
# The pace is counted in whole frames: over 2 s one frame more or less is
# half a frame a second.
PACE_SPAN = 2.0
# The slowest pace a busy machine leaves the program, far above a frame that
# tried to make its billion writes (none in 2 s).
SLOWEST_PACE = 10


@scenario
def refusals(play, workdir, env):
    fifo = os.path.join(workdir, "music.fifo")
    os.mkfifo(fifo)
    bare = os.path.join(workdir, "bare.psg")
    with open(bare, "wb") as f:
        f.write(b"PSG\x1a")
    cases = [(fifo, "not a regular file"), (workdir, "not a regular file"),
             ("/dev/zero", "not a regular file"), (bare, "holds no music")]
    for path, message in cases:
        started = time.time()
        try:
            result = subprocess.run([play, path], env=env, capture_output=True, text=True, timeout=5)
        except subprocess.TimeoutExpired:
            check(False, "%s: rtsim-play answers within 5 s" % path)
        took = time.time() - started
        lines = ending.own_lines(result.stderr)
        check(result.returncode == 1 and lines == ["rtsim-play: %s: %s" % (path, message)] and took < 1,
              "%s: status 1 in %.2f s with %r" % (path, took, result.stderr.strip()))


@scenario
def answers(xvfb, env, play, zeros, request, name):
    program = desktop.Program([play, zeros], env)
    try:
        wid = desktop.find_window(xvfb)
        time.sleep(2.5)  # the start-up frames, then a second of the music
        variables = memory.Variables(program.proc.pid, play)
        cycles, started = variables.u32("__rt_TotalCycles"), time.time()
        time.sleep(PACE_SPAN)
        pace = ((variables.u32("__rt_TotalCycles") - cycles) & 0xFFFFFFFF) / CYCLES_A_FRAME / (time.time() - started)
        asked = request(xvfb, wid)
        end = ending.wait_ending(program, asked, 5)
        check(SLOWEST_PACE <= pace <= 52.5, "on a file of zeros the program plays at %.1f frames a second" % pace)
        check(end.kind == "status 0" and end.seconds <= ANSWER_WITHIN, "%s answered: %r" % (name, end))
    finally:
        program.kill()


def escape(xvfb, wid):
    desktop.focus(xvfb, wid)
    subprocess.run(["xdotool", "keydown", "Escape"], env=xvfb.env(), check=True)
    return time.time()


def close(xvfb, wid):
    desktop.close_request(xvfb, wid)
    return time.time()


def main(play):
    desktop.require_tools()
    workdir = tempfile.mkdtemp(prefix="rtsim-hostile-")
    try:
        zeros = os.path.join(workdir, "zeros.psg")
        with open(zeros, "wb") as f:
            f.write(b"PSG\x1a")
            f.truncate(2 << 30)
        no_device = os.path.join(workdir, "no-device.conf")
        open(no_device, "w").close()
        with desktop.Xvfb() as xvfb:
            refusals(play, workdir, xvfb.env())
            # Silent, so that only the player's work is timed.
            silent = xvfb.env(ALSA_CONFIG_PATH=no_device)
            answers(xvfb, silent, play, zeros, escape, "Esc")
            subprocess.run(["xdotool", "keyup", "Escape"], env=xvfb.env())
            answers(xvfb, silent, play, zeros, close, "the close button")
    finally:
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    main(sys.argv[1])

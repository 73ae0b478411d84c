"""End to end: sessions recorded in a real X server and replayed headless.

The replay probe (a block that the arrow keys move) is recorded while keys
are held, then ended by the close button. Replayed with no DISPLAY at all,
headless, it matches every picture of the recording, prints what the
recorded run printed (the frames, and those in which the keys moved the
block), and takes a fraction of the recorded run's time. The same program
with one drawing changed from picture K on replays to a line naming
picture K; a file of random bytes is refused at start-up, naming the file.

breakout's demo, recorded for 30 s, replays with every picture matched,
as many as the recording holds; the probe replaying it (another
program's recording) says where it differs, and ends.

usage: replay_test.py REPLAY_PROBE BREAKOUT
"""

import os
import random
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time

import desktop
from desktop import check, require, scenario

BREAKOUT_SECONDS = 30


def record(program, args, path, xvfb, act):
    """Runs the program in the X server, recording to path, does act(wid)
    and then closes the window as a user does: its stdout lines and how
    long it ran."""
    started = time.time()
    run = desktop.Program([program] + args, xvfb.env(RTSIM_RECORD=path))
    try:
        wid = desktop.find_window(xvfb)
        act(wid)
        desktop.close_request(xvfb, wid)
        require(run.wait(30) == 0, "the recorded run ended with status 0 at the close request")
    finally:
        run.kill()
    lasted = time.time() - started
    return run.lines_at_end(), lasted, run.stderr_at_end()


def replay(program, args, path):
    """The program replayed headless, without any X display: its status,
    stdout lines, stderr and how long it took."""
    env = dict(os.environ, RTSIM_HEADLESS="1", RTSIM_REPLAY=path)
    env.pop("DISPLAY", None)
    started = time.time()
    done = subprocess.run([program] + args, env=env, capture_output=True, text=True, timeout=120)
    return done.returncode, done.stdout.splitlines(), done.stderr, time.time() - started


def recorded_pictures(path):
    """The count in the recording's end record."""
    with open(path, "rb") as f:
        data = f.read()
    require(len(data) > 21 and data[-5:-4] == b"E", "the recording ends with its end record")
    return struct.unpack("<I", data[-4:])[0]


@scenario
def key_session(probe, workdir):
    path = os.path.join(workdir, "keys.rec")
    with desktop.Xvfb() as xvfb:
        def press(wid):
            desktop.focus(xvfb, wid)
            time.sleep(0.3)
            desktop.hold_keys(xvfb, "Right", 0.6)
            desktop.hold_keys(xvfb, "Up+space", 0.5)
            desktop.hold_keys(xvfb, "Left", 0.4)
            time.sleep(0.3)

        lines, lasted, _ = record(probe, [], path, xvfb, press)
    ends = [l for l in lines if l.startswith("frames ")]
    require(ends, "the recorded run printed its frames (%s)" % lines)
    frames, moved = map(int, re.match(r"frames (\d+) moved (\d+)", ends[0]).groups())
    check(moved > 0, "the keys held moved the block in %d of %d frames" % (moved, frames))
    check(recorded_pictures(path) == frames, "the recording holds the %d pictures shown" % frames)

    status, out, err, took = replay(probe, [], path)
    check(status == 0, "the headless replay ended with status 0 (%r)" % err)
    check("rtsim: replay matched %d frames\n" % frames in err, "it matched all %d frames: %r" % (frames, err))
    check(ends[0] in out, "it printed what the recorded run did: %r" % out)
    check(took < lasted / 2, "in a fraction of the recorded run's time: %.2f s for %.2f s" % (took, lasted))

    change_at = frames // 2
    status, out, err, _ = replay(probe, ["--change-at", str(change_at)], path)
    check("rtsim: replay differs from the recording at frame %d (picture)\n" % change_at in err,
          "with the block drawn a pixel lower from picture %d on, the replay names it: %r" % (change_at, err))
    check(status == 0 and "frames %d moved" % (change_at + 1) in " ".join(out),
          "and the quit flag ended the program at that picture: %r" % out)

    junk = os.path.join(workdir, "junk.rec")
    with open(junk, "wb") as f:
        f.write(bytes(random.Random(1).getrandbits(8) for _ in range(10000)))
    status, out, err, _ = replay(probe, [], junk)
    check(status == 1 and "RTSIM_REPLAY: %s: not a recording of an rtsim session" % junk in err,
          "a recording of random bytes is refused at start-up, naming the file (status %d, %r)" % (status, err))


@scenario
def breakout_demo(breakout, workdir):
    path = os.path.join(workdir, "breakout.rec")
    with desktop.Xvfb() as xvfb:
        record(breakout, ["--demo"], path, xvfb, lambda wid: time.sleep(BREAKOUT_SECONDS))
    pictures = recorded_pictures(path)
    check(pictures > 0, "%d s of the demo recorded: %d pictures" % (BREAKOUT_SECONDS, pictures))
    status, _, err, took = replay(breakout, ["--demo"], path)
    check(status == 0 and "rtsim: replay matched %d frames\n" % pictures in err,
          "replayed headless, every picture matched (status %d, %r), in %.1f s" % (status, err, took))


@scenario
def another_programs_recording(probe, workdir):
    path = os.path.join(workdir, "breakout.rec")
    require(os.path.exists(path), "breakout's recording is there")
    status, out, err, _ = replay(probe, [], path)
    check(re.search(r"rtsim: replay differs from the recording at frame \d+ \((picture|sound|reads)\)\n", err)
          and status == 0, "the probe replaying breakout's recording says where it differs and ends (%r)" % err)


def main(probe, breakout):
    desktop.require_tools()
    workdir = tempfile.mkdtemp(prefix="rtsim-replay-")
    try:
        key_session(probe, workdir)
        breakout_demo(breakout, workdir)
        another_programs_recording(probe, workdir)
    finally:
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    main(*sys.argv[1:])

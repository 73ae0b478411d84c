"""End to end: the X server dies under a running program.

Each run starts a private Xvfb and the program in it, and kills the server
(SIGKILL or SIGTERM, at random) at a random moment of the program's first
3 s: while Allegro and the sound start, during the start-up frames or while
it plays. The program must end within 1 s with status 1 and one line on
standard error, "rtsim: lost the connection to the display" (or its own
"no display mode could be opened" when the server was gone before the
program reached it): never a hang, never an abort. Half the runs of each
program play into a private JACK server, half have no sound device. Four
runs go on at a time, two of them with sound.

usage: display_loss_test.py RTSIM_DEMO RTSIM_PLAY [RUNS]
  RUNS: runs of each program, half with sound (default 20)
"""

import os
import queue
import shutil
import signal
import sys
import tempfile
import time

import audio
import desktop
import ending
import music
from desktop import check

LOST = "rtsim: lost the connection to the display"
KILL_WITHIN = 3.0
END_WITHIN = 1.0
HANG_AFTER = 5.0
LANES_PER_KIND = 2


def one_run(item, sound_env):
    args, delay, sig = item
    with desktop.Xvfb() as xvfb:
        program = desktop.Program(args, xvfb.env(**sound_env))
        time.sleep(delay)
        os.kill(xvfb.proc.pid, sig)
        killed = time.time()
        return ending.wait_ending(program, killed, HANG_AFTER)


def acceptable(name, end):
    return (end.kind == "status 1" and end.seconds <= END_WITHIN and
            end.stderr_lines in ([LOST], [name + ": the X display named by DISPLAY cannot be reached"],
                                 [name + ": no display mode could be opened"]))


def main(demo, play, runs):
    desktop.require_tools()
    rng = desktop.rng()
    workdir = tempfile.mkdtemp(prefix="rtsim-display-loss-")
    jacks = []
    try:
        tune = music.write_tune(os.path.join(workdir, "tune.psg"), frames=1000)
        no_device = os.path.join(workdir, "no-device.conf")
        open(no_device, "w").close()
        work = {True: queue.Queue(), False: queue.Queue()}
        for args in ([demo], [play, tune]):
            for i in range(runs):
                work[i % 2 == 0].put((args, rng.uniform(0, KILL_WITHIN),
                                      rng.choice((signal.SIGKILL, signal.SIGTERM))))
        lanes = []
        for tag in range(LANES_PER_KIND):
            jack = audio.Jack(workdir, tag)
            jacks.append(jack)
            for with_sound, env in ((True, jack.capture_env()[0]), (False, {"ALSA_CONFIG_PATH": no_device})):
                lanes.append((work[with_sound],
                              lambda item, with_sound=with_sound, env=env: (with_sound, one_run(item, env))))
        results = ending.run_in_lanes(lanes)
        tallies, slowest = {}, {}
        bad = []
        for (args, delay, sig), (with_sound, end) in results:
            name = os.path.basename(args[0])
            key = "%s %s" % (name, "with sound" if with_sound else "without a sound device")
            ok = acceptable(name, end)
            label = end.kind if end.kind != "status 1" else "status 1 in time" if ok else "status 1, late or other text"
            tallies.setdefault(key, ending.Tally())[label] += 1
            slowest[key] = max(slowest.get(key, 0), end.seconds)
            if not ok:
                bad.append("%s, %s at %.2f s: %r" % (key, signal.Signals(sig).name, delay, end))
        for key in sorted(tallies):
            print("  %s: %s; the slowest ended %.2f s after the kill" % (key, tallies[key], slowest[key]))
        for line in bad:
            print("  " + line)
        check(not bad and sum(sum(t.values()) for t in tallies.values()) == 2 * runs,
              "all %d runs of each program ended within %.0f s with status 1 and one line" % (runs, END_WITHIN))
    finally:
        for jack in jacks:
            jack.stop()
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], int(sys.argv[3]) if len(sys.argv) > 3 else 20)

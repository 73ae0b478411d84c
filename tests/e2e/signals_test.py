"""End to end: SIGINT and SIGTERM, once and twice, sent to a running program.

rtsim-demo and rtsim-play play into a private JACK server in a private X
server. The first signal asks the program to end, as the window's close
button does: it ends through its own path with status 0 and says nothing.
A second signal ends it at once: killed by that signal (a shell shows
128 + its number), within 0.2 s, without a word. Never an abort or a core
dump. The signals come during the start-up frames, where the program is
still inside rt_Init and cannot end yet, or while it plays, at a moment
jittered at random; the second comes 10 ms after the first.

usage: signals_test.py RTSIM_DEMO RTSIM_PLAY [ROUNDS]
  ROUNDS: how often the table of cases runs (default 1)
"""

import os
import queue
import random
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

TERM, INT = signal.SIGTERM, signal.SIGINT
# (signals, moment after the start): the start-up frames run from about
# 0.3 s to 1.8 s; from then on the program plays.
STARTUP, PLAYING = 0.7, 2.5
CASES = [((TERM,), STARTUP), ((INT,), PLAYING), ((TERM,), PLAYING), ((INT,), STARTUP),
         ((TERM, TERM), STARTUP), ((INT, INT), PLAYING), ((INT, TERM), STARTUP), ((TERM, INT), PLAYING)]
JITTER = 0.2
GAP = 0.01
FIRST_ENDS_WITHIN = 2.5  # the rest of the start-up frames, then the program's own end
SECOND_ENDS_WITHIN = 0.2
LANES = 2


def one_run(item, env):
    args, signals, moment, jitter = item
    with desktop.Xvfb() as xvfb:
        program = desktop.Program(args, xvfb.env(**env))
        time.sleep(moment + jitter)
        for sig in signals[:-1]:
            os.kill(program.proc.pid, sig)
            time.sleep(GAP)
        # A program that already ended is not there to be signalled.
        still_running = program.proc.poll() is None
        if still_running:
            os.kill(program.proc.pid, signals[-1])
        end = ending.wait_ending(program, time.time(), 5)
    return still_running, end


def verdict(signals, moment, still_running, end):
    if len(signals) == 1:
        return end.kind == "status 0" and end.seconds <= FIRST_ENDS_WITHIN and not end.stderr_lines
    killed = end.kind == "killed by " + signals[-1].name
    # While playing, the program may have ended by itself right before the
    # second signal came; in the start-up frames it cannot have.
    ended_first = moment == PLAYING and end.kind == "status 0"
    return ((killed or ended_first) and still_running and end.seconds <= SECOND_ENDS_WITHIN
            and not end.stderr_lines)


def main(demo, play, rounds):
    desktop.require_tools()
    seed = int(time.time())
    print("  seed %d" % seed)
    rng = random.Random(seed)
    workdir = tempfile.mkdtemp(prefix="rtsim-signals-")
    jacks = []
    try:
        tune = music.write_tune(os.path.join(workdir, "tune.psg"), frames=1000)
        work = queue.Queue()
        for _ in range(rounds):
            for args in ([demo], [play, tune]):
                for signals, moment in CASES:
                    work.put((args, signals, moment, rng.uniform(-JITTER, JITTER)))
        lanes = []
        for tag in range(LANES):
            jacks.append(audio.Jack(workdir, tag))
            lanes.append((work, lambda item, env=jacks[-1].capture_env()[0]: one_run(item, env)))
        results = ending.run_in_lanes(lanes)
        tallies, bad, total = {}, [], 0
        for (args, signals, moment, jitter), (still_running, end) in results:
            total += 1
            key = "%s, %s %s" % (os.path.basename(args[0]), " then ".join(s.name for s in signals),
                                 "in the start-up frames" if moment == STARTUP else "while playing")
            ok = verdict(signals, moment, still_running, end)
            tallies.setdefault(key, ending.Tally())[end.kind + ("" if ok else " (wrong)")] += 1
            if not ok:
                bad.append("%s at %.2f s: %r" % (key, moment + jitter, end))
        for key in sorted(tallies):
            print("  %s: %s" % (key, tallies[key]))
        for line in bad:
            print("  " + line)
        check(not bad and total == 2 * len(CASES) * rounds,
              "the first signal ended each program with status 0, a second one killed it at once")
    finally:
        for jack in jacks:
            jack.stop()
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], int(sys.argv[3]) if len(sys.argv) > 3 else 1)

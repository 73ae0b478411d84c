"""End to end: SIGINT and SIGTERM, once and twice, sent to a running program.

rtsim-demo and rtsim-play play into a private JACK server in a private X
server. The first signal asks the program to end, as the window's close
button does: it ends through its own path with status 0 and says nothing.
A second signal ends it at once: killed by that signal (a shell shows
128 + its number), within 0.2 s, without a word. Never an abort or a core
dump. The signals come during the start-up frames, where the program is
still inside rt_Init and cannot end yet, or while it plays, at a moment
drawn at random; the second comes 10 ms after the first.

The moments are counted from the moment the program's window is mapped,
which is when the start-up frames begin, not from its start: how long the
start-up takes up to there (Allegro, the X connection, the sound server's
answer) depends on the machine and its load. A first signal must end the
program within the rest of the 1.5 s of start-up frames, if any, and the
time a playing program is given to end. That time is mostly its sound
shut-down, which waits for its sound server's answers: 0.1 to 0.3 s in
all on an idle machine, but up to 9 s on 2 cores beside two busy loops,
where the test's JACK server answered that slowly.

usage: signals_test.py RTSIM_DEMO RTSIM_PLAY [ROUNDS]
  ROUNDS: how often the table of cases runs (default 1)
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

TERM, INT = signal.SIGTERM, signal.SIGINT
STARTUP_FRAMES_SECONDS = 1.5  # 75 frames at 50 a second
# (signals, span of moments after the window is mapped): within the
# start-up frames, or once the program plays.
STARTUP = (0.0, STARTUP_FRAMES_SECONDS - 0.3)
PLAYING = (STARTUP_FRAMES_SECONDS + 0.5, STARTUP_FRAMES_SECONDS + 1.2)
CASES = [((TERM,), STARTUP), ((INT,), PLAYING), ((TERM,), PLAYING), ((INT,), STARTUP),
         ((TERM, TERM), STARTUP), ((INT, INT), PLAYING), ((INT, TERM), STARTUP), ((TERM, INT), PLAYING)]
GAP = 0.01
FIRST_ENDS_WITHIN = ending.OWN_END_WITHIN
SECOND_ENDS_WITHIN = 0.2
MAPPED_WITHIN = 30  # the start-up up to the window: a hang beyond this
LANES = 2


class Run:
    """What became of one case: the moment of the first signal after the
    window was mapped (None: no window), whether the program was still
    there for the last signal, how it ended, and the time it had to end."""

    def __init__(self, moment, still_running, end, limit):
        self.moment, self.still_running, self.end, self.limit = moment, still_running, end, limit


def one_run(item, env):
    args, signals, span, delay = item
    with desktop.Xvfb() as xvfb:
        maps = desktop.MapWatch(xvfb)
        try:
            program = desktop.Program(args, xvfb.env(**env))
            mapped = maps.wait(MAPPED_WITHIN)
        finally:
            maps.close()
        if mapped is None:
            program.kill()
            return Run(None, False, ending.wait_ending(program, time.time(), 5), 0)
        time.sleep(max(0.0, mapped + delay - time.time()))
        sent = time.time()
        for sig in signals[:-1]:
            os.kill(program.proc.pid, sig)
            time.sleep(GAP)
        # A program that already ended is not there to be signalled.
        still_running = program.proc.poll() is None
        if still_running:
            os.kill(program.proc.pid, signals[-1])
        # What is left of the start-up frames, if any, then its own end.
        frames_left = max(0.0, mapped + STARTUP_FRAMES_SECONDS - sent)
        limit = frames_left + FIRST_ENDS_WITHIN if len(signals) == 1 else SECOND_ENDS_WITHIN
        end = ending.wait_ending(program, time.time(), limit + 5)
    return Run(sent - mapped, still_running, end, limit)


def verdict(signals, span, run):
    end = run.end
    if run.moment is None:
        return False
    if len(signals) == 1:
        return end.kind == "status 0" and end.seconds <= run.limit and not end.stderr_lines
    killed = end.kind == "killed by " + signals[-1].name
    # While playing, the program may have ended by itself right before the
    # second signal came; in the start-up frames it cannot have.
    ended_first = span == PLAYING and end.kind == "status 0"
    return ((killed or ended_first) and run.still_running and end.seconds <= run.limit
            and not end.stderr_lines)


def main(demo, play, rounds):
    desktop.require_tools()
    rng = desktop.rng()
    workdir = tempfile.mkdtemp(prefix="rtsim-signals-")
    jacks = []
    try:
        tune = music.write_tune(os.path.join(workdir, "tune.psg"), frames=1000)
        work = queue.Queue()
        for _ in range(rounds):
            for args in ([demo], [play, tune]):
                for signals, span in CASES:
                    work.put((args, signals, span, rng.uniform(*span)))
        lanes = []
        for tag in range(LANES):
            jacks.append(audio.Jack(workdir, tag))
            lanes.append((work, lambda item, env=jacks[-1].capture_env()[0]: one_run(item, env)))
        results = ending.run_in_lanes(lanes)
        tallies, slowest, bad, total = {}, {}, [], 0
        for (args, signals, span, delay), run in results:
            total += 1
            key = "%s, %s %s" % (os.path.basename(args[0]), " then ".join(s.name for s in signals),
                                 "in the start-up frames" if span == STARTUP else "while playing")
            ok = verdict(signals, span, run)
            kind = run.end.kind if run.moment is not None else "no window"
            tallies.setdefault(key, ending.Tally())[kind + ("" if ok else " (wrong)")] += 1
            slowest[key] = max(slowest.get(key, 0), run.end.seconds)
            if not ok:
                at = "%.2f s after the window was mapped" % run.moment if run.moment is not None else "no window"
                bad.append("%s, %s: %r (within %.2f s)" % (key, at, run.end, run.limit))
        for key in sorted(tallies):
            print("  %s: %s; the slowest ended %.2f s after the last signal" % (key, tallies[key], slowest[key]))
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

"""End to end: SIGINT, SIGTERM and the close button at random moments of the
start-up, while the library's rt_Init brings up Allegro, the sound and the
window and shows its 75 start-up frames (1.5 s).

Each program plays into a private JACK server in a private X server. The
moment of a signal is drawn at random from the moment the program has a
handler for SIGTERM (it is then inside rt_Init): for half of them within
the start of the services, for the others up to the end of the start-up
frames and a little beyond; a close request, from the moment the window is
there. Every request is kept:
- the first one ends the program through its own path, with status 0 and
  without a word; a second signal 10 ms later kills it at once (within
  0.2 s, without a word), unless both came while Allegro started (the
  signals are blocked then, and two of a kind pending are one), which only
  a pair within the start of the services can;
- the quit probe, which reports when it saw the request and how many
  start-up frames had been shown, sees it within 0.1 s when it came during
  the start-up frames or after them: the frames are cut short; when it came
  before them, no start-up frame is shown at all;
- rtsim-play and rtsim-demo, the real programs, end within 1 s of it.

usage: startup_signals_test.py QUIT_PROBE RTSIM_PLAY RTSIM_DEMO [RUNS]
  RUNS: runs of each program (default 10)
"""

import os
import queue
import re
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

TERM, INT, CLOSE = signal.SIGTERM, signal.SIGINT, "close"
REQUESTS = [(TERM,), (INT,), (CLOSE,), (TERM, TERM), (INT, TERM)]
# From the handler's installation: the services (Allegro, the keyboard,
# the timer, the sound) take about 0.1 to 0.3 s, then the mode set and the
# 75 frames about 1.5 s. Half the signals come in the first, half anywhere.
SERVICES_MOMENTS = 0.3
SIGNAL_MOMENTS = 2.0
# From the window's appearance: the start-up frames.
CLOSE_MOMENTS = 1.6
GAP = 0.01
SEEN_WITHIN = 0.1
# Before the start-up frames the request waits for the rest of the
# services' start-up (the sound server's answer), which a loaded machine
# can stretch: it is kept, not lost, and no frame is shown.
SEEN_BEFORE_FRAMES_WITHIN = 2.0
ENDS_WITHIN = 1.0
KILLED_WITHIN = 0.2
STARTUP_FRAMES = 75
LANES = 2
SIGTERM_BIT = 1 << (signal.SIGTERM - 1)


def handles_sigterm(pid):
    """Whether the process has a handler of its own for SIGTERM."""
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("SigCgt:"):
                    return bool(int(line.split()[1], 16) & SIGTERM_BIT)
    except FileNotFoundError:
        pass
    return False


def wait_for_handler(program, limit=10):
    deadline = time.monotonic() + limit
    while not handles_sigterm(program.proc.pid):
        if program.proc.poll() is not None or time.monotonic() > deadline:
            return False
        time.sleep(0.001)
    return True


def one_run(item, env):
    """What one run did: (requested at, time.time() of the last request,
    the probe's line or None, the ending)."""
    args, requests, moment = item
    with desktop.Xvfb() as xvfb:
        program = desktop.Program(args, xvfb.env(**env))
        if requests[0] == CLOSE:
            wid = desktop.find_window(xvfb)
            time.sleep(moment)
            asked = time.monotonic()
            desktop.close_request(xvfb, wid)
        else:
            if not wait_for_handler(program):
                program.kill()
                return None, time.time(), None, ending.wait_ending(program, time.time(), 0)
            time.sleep(moment)
            asked = time.monotonic()
            os.kill(program.proc.pid, requests[0])
            for sig in requests[1:]:
                time.sleep(GAP)
                os.kill(program.proc.pid, sig)
        last = time.time()
        end = ending.wait_ending(program, last, 5)
        seen = None
        for line in program.lines_at_end():
            if line.startswith("quit seen at "):
                seen = line
    return asked, last, seen, end


def verdict(args, requests, moment, asked, seen, end):
    """What was wrong with a run, or None."""
    if asked is None:
        return "no handler for SIGTERM appeared"
    if end.stderr_lines:
        return "it wrote %r" % end.stderr_lines
    if len(requests) > 1:
        # Both signals while Allegro starts, blocked, are one pending signal.
        if end.kind == "status 0" and moment <= SERVICES_MOMENTS:
            return None
        if end.kind != "killed by " + requests[-1].name or end.seconds > KILLED_WITHIN:
            return "the second signal did not kill it at once"
        return None
    if end.kind != "status 0":
        return "the request was not kept"
    if not args[0].endswith("quit_probe"):
        return None if end.seconds <= ENDS_WITHIN else "it ended %.2f s after the request" % end.seconds
    match = re.match(r"quit seen at ([0-9.]+) after (\d+) start-up frames", seen or "")
    if not match:
        return "the probe did not say when it saw the request"
    latency, frames = float(match.group(1)) - asked, int(match.group(2))
    if frames == 0:
        return None if latency <= SEEN_BEFORE_FRAMES_WITHIN else "seen %.2f s after the request" % latency
    if latency > SEEN_WITHIN:
        return "seen %.3f s after the request, after %d start-up frames" % (latency, frames)
    return None


def latency(asked, seen):
    match = re.match(r"quit seen at ([0-9.]+) after (\d+) start-up frames", seen)
    return "seen after %.3f s, %s start-up frames shown" % (float(match.group(1)) - asked, match.group(2))


def main(probe, play, demo, runs):
    desktop.require_tools()
    rng = desktop.rng()
    workdir = tempfile.mkdtemp(prefix="rtsim-startup-signals-")
    jacks = []
    try:
        tune = music.write_tune(os.path.join(workdir, "tune.psg"), frames=1000)
        work = queue.Queue()
        for run in range(runs):
            for args in ([probe], [play, tune], [demo]):
                requests = REQUESTS[(run + len(args)) % len(REQUESTS)]
                spread = CLOSE_MOMENTS if requests[0] == CLOSE else rng.choice([SERVICES_MOMENTS, SIGNAL_MOMENTS])
                work.put((args, requests, rng.uniform(0, spread)))
        lanes = []
        for tag in range(LANES):
            jacks.append(audio.Jack(workdir, tag))
            lanes.append((work, lambda item, env=jacks[-1].capture_env()[0]: one_run(item, env)))
        results = ending.run_in_lanes(lanes)
        tallies, bad = {}, []
        for (args, requests, moment), (asked, last, seen, end) in results:
            name = os.path.basename(args[0])
            what = " then ".join(r if r == CLOSE else r.name for r in requests)
            key = "%s, %s" % (name, what)
            wrong = verdict(args, requests, moment, asked, seen, end)
            tallies.setdefault(key, ending.Tally())[end.kind + (" (wrong)" if wrong else "")] += 1
            if wrong:
                bad.append("%s at %.2f s: %s; %r %s" % (key, moment, wrong, end, seen or ""))
            elif seen and len(requests) == 1:
                print("  %s at %.2f s: %s" % (key, moment, latency(asked, seen)))
        for key in sorted(tallies):
            print("  %s: %s" % (key, tallies[key]))
        for line in bad:
            print("  " + line)
        check(not bad and len(results) == 3 * runs,
              "every request during the start-up was kept, seen at once and cut the start-up frames short")
    finally:
        for jack in jacks:
            jack.stop()
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]) if len(sys.argv) > 4 else 10)

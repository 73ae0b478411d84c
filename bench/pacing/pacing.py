"""Pacing and CPU figures of programs on the library in a real X server.

The CPU of a program counts the X server's too (both run on the user's
machine): the CPU time of the program and of the private Xvfb over SECONDS
of the program's steady state, as a share of one core. Measured, in turn
and ROUNDS times over (the machine is shared, so rounds alternate the
programs and the figures are given as median and range):
  bare   the bare Allegro loop (same picture, pace and sleeps): the baseline;
  demo   rtsim-demo, a still picture;
  moving the pacing probe drawing a picture that changes wholly every frame;
  play   rtsim-play with sound, through ALSA to a private JACK server with
         the dummy back end, playing the first PSG file of MUSIC_DIR (else
         a tune written here), showing its bars without the scopes (whose
         cost the scopes' own figure in scripts/bench gives);
  sdl    with --sdl, the SDL2 probe showing a picture that changes wholly
         every frame through SDL's software framebuffer, for comparison
         with moving;
then the pacing probe's frames a second, worst and 99th-percentile frame
intervals after start-up: on the machine as it is, and on one core of its
own beside two busy loops there. With the CPU, the wakes a second of each program's main thread
and of all its threads (voluntary context switches). Each ratio is taken against the bare loop of the same round.
Prints one line per figure with its goal. With --check, exits 1 when a
figure misses the bounds given (CI uses looser bounds than the goals).

usage: pacing.py BARE_LOOP DEMO PROBE PLAY MUSIC_DIR [--seconds S] [--rounds N]
                 [--sdl SDL_PROBE] [--check FPS_TOL WORST_MS CPU_RATIO]
"""

import argparse
import contextlib
import glob
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tests", "e2e"))
import audio  # noqa: E402
import desktop  # noqa: E402
import music  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")
START_UP = 3.0  # seconds left out: rt_Init shows 75 frames first

# Goals: CPU of program + X server as a share of the bare loop's.
GOALS = {"demo": 0.45, "moving": 0.8, "play": 0.6}


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS  # utime + stime


def wakes(pid, tid):
    """How often a thread of the process has gone to sleep and woken since
    it started: its voluntary context switches."""
    with open("/proc/%d/task/%d/status" % (pid, tid)) as f:
        return next(int(line.split()[1]) for line in f if line.startswith("voluntary_ctxt_switches"))


def all_wakes(pid):
    """The same, summed over every thread of the process."""
    total = 0
    for tid in os.listdir("/proc/%d/task" % pid):
        with contextlib.suppress(OSError):
            total += wakes(pid, int(tid))
    return total


def find_window(xvfb, args):
    """The program's window: Allegro's by its class, the SDL probe's by its
    name."""
    if os.path.basename(args[0]) != "sdl_probe":
        return desktop.find_window(xvfb, timeout=15)
    out = subprocess.run(["timeout", "15", "xdotool", "search", "--sync", "--onlyvisible", "--name", "sdl_probe"],
                         env=xvfb.env(), capture_output=True, text=True).stdout.split()
    if not out:
        desktop.fail("no SDL window appeared")
    return out[-1]


def cpu_share(xvfb, args, seconds, env):
    """CPU time of the program and of the X server over `seconds` of the
    program's steady state, per second, and the wakes a second of the
    program's main thread and of all its threads: (program, server, main
    thread's wakes, all threads' wakes)."""
    program = desktop.Program(args, xvfb.env(**env))
    try:
        wid = find_window(xvfb, args)
        time.sleep(START_UP)
        pid = program.proc.pid
        pids = (pid, xvfb.proc.pid)

        def counts():
            return [cpu_seconds(p) for p in pids] + [wakes(pid, pid), all_wakes(pid)]
        t0, c0 = time.monotonic(), counts()
        time.sleep(seconds)
        t1, c1 = time.monotonic(), counts()
        desktop.close_request(xvfb, wid)
        program.wait(10)
    finally:
        program.kill()
    return tuple((b - a) / (t1 - t0) for a, b in zip(c0, c1))


def measure(command, seconds, workdir, sound_tag=None):
    """cpu_share of a command in an X server of its own; with a sound_tag,
    its sound plays into a private JACK server of that tag."""
    jack = audio.Jack(workdir, sound_tag) if sound_tag is not None else None
    try:
        env = jack.capture_env()[0] if jack else {}
        with desktop.Xvfb() as xvfb:
            return cpu_share(xvfb, command, seconds, env)
    finally:
        if jack:
            jack.stop()


def pacing(xvfb, probe, seconds, busy_core=None):
    """The probe's frames a second, worst and 99th-percentile frame
    intervals in ms; with busy_core, the probe runs on that core alone
    beside two busy loops of its own there."""
    pin = ["taskset", "-c", str(busy_core)] if busy_core is not None else []
    busy = [subprocess.Popen(pin + ["/bin/sh", "-c", "while :; do :; done"]) for _ in range(2 if pin else 0)]
    program = desktop.Program(pin + [probe, str(seconds)], xvfb.env())
    try:
        program.expect_line("started", 15)
        stamps = []
        while True:
            line = program.expect_line("", seconds + 10, quiet=True)
            if line.startswith("done"):
                break
            stamps.append(float(line.split()[1]))
        program.wait(10)
    finally:
        program.kill()
        for loop in busy:
            loop.kill()
            loop.wait()
    steady = [t for t in stamps if t - stamps[0] >= 1.0]
    intervals = sorted(b - a for a, b in zip(steady, steady[1:]))
    fps = (len(steady) - 1) / (steady[-1] - steady[0])
    return fps, intervals[-1] * 1000.0, intervals[int(0.99 * (len(intervals) - 1))] * 1000.0


def spread(values, fmt):
    """Median and range of a figure over the rounds."""
    if len(values) == 1:
        return fmt % values[0]
    return (fmt + " (" + fmt + " to " + fmt + ")") % (statistics.median(values), min(values), max(values))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("bare")
    parser.add_argument("demo")
    parser.add_argument("probe")
    parser.add_argument("play")
    parser.add_argument("music_dir")
    parser.add_argument("--seconds", type=float, default=20.0)
    parser.add_argument("--rounds", type=int, default=1)
    parser.add_argument("--sdl")
    parser.add_argument("--check", nargs=3, type=float, metavar=("FPS_TOL", "WORST_MS", "CPU_RATIO"))
    args = parser.parse_args()

    desktop.require_tools()
    workdir = tempfile.mkdtemp(prefix="rtsim-pacing-")
    try:
        found = sorted(glob.glob(os.path.join(args.music_dir, "*.psg")))
        tune = found[0] if found else music.write_tune(os.path.join(workdir, "fixture.psg"))
        programs = {"bare": [args.bare], "demo": [args.demo], "moving": [args.probe, "1e9", "moving"],
                    "play": [args.play, "--no-scopes", tune]}
        if args.sdl:
            programs["sdl"] = [args.sdl, "moving"]
        shares = {name: [] for name in programs}
        for r in range(args.rounds):
            for name, command in programs.items():
                shares[name].append(measure(command, args.seconds, workdir, r if name == "play" else None))
        with desktop.Xvfb() as xvfb:
            fps, worst, p99 = pacing(xvfb, args.probe, args.seconds)
        with desktop.Xvfb() as xvfb:
            busy_fps, busy_worst, busy_p99 = pacing(xvfb, args.probe, args.seconds, os.sched_getaffinity(0).pop())
    finally:
        shutil.rmtree(workdir, ignore_errors=True)

    total = {name: [p + x for p, x, _, _ in s] for name, s in shares.items()}
    ratios = {name: [t / b for t, b in zip(total[name], total["bare"])] for name in GOALS}
    rows = [("frames a second", "%.3f" % fps, "50.0 +- 0.2"),
            ("worst frame interval", "%.1f ms" % worst, "<= 30 ms"),
            ("p99 frame interval", "%.1f ms" % p99, "<= 21 ms"),
            ("frames a second, busy core", "%.3f" % busy_fps, "50.0 +- 0.2"),
            ("worst interval, busy core", "%.1f ms" % busy_worst, "<= 30 ms"),
            ("p99 interval, busy core", "%.1f ms" % busy_p99, "<= 21 ms")]
    for name in programs:
        rows.append(("CPU of %s, program" % name, spread([100 * s[0] for s in shares[name]], "%.1f") + " %", ""))
        rows.append(("CPU of %s, X server" % name, spread([100 * s[1] for s in shares[name]], "%.1f") + " %", ""))
        rows.append(("CPU of %s, both" % name, spread([100 * t for t in total[name]], "%.1f") + " %",
                     "(baseline)" if name == "bare" else ""))
        rows.append(("wakes of %s, main thread" % name, spread([s[2] for s in shares[name]], "%.0f") + " /s", ""))
        rows.append(("wakes of %s, all threads" % name, spread([s[3] for s in shares[name]], "%.0f") + " /s", ""))
    for name, goal in GOALS.items():
        rows.append(("CPU ratio %s / bare" % name, spread(ratios[name], "%.2f"), "<= %.2f" % goal))
    if "sdl" in shares:
        sdl = [t / b for t, b in zip(total["sdl"], total["bare"])]
        rows.append(("CPU ratio sdl / bare", spread(sdl, "%.2f"), ""))
        rows.append(("CPU ratio moving / sdl", spread([m / q for m, q in zip(ratios["moving"], sdl)], "%.2f"),
                     "< 1.00"))
    for name, value, goal in rows:
        print("%-30s %-28s %s" % (name, value, ("goal " + goal) if goal else ""))

    if args.check:
        fps_tol, worst_ms, cpu_ratio = args.check
        failed = [name for name, ok in [("frames a second", abs(fps - 50.0) <= fps_tol),
                                        ("worst frame interval", worst <= worst_ms),
                                        ("frames a second, busy core", abs(busy_fps - 50.0) <= fps_tol),
                                        ("worst interval, busy core", busy_worst <= worst_ms)] +
                  [("CPU ratio %s" % name, statistics.median(ratios[name]) <= cpu_ratio * goal)
                   for name, goal in GOALS.items()] if not ok]
        if failed:
            print("FAIL: outside the bounds: " + ", ".join(failed))
            sys.exit(1)


if __name__ == "__main__":
    main()

"""Pacing and CPU figures of rtsim-demo in a real X server.

Runs, one after the other in a private Xvfb, for SECONDS each:
  1. the bare Allegro loop (same picture, same pace, same sleeps): its CPU;
  2. rtsim-demo: its CPU, as a share of one core;
  3. the pacing probe (draws what the demo draws and times every rt_Flip):
     frames a second and the worst frame interval after start-up.
Prints one line per figure with its goal. With --check, exits 1 when a
figure misses the bounds given (CI uses looser bounds than the goals).

usage: pacing.py BARE_LOOP DEMO PROBE [--seconds S] [--check FPS_TOL WORST_MS CPU_RATIO]
"""

import argparse
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tests", "e2e"))
import desktop  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")
START_UP = 3.0  # seconds left out: rt_Init shows 75 frames first


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS  # utime + stime


def cpu_share(xvfb, args, seconds):
    """CPU time of the program over `seconds` of its steady state, per second."""
    program = desktop.Program(args, xvfb.env())
    try:
        wid = desktop.find_window(xvfb, timeout=15)
        time.sleep(START_UP)
        t0, c0 = time.monotonic(), cpu_seconds(program.proc.pid)
        time.sleep(seconds)
        t1, c1 = time.monotonic(), cpu_seconds(program.proc.pid)
        desktop.close_request(xvfb, wid)
        program.wait(10)
    finally:
        program.kill()
    return (c1 - c0) / (t1 - t0)


def pacing(xvfb, probe, seconds):
    program = desktop.Program([probe, str(seconds)], xvfb.env())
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
    steady = [t for t in stamps if t - stamps[0] >= 1.0]
    intervals = [b - a for a, b in zip(steady, steady[1:])]
    fps = (len(steady) - 1) / (steady[-1] - steady[0])
    return fps, max(intervals) * 1000.0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("bare")
    parser.add_argument("demo")
    parser.add_argument("probe")
    parser.add_argument("--seconds", type=float, default=20.0)
    parser.add_argument("--check", nargs=3, type=float, metavar=("FPS_TOL", "WORST_MS", "CPU_RATIO"))
    args = parser.parse_args()

    desktop.require_tools()
    with desktop.Xvfb() as xvfb:
        bare = cpu_share(xvfb, [args.bare], args.seconds)
        demo = cpu_share(xvfb, [args.demo], args.seconds)
        fps, worst = pacing(xvfb, args.probe, args.seconds)
    ratio = demo / bare if bare > 0 else float("inf")

    rows = [("frames a second", "%.3f" % fps, "50.0 +- 0.2"),
            ("worst frame interval", "%.1f ms" % worst, "<= 30 ms"),
            ("CPU of rtsim-demo", "%.1f %% of a core" % (100 * demo), "<= 1.2 x bare loop"),
            ("CPU of the bare Allegro loop", "%.1f %% of a core" % (100 * bare), "(baseline)"),
            ("CPU ratio demo / bare loop", "%.2f" % ratio, "<= 1.2")]
    for name, value, goal in rows:
        print("%-30s %-20s goal %s" % (name, value, goal))

    if args.check:
        fps_tol, worst_ms, cpu_ratio = args.check
        failed = [name for name, ok in (("frames a second", abs(fps - 50.0) <= fps_tol),
                                        ("worst frame interval", worst <= worst_ms),
                                        ("CPU ratio", ratio <= cpu_ratio)) if not ok]
        if failed:
            print("FAIL: outside the bounds: " + ", ".join(failed))
            sys.exit(1)


if __name__ == "__main__":
    main()

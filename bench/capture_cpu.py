"""CPU of programs while F8 records their pictures as a GIF, beside the
same programs not recording: the still demo (nothing to encode after the
first frame), the game playing its own demo (a ball, a paddle and the
score change) and the pacing probe's moving picture (the whole picture
changes every frame, the recording's dearest case).

Runs each in a private Xvfb for SECONDS of steady state, first as it is,
then recording from F8 pressed after its start-up into a folder of its
own. Prints one line per figure.

usage: capture_cpu.py DEMO BREAKOUT PACING_PROBE [--seconds S]
"""

import argparse
import glob
import os
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [os.path.join(HERE, "..", "tests", "e2e"), os.path.join(HERE, "pacing")]
import desktop  # noqa: E402
from pacing import START_UP, cpu_seconds  # noqa: E402


def program_cpu(command, seconds, folder, record):
    """The program's CPU time per second over `seconds` of its steady state."""
    with desktop.Xvfb() as xvfb:
        program = desktop.Program(command, xvfb.env(RTSIM_CAPTURE_DIR=folder))
        try:
            wid = desktop.find_window(xvfb, timeout=15)
            time.sleep(START_UP)
            if record:
                desktop.focus(xvfb, wid)
                desktop.hold_keys(xvfb, "F8")
                time.sleep(0.5)
                if not glob.glob(os.path.join(folder, "*.gif")):
                    desktop.fail("F8 started no recording")
            t0, c0 = time.monotonic(), cpu_seconds(program.proc.pid)
            time.sleep(seconds)
            t1, c1 = time.monotonic(), cpu_seconds(program.proc.pid)
            desktop.close_request(xvfb, wid)
            program.wait(10)
        finally:
            program.kill()
    return (c1 - c0) / (t1 - t0)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("demo")
    parser.add_argument("breakout")
    parser.add_argument("probe")
    parser.add_argument("--seconds", type=float, default=20.0)
    args = parser.parse_args()
    desktop.require_tools()
    programs = (("the still demo", [args.demo]), ("the game's demo", [args.breakout, "--demo"]),
                ("a moving picture", [args.probe, "1e9", "moving"]))
    for what, command in programs:
        with tempfile.TemporaryDirectory(prefix="rtsim-capture-cpu-") as folder:
            plain = program_cpu(command, args.seconds, folder, False)
            recording = program_cpu(command, args.seconds, folder, True)
            size = sum(os.path.getsize(p) for p in glob.glob(os.path.join(folder, "*.gif")))
        for name, value in (("CPU of %s" % what, "%.1f %% of a core" % (100 * plain)),
                            ("CPU of %s recording" % what, "%.1f %% of a core" % (100 * recording)),
                            ("CPU ratio recording %s" % what,
                             "%.2f" % (recording / plain if plain > 0 else float("inf"))),
                            ("GIF of %s a second" % what, "%.0f KB" % (size / 1024 / args.seconds))):
            print("%-40s %s" % (name, value))


if __name__ == "__main__":
    main()

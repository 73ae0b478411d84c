"""CPU of rtsim-play playing real music, with its scopes and without.

Runs rtsim-play on the song in a private Xvfb, with Allegro's real sound
driver playing into a private JACK server at real-time pace (so that the
synthesis, and with it the scope tap, runs as on a desktop), for SECONDS of
steady state each: first with the scopes, then with --no-scopes. Prints one
line per figure.

usage: play_cpu.py RTSIM_PLAY SONG [--seconds S]
"""

import argparse
import os
import shutil
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [os.path.join(HERE, "..", "tests", "e2e"), os.path.join(HERE, "pacing")]
import desktop  # noqa: E402
from pacing import measure  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("play")
    parser.add_argument("song")
    parser.add_argument("--seconds", type=float, default=20.0)
    args = parser.parse_args()
    desktop.require_tools()
    workdir = tempfile.mkdtemp(prefix="rtsim-play-cpu-")
    try:
        scopes = measure([args.play, args.song], args.seconds, workdir, 1)[0]
        plain = measure([args.play, "--no-scopes", args.song], args.seconds, workdir, 2)[0]
    finally:
        shutil.rmtree(workdir, ignore_errors=True)
    for name, value in (("CPU of rtsim-play with scopes", "%.1f %% of a core" % (100 * scopes)),
                        ("CPU of rtsim-play without", "%.1f %% of a core" % (100 * plain)),
                        ("CPU ratio scopes / without", "%.2f" % (scopes / plain if plain > 0 else float("inf")))):
        print("%-30s %s" % (name, value))


if __name__ == "__main__":
    main()

"""Every performance figure of the project in one table, with its goal.

Runs the Google Benchmark binaries of a release build (JSON output, the
median of several repetitions), the pacing script, rtsim-play's WAV render
of a real song (the median of several runs) and its CPU with and without
scopes, and prints one row a figure: what was measured, the value, the goal
and whether it is met.

usage: report.py BUILD_DIR [--pacing-seconds S]
"""

import argparse
import json
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SONG = os.path.join(HERE, "..", "..", "shared", "psg", "dancing_queen.psg")
RENDER_RUNS = 5


def run_benchmarks(binary):
    """Median figures by benchmark name: real time in ns and items a second."""
    out = subprocess.run([binary, "--benchmark_format=json", "--benchmark_repetitions=5",
                          "--benchmark_report_aggregates_only=true"],
                         capture_output=True, text=True, check=True).stdout
    figures = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name") != "median":
            continue
        scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}[b["time_unit"]]
        figures[b["run_name"]] = {"ns": b["real_time"] * scale, "items": b.get("items_per_second")}
    return figures


def pacing(build, seconds):
    out = subprocess.run(
        ["/usr/bin/python3", os.path.join(HERE, "pacing", "pacing.py"),
         os.path.join(build, "bench", "pacing", "bare_loop"), os.path.join(build, "demo", "rtsim-demo"),
         os.path.join(build, "bench", "pacing", "pacing_probe"), "--seconds", str(seconds)],
        capture_output=True, text=True, check=True).stdout
    return figure_lines(out)


def figure_lines(out):
    """The figures of a script's "name  value ..." lines, by name."""
    values = {}
    for line in out.splitlines():
        m = re.match(r"(.+?)\s{2,}(\S+)", line)
        if m:
            values[m.group(1)] = float(m.group(2))
    return values


def render_speed(build):
    """Seconds of music rendered a second of wall time: the whole song into
    a WAV file, with no display, the median of several runs."""
    play = os.path.join(build, "play", "rtsim-play")
    env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
    with tempfile.TemporaryDirectory(prefix="rtsim-render-") as workdir:
        out = os.path.join(workdir, "song.wav")
        times = []
        for _ in range(RENDER_RUNS):
            started = time.monotonic()
            subprocess.run([play, "--wav", out, SONG], env=env, check=True)
            times.append(time.monotonic() - started)
        music_seconds = (os.path.getsize(out) - 44) / 2 / 44100
    return music_seconds / statistics.median(times), statistics.median(times), music_seconds


def play_cpu(build, seconds):
    out = subprocess.run(["/usr/bin/python3", os.path.join(HERE, "play_cpu.py"),
                          os.path.join(build, "play", "rtsim-play"), SONG, "--seconds", str(seconds)],
                         capture_output=True, text=True, check=True).stdout
    return figure_lines(out)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--pacing-seconds", type=float, default=20.0)
    args = parser.parse_args()
    bench = os.path.join(args.build, "bench")

    figures = {}
    for name in ("clock_bench", "graphics_bench", "synthesis_bench"):
        figures.update(run_benchmarks(os.path.join(bench, name)))
    pace = pacing(args.build, args.pacing_seconds)
    speed, render_seconds, song_seconds = render_speed(args.build)
    cpu = play_cpu(args.build, args.pacing_seconds)

    memcpy = figures["BM_Memcpy76800"]["ns"]
    rows = [
        ("clock charge, usual path", figures["BM_WaitCyclesWithinAFrame"]["ns"], "%.2f ns", "<= 5 ns",
         lambda v: v <= 5),
        ("memcpy of 76800 bytes", memcpy / 1e3, "%.2f us", "(reference)", None),
        ("rt_Blit 320x240 at 1.0", figures["BM_BlitUnitScale"]["ns"] / memcpy, "%.2f x memcpy", "<= 4 x memcpy",
         lambda v: v <= 4),
        ("rt_MaskedBlit 320x240 at 1.0", figures["BM_MaskedBlitUnitScale"]["ns"] / memcpy, "%.2f x memcpy",
         "(no goal)", None),
        ("rt_Blit at xscale 20 (demo)", figures["BM_BlitScale20DemoFrame"]["items"] / 1e9, "%.2f G px/s",
         ">= 1 G px/s", lambda v: v >= 1),
        ("rt_UploadGraphic 512x512", figures["BM_Upload512x512"]["ns"] / 1e6, "%.1f ms", "<= 60 ms",
         lambda v: v <= 60),
        ("synthesis, blocks of 512", figures["BM_SynthesisBlocksOf512/scopes:0"]["items"] / 1e6,
         "%.0f M samples/s", ">= 100 M samples/s", lambda v: v >= 100),
        ("synthesis with the scope tap on", figures["BM_SynthesisBlocksOf512/scopes:1"]["items"] / 1e6,
         "%.0f M samples/s", ">= 100 M samples/s", lambda v: v >= 100),
        ("WAV render of a %.1f s song" % song_seconds, speed, "%%.0f x real time (%.3f s)" % render_seconds,
         ">= 500 x real time", lambda v: v >= 500),
        ("frames a second", pace["frames a second"], "%.3f", "50.0 +- 0.2", lambda v: abs(v - 50) <= 0.2),
        ("worst frame interval", pace["worst frame interval"], "%.1f ms", "<= 30 ms", lambda v: v <= 30),
        ("CPU of rtsim-demo", pace["CPU of rtsim-demo"], "%.1f %% of a core", "(see ratio)", None),
        ("CPU of the bare Allegro loop", pace["CPU of the bare Allegro loop"], "%.1f %% of a core", "(baseline)",
         None),
        ("CPU ratio demo / bare loop", pace["CPU ratio demo / bare loop"], "%.2f", "<= 1.2", lambda v: v <= 1.2),
        ("CPU of rtsim-play with scopes", cpu["CPU of rtsim-play with scopes"], "%.1f %% of a core", "(see ratio)",
         None),
        ("CPU of rtsim-play without", cpu["CPU of rtsim-play without"], "%.1f %% of a core", "(baseline)", None),
        ("CPU ratio scopes / without", cpu["CPU ratio scopes / without"], "%.2f", "<= 1.2", lambda v: v <= 1.2),
    ]
    print("| figure | value | goal | met |")
    print("|---|---|---|---|")
    for name, value, fmt, goal, met in rows:
        verdict = "" if met is None else ("yes" if met(value) else "NO")
        print("| %s | %s | %s | %s |" % (name, fmt % value, goal, verdict))
    sys.stdout.flush()


if __name__ == "__main__":
    main()

"""Every performance figure of the project in one table, with its goal.

Runs the Google Benchmark binaries of a release build (JSON output, the
median of several repetitions) and the pacing script, and prints one row a
figure: what was measured, the value, the goal and whether it is met.

usage: report.py BUILD_DIR [--pacing-seconds S]
"""

import argparse
import json
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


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
    values = {}
    for line in out.splitlines():
        m = re.match(r"(.+?)\s{2,}(\S+)", line)
        if m:
            values[m.group(1)] = float(m.group(2))
    return values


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
        ("synthesis, blocks of 512", figures["BM_SynthesisBlocksOf512"]["items"] / 1e6, "%.0f M samples/s",
         ">= 100 M samples/s", lambda v: v >= 100),
        ("frames a second", pace["frames a second"], "%.3f", "50.0 +- 0.2", lambda v: abs(v - 50) <= 0.2),
        ("worst frame interval", pace["worst frame interval"], "%.1f ms", "<= 30 ms", lambda v: v <= 30),
        ("CPU of rtsim-demo", pace["CPU of rtsim-demo"], "%.1f %% of a core", "(see ratio)", None),
        ("CPU of the bare Allegro loop", pace["CPU of the bare Allegro loop"], "%.1f %% of a core", "(baseline)",
         None),
        ("CPU ratio demo / bare loop", pace["CPU ratio demo / bare loop"], "%.2f", "<= 1.2", lambda v: v <= 1.2),
    ]
    print("| figure | value | goal | met |")
    print("|---|---|---|---|")
    for name, value, fmt, goal, met in rows:
        verdict = "" if met is None else ("yes" if met(value) else "NO")
        print("| %s | %s | %s | %s |" % (name, fmt % value, goal, verdict))
    sys.stdout.flush()


if __name__ == "__main__":
    main()

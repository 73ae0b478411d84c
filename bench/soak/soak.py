"""A long soak of the sound path: real music, heard end to end, under load.

rtsim-play plays real music (the PSG files of MUSIC_DIR, else a tune
written here, in turn as it does) for SECONDS in a private Xvfb, with the
library's real sound driver playing through ALSA into a private JACK
server with its dummy back end (PERIOD-frame periods) at real-time pace,
beside two busy loops on each core that this script may use. The sound is
caught twice on its way:
- what the driver wrote, by ALSA's file plugin in front of the device;
- what the far end heard, by a JACK client (jack_recorder) on the port
  that ALSA's jack plugin plays to.

Then, under the same load, the paced writes: paced_writes_probe writes
channel A's level at TICKS sound ticks apart (32000 writes a second by
default) for PACED_SECONDS, judged as tests/e2e/paced_writes_test.py
judges it: every write one level change in what the driver wrote, each
change the writes' spacing from the last, to the sample, but where the
output's latency was set.

Figures:
- gaps heard: the runs of the far end's plugin silence (exact zeros, which
  a program on Allegro never plays) inside the music, their count and
  their total length, and the longest; with the JACK server's own missed
  cycles (XRuns in its log), which are the server's, not the program's;
- the paced writes: writes made, level changes found, uneven gaps.

Not part of the test suite: minutes of it beside busy loops on every core
is a benchmark's run, not a check's.

usage: soak.py BUILD_DIR MUSIC_DIR [--seconds S] [--period FRAMES]
               [--busy-per-core N] [--paced-seconds S] [--paced-ticks TICKS]
               [--keep DIR]
"""

import argparse
import collections
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import time

import numpy

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))
import audio  # noqa: E402
import desktop  # noqa: E402
import music  # noqa: E402
import paced_writes_test as paced  # noqa: E402
from desktop import fail  # noqa: E402

START_UP = 3.0  # the start-up frames' silence, before the music
# A run of the far end's silence this long or longer is a gap: the music
# passes through the level that maps to 0 now and then for a sample or two.
SHORTEST_GAP = 8


def busy_loops(per_core):
    """Busy loops pinned to each core that this process may use."""
    return [subprocess.Popen(["taskset", "-c", str(core), "/bin/sh", "-c", "while :; do :; done"])
            for core in sorted(os.sched_getaffinity(0)) for _ in range(per_core)]


def asound_config(path, capture):
    """The default device: the file plugin records what the driver wrote,
    then the left channel goes to the recorder and the right to the
    server's own port."""
    with open(path, "w") as f:
        f.write('pcm.!default { type file; slave.pcm "jackplug"; file "%s"; format "raw" }\n'
                'pcm.jackplug { type plug; slave.pcm "jackout" }\n'
                'pcm.jackout { type jack; playback_ports { 0 recorder:in 1 system:playback_2 } }\n' % capture)


def play(build, tunes, seconds, period, per_core, workdir):
    """Plays the tunes for `seconds` under the load: (what the driver
    wrote, left channel; what the far end heard; the recorder's counts;
    the server's XRuns; the program's CPU share)."""
    jack = audio.Jack(workdir, 0, period)
    recorder = loops = None
    try:
        written, heard = os.path.join(workdir, "written.raw"), os.path.join(workdir, "heard.f32")
        config = os.path.join(workdir, "asound.conf")
        asound_config(config, written)
        env = dict(audio.allegro_env(workdir), ALSA_CONFIG_PATH=config, JACK_DEFAULT_SERVER=jack.name,
                   JACK_NO_START_SERVER="1")
        recorder = subprocess.Popen([os.path.join(build, "bench", "soak", "jack_recorder"), "recorder", heard],
                                    env=dict(os.environ, **env), stdout=subprocess.PIPE, text=True)
        if not recorder.stdout.readline().startswith("ready"):
            fail("the JACK recorder did not start")
        loops = busy_loops(per_core)
        with desktop.Xvfb() as xvfb:
            program = desktop.Program([os.path.join(build, "play", "rtsim-play"), *tunes], xvfb.env(**env))
            try:
                wid = desktop.find_window(xvfb, timeout=30)
                audio.check_driver(program.proc.pid)
                started = time.monotonic()
                cpu0 = _cpu(program.proc.pid)
                while time.monotonic() - started < seconds:
                    time.sleep(min(10.0, seconds - (time.monotonic() - started)))
                    if program.proc.poll() is not None:
                        fail("rtsim-play ended during the soak")
                cpu = (_cpu(program.proc.pid) - cpu0) / (time.monotonic() - started)
                desktop.close_request(xvfb, wid)
                program.wait(30)
            finally:
                program.kill()
        recorder.terminate()
        counts = recorder.stdout.read().split()
        recorder.wait(30)
        recorder = None
        return (audio.left_channel(written), numpy.fromfile(heard, dtype=numpy.float32),
                dict(zip(counts[0::2], map(int, counts[1::2]))), jack.xruns(), cpu)
    finally:
        for loop in loops or []:
            loop.kill()
            loop.wait()
        if recorder:
            recorder.kill()
            recorder.wait()
        jack.stop()


def _cpu(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def gaps(heard):
    """The runs of exact zeros of SHORTEST_GAP samples or more between the
    first and the last sound: [(start, length)]."""
    sounding = numpy.flatnonzero(heard)
    if len(sounding) == 0:
        fail("the far end heard nothing")
    inner = heard[sounding[0]:sounding[-1] + 1]
    zero = numpy.concatenate(([0], (inner == 0).astype(numpy.int8), [0]))
    edges = numpy.flatnonzero(numpy.diff(zero))
    runs = [(int(a) + int(sounding[0]), int(b - a)) for a, b in zip(edges[0::2], edges[1::2])]
    return [r for r in runs if r[1] >= SHORTEST_GAP]


def music_figures(played):
    """Prints the music's figures."""
    written, heard, counts, xruns, cpu = played
    found = gaps(heard)
    print("%-36s %.0f s, %d frames written, %d heard (%d dropped by the recorder)" %
          ("music played", len(written) / audio.RATE, len(written), len(heard), counts.get("dropped", -1)))
    print("%-36s %.1f %% of a core" % ("CPU of rtsim-play", 100 * cpu))
    print("%-36s %d (%d samples, longest %d)%s" %
          ("gaps heard", len(found), sum(n for _, n in found), max((n for _, n in found), default=0),
           "" if not found else "; first at %s s" % ", ".join("%.1f" % (a / audio.RATE) for a, _ in found[:8])))
    print("%-36s %d" % ("JACK server's missed cycles (XRuns)", xruns))


def paced_writes(build, ticks, seconds, period, per_core, workdir):
    """The paced-writes probe's run beside the busy loops: (writes, level
    changes, the uneven gaps between them)."""
    paced.SECONDS, paced.PERIOD = seconds, period
    loops = busy_loops(per_core)
    try:
        writes, samples = paced.run(os.path.join(build, "tests", "programs", "paced_writes_probe"), ticks, workdir)
    finally:
        for loop in loops:
            loop.kill()
            loop.wait()
    found = paced.changes(samples)
    spacing = ticks * 147 / 11818
    allowed = {int(spacing), int(spacing) + 1}
    return writes, len(found), [b - a for a, b in zip(found, found[1:]) if b - a not in allowed]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("music_dir")
    parser.add_argument("--seconds", type=float, default=600.0)
    parser.add_argument("--period", type=int, default=256)
    parser.add_argument("--busy-per-core", type=int, default=2)
    parser.add_argument("--paced-seconds", type=float, default=60.0)
    parser.add_argument("--paced-ticks", type=int, default=111)
    parser.add_argument("--keep", help="a folder to keep the captures in")
    args = parser.parse_args()
    desktop.require_tools()
    workdir = args.keep or tempfile.mkdtemp(prefix="rtsim-soak-")
    os.makedirs(workdir, exist_ok=True)
    try:
        tunes = sorted(glob.glob(os.path.join(args.music_dir, "*.psg"))) or \
            [music.write_tune(os.path.join(workdir, "fixture.psg"))]
        if args.seconds > 0:
            music_figures(play(args.build, tunes, args.seconds, args.period, args.busy_per_core, workdir))
        sys.stdout.flush()
        if args.paced_seconds > 0:
            writes, changes, uneven = paced_writes(args.build, args.paced_ticks, args.paced_seconds, args.period,
                                                   args.busy_per_core, workdir)
            print("%-36s %d writes (%.0f a second) over %.0f s, %d level changes, %d uneven gaps" %
                  ("paced writes", writes, 3545400 / args.paced_ticks, args.paced_seconds, changes, len(uneven)))
            print("%-36s %s" % ("uneven gaps, in samples", " ".join("%dx%d" % (n, g) for g, n in
                                                                      sorted(collections.Counter(uneven).items()))))
    finally:
        if not args.keep:
            shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    main()

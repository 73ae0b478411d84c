"""End to end: the emulated chip heard through Allegro's real sound driver.

sound_probe writes channel A's tone of period 251 through the chip's ports
and plays 3 s of paced frames. It runs in a private X server with Allegro's
ALSA driver playing into ALSA's file plugin, which records everything that
passes on, through ALSA's jack plugin, to a private JACK server with its
dummy back end, which consumes it at real-time pace. The capture must hold
the tone at 110793.7 / 252 Hz within 0.5 % for 2.5 s or more, at the level
of volume 15, and the probe must report that the stream's buffer length
stayed 512 for the whole run.

The dummy back end runs without real-time priority: when the machine is
busy it now and then stalls for longer than the 3 buffers (35 ms) of lag
that make the library double its buffers, as it should. A run that reports
a larger buffer is therefore tried again, each with a fresh JACK server, up
to 5 runs.

usage: audio_test.py PROBE
"""

import os
import shutil
import sys
import tempfile

import audio
import desktop
from desktop import check, fail

RATE = audio.RATE
EXPECTED_HZ = 110793.7 / 252
ATTEMPTS = 5


def tone(samples):
    """The square wave near the expected frequency: (frequency over its
    longest steady stretch, seconds of that stretch, seconds of all steady
    periods, low level, high level)."""
    counts = {}
    for v in samples:
        if v < 32000:  # below the silence of the device, 32768
            counts[v] = counts.get(v, 0) + 1
    if not counts:
        fail("the capture holds nothing but silence")
    low = max(counts, key=counts.get)
    high_levels = [v for v in counts if v > low + 1000]
    if not high_levels:
        fail("the capture holds no square wave")
    high = max(high_levels, key=counts.get)
    threshold = (low + high) / 2
    rises = [i for i in range(1, len(samples))
             if samples[i - 1] < threshold <= samples[i] < 32000]
    period = RATE / EXPECTED_HZ
    steady = [abs(b - a - period) < 0.1 * period for a, b in zip(rises, rises[1:])]
    longest, run_start, total = (0, 0, 0), 0, 0
    for k, ok in enumerate(steady + [False]):
        if ok:
            total += rises[k + 1] - rises[k]
            continue
        if rises[k] - rises[run_start] > longest[1] - longest[0]:
            longest = (rises[run_start], rises[k], k - run_start)
        run_start = k + 1
    first, last, cycles = longest
    if cycles == 0:
        fail("no steady tone near %.1f Hz in the capture" % EXPECTED_HZ)
    return cycles * RATE / (last - first), (last - first) / RATE, total / RATE, low, high


def run_probe(probe, jack):
    env, capture = jack.capture_env()
    with desktop.Xvfb() as xvfb:
        program = desktop.Program([probe], xvfb.env(**env))
        try:
            program.expect_line("init -1", 15)
            enabled = program.expect_line("audio", 5)
            size = program.expect_line("buffer size stayed 512:", 15)
            status = program.wait(15)
        finally:
            program.kill()
    check(status == 0, "the probe ended with status 0")
    check(enabled == "audio -1", "Allegro's driver gave the library its stream")
    return size.split(":")[1].split()[0] == "yes", size, capture


def main(probe):
    desktop.require_tools()
    workdir = tempfile.mkdtemp(prefix="rtsim-audio-")
    try:
        for attempt in range(1, ATTEMPTS + 1):
            jack = audio.Jack(workdir, attempt)
            try:
                stayed, report, capture = run_probe(probe, jack)
            finally:
                jack.stop()
            frequency, longest, total, low, high = tone(audio.left_channel(capture))
            print("  run %d: %s; tone of %.2f Hz, steady for %.2f s, %.2f s in all, between levels %d and %d"
                  % (attempt, report, frequency, longest, total, low, high))
            check(abs(frequency - EXPECTED_HZ) <= 0.005 * EXPECTED_HZ,
                  "the tone is at %.2f Hz (%.2f Hz +- 0.5 %%)" % (frequency, EXPECTED_HZ))
            if not stayed:
                print("  the buffer length grew (%s); trying again" % report)
                continue
            print("ok: the buffer length stayed 512 samples")
            check(longest >= 1.0 and total >= 2.5,
                  "the tone plays for the 3 s of the run (%.2f s, at least %.2f s without a break)"
                  % (total, longest))
            # Allegro's mixer gives a mono voice at volume 128 a quarter of
            # the range in each channel: 16383 becomes about 4096.
            check(3500 <= high - low <= 4700, "the tone's level is that of volume 15 (%d)" % (high - low))
            return
        fail("the buffer length grew in all %d runs" % ATTEMPTS)
    finally:
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    main(sys.argv[1])

"""End to end: the emulated chip heard through Allegro's real sound driver.

sound_probe sounds channel A alone, written through the chip's ports, and
plays 3 s of paced frames; it runs once for each of two sounds:
- tone: the tone of period 251, a square wave at 110793.7 / 251 = 441.41 Hz,
  within 0.1 % (a chip one period flat, at 439.66 Hz, is 0.4 % off), for
  2.5 s or more;
- envelope: the envelope alone, shape 10, period 21, a triangle through the
  16 levels at 110793.7 / 21 / 32 = 164.9 Hz, within 1 %, for 2.5 s or more.
It runs in a private X server with Allegro's ALSA driver playing into
ALSA's file plugin, which records everything that passes on, through ALSA's
jack plugin, to a private JACK server with its dummy back end, which
consumes it at real-time pace. The capture must hold the wave at the level
of volume 15 (the top of the envelope); in the tone's run the probe must
also report that the stream's buffer length stayed at its first length,
256 samples with the library's own driver and 512 with Allegro's, for the
whole run.

The dummy back end runs without real-time priority: when the machine is
busy it now and then stalls for longer than the 3 buffers (35 ms) of lag
that make the library double its buffers, as it should. A run that reports
a larger buffer is therefore tried again, each with a fresh JACK server, up
to 5 runs a sound: always for the tone, and for the envelope when the
stall broke its wave.

usage: audio_test.py PROBE [SOUND ...]   (all sounds by default)
"""

import collections
import shutil
import sys
import tempfile

import audio
import desktop
import music
from desktop import check, fail, scenario

RATE = audio.RATE
ATTEMPTS = 5

# What one sound must be in the capture: its frequency and tolerance, the
# levels that one cycle passes through, rising once and falling once, and
# whether its run must also keep the stream's buffer length at the first.
Sound = collections.namedtuple("Sound", "hz tolerance levels shape latency")
SOUNDS = {
    "tone": Sound(music.TONE_HZ_TIMES_PERIOD / 251, 0.001, 2, "square wave", True),
    "envelope": Sound(110793.7 / 21 / 32, 0.01, 16, "triangle", False),
}


def directions(segment):
    """The runs of rising (+1) and falling (-1) steps along a segment."""
    runs = []
    for a, b in zip(segment, segment[1:]):
        if b != a:
            d = 1 if b > a else -1
            if not runs or runs[-1] != d:
                runs.append(d)
    return runs


def wave(samples, sound):
    """The sound's wave near its frequency: (frequency over its longest
    steady stretch, seconds of that stretch, seconds of all steady cycles,
    low level, high level). A steady cycle lasts within 10 % of the
    expected period, passes through exactly the sound's number of levels
    and rises and falls once."""
    played = [v for v in samples if v < 32000]  # below the silence of the device, 32768
    if not played:
        fail("the capture holds nothing but silence")
    low, high = min(played), max(played)
    if high < low + 1000:
        fail("the capture holds no %s" % sound.shape)
    threshold = (low + high) / 2
    rises = [i for i in range(1, len(samples))
             if samples[i - 1] < threshold <= samples[i] < 32000]
    period = RATE / sound.hz

    def steady(a, b):
        return (abs(b - a - period) < 0.1 * period
                and len(set(samples[a:b])) == sound.levels
                and directions(samples[a - 1:b + 1]) == [1, -1, 1])

    ok = [steady(a, b) for a, b in zip(rises, rises[1:])]
    longest, run_start, total = (0, 0, 0), 0, 0
    for k, good in enumerate(ok + [False]):
        if good:
            total += rises[k + 1] - rises[k]
            continue
        if rises[k] - rises[run_start] > longest[1] - longest[0]:
            longest = (rises[run_start], rises[k], k - run_start)
        run_start = k + 1
    first, last, cycles = longest
    if cycles == 0:
        fail("no steady %s near %.1f Hz in the capture" % (sound.shape, sound.hz))
    return cycles * RATE / (last - first), (last - first) / RATE, total / RATE, low, high


def run_probe(probe, name, jack):
    env, capture = jack.capture_env()
    with desktop.Xvfb() as xvfb:
        program = desktop.Program([probe, name], xvfb.env(**env))
        try:
            program.expect_line("init -1", 15)
            enabled = program.expect_line("audio", 5)
            audio.check_driver(program.proc.pid)
            size = program.expect_line("buffer size stayed", 15)
            status = program.wait(15)
        finally:
            program.kill()
    check(status == 0, "the probe ended with status 0")
    check(enabled == "audio -1", "Allegro's driver gave the library its stream")
    first = audio.first_buffer_length()
    check(size.split(":")[0].split()[-1] == str(first), "the stream started with buffers of %d samples" % first)
    return size.split(":")[1].split()[0] == "yes", size, capture


@scenario
def hear(probe, name, workdir):
    sound = SOUNDS[name]
    for attempt in range(1, ATTEMPTS + 1):
        jack = audio.Jack(workdir, list(SOUNDS).index(name) * ATTEMPTS + attempt)
        try:
            stayed, report, capture = run_probe(probe, name, jack)
        finally:
            jack.stop()
        frequency, longest, total, low, high = wave(audio.left_channel(capture), sound)
        print("  %s, run %d: %s; %s of %.2f Hz, steady for %.2f s, %.2f s in all, between levels %d and %d"
              % (name, attempt, report, sound.shape, frequency, longest, total, low, high))
        check(abs(frequency - sound.hz) <= sound.tolerance * sound.hz,
              "the %s is at %.2f Hz (%.2f Hz +- %.1f %%)"
              % (sound.shape, frequency, sound.hz, 100 * sound.tolerance))
        played = longest >= 1.0 and total >= 2.5
        if not stayed and (sound.latency or not played):
            print("  the buffer length grew (%s); trying again" % report)
            continue
        if sound.latency:
            print("ok: the buffer length stayed at the first")
        check(played,
              "the %s plays for the 3 s of the run (%.2f s, at least %.2f s without a break)"
              % (sound.shape, total, longest))
        # Allegro's mixer gives a mono voice at volume 128 a quarter of
        # the range in each channel: 16383 becomes about 4096.
        check(3500 <= high - low <= 4700, "the %s's level is that of volume 15 (%d)" % (sound.shape, high - low))
        return
    fail("the buffer length grew in all %d runs of the %s" % (ATTEMPTS, name))


def main(probe, names):
    desktop.require_tools()
    for name in names:
        if name not in SOUNDS:
            fail("unknown sound %s (one of %s)" % (name, ", ".join(SOUNDS)))
    workdir = tempfile.mkdtemp(prefix="rtsim-audio-")
    try:
        for name in names:
            hear(probe, name, workdir)
    finally:
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2:] or list(SOUNDS))

"""End to end: every register write heard, each at its sample, when paced.

paced_writes_probe writes channel A's volume, 15 and 0 by turns, at a
steady rate into Allegro's real sound driver (played through ALSA to a
private JACK server with its dummy back end in 256-frame periods, at
real-time pace, and captured on the way). Tone and noise are off, so the
channel sounds its volume as a level and every write changes the output.
For each rate, up to about 32000 writes a second:
- the capture changes level exactly once per write: none lost, none
  merged into another;
- the gaps between the changes are the writes' spacing in samples, a
  whole or the next whole number of samples (the spacing is 147/11818
  sample a tick, the fraction carried from write to write), but for a few
  where the output's latency was set (at most 10 a run).
A run spoilt by a stall of the dummy back end is tried again (ATTEMPTS).

usage: paced_writes_test.py PROBE [TICKS ...]
"""

import subprocess
import sys
import tempfile

import audio
import desktop
from desktop import check

SECONDS = 3
# Sound ticks between writes: 1 kHz, 8 kHz and 32 kHz.
RATES = [3545, 443, 111]
# A level change in the capture is a step of more than this; volume 15 is
# a step of about 4096 (a quarter of its 16383 in each channel).
STEP = 1000
MOST_UNEVEN_GAPS = 10
# The dummy back end runs without real-time priority: on a busy machine it
# now and then stalls for longer than any latency a program would want,
# and the output then gives up the oldest writes to catch up, as it should.
# A rate that misses is tried again with a fresh JACK server, up to 5 runs:
# beside two busy loops on two cores, three runs of the fastest rate in a
# row were seen each to meet a stall.
ATTEMPTS = 5


# The JACK server's periods, in frames: a low-latency set-up's, with which
# the library's own driver holds the shortest device buffer and stream
# ring it makes.
PERIOD = 256

# The device's silence, before the stream starts and after it stops; the
# chip's silence (volume 0) is a level below it.
DEVICE_SILENCE = 32768


def changes(samples):
    """The indices of the chip's level changes: steps between two of its
    own levels, not into or out of the device's silence."""
    return [i for i in range(1, len(samples)) if abs(samples[i] - samples[i - 1]) > STEP
            and DEVICE_SILENCE not in (samples[i], samples[i - 1])]


def run(probe, ticks, workdir):
    jack = audio.Jack(workdir, ticks, PERIOD)
    try:
        env, capture = jack.capture_env()
        with desktop.Xvfb() as xvfb:
            program = desktop.Program([probe, str(ticks), str(SECONDS)], xvfb.env(**env))
            try:
                writes = int(program.expect_line("writes", 30).split()[1])
                audio.check_driver(program.proc.pid)
                program.expect_line("done", SECONDS + 30)
                check(program.wait(15) == 0, "the probe at %d ticks a write ended with status 0" % ticks)
            finally:
                program.kill()
        return writes, audio.left_channel(capture)
    finally:
        jack.stop()


def main():
    probe = sys.argv[1]
    rates = [int(t) for t in sys.argv[2:]] or RATES
    desktop.require_tools()
    with tempfile.TemporaryDirectory(prefix="rtsim-paced-") as workdir:
        for ticks in rates:
            for attempt in range(1, ATTEMPTS + 1):
                writes, samples = run(probe, ticks, workdir)
                found = changes(samples)
                spacing = ticks * 147 / 11818
                allowed = {int(spacing), int(spacing) + 1}
                gaps = [b - a for a, b in zip(found, found[1:])]
                uneven = [g for g in gaps if g not in allowed]
                print("  %d ticks a write (%.0f a second), run %d: %d writes, %d level changes, %d uneven gaps %s" %
                      (ticks, 3545400 / ticks, attempt, writes, len(found), len(uneven), sorted(uneven)[:20]))
                if len(found) == writes and len(uneven) <= MOST_UNEVEN_GAPS:
                    break
            check(len(found) == writes, "every one of the %d writes at %d ticks apart changed the output once"
                  % (writes, ticks))
            check(len(uneven) <= MOST_UNEVEN_GAPS,
                  "the changes at %d ticks apart keep the writes' spacing (%d uneven gaps)" % (ticks, len(uneven)))


if __name__ == "__main__":
    main()

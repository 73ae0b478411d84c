"""End to end: the latency control settles with a low-latency device.

The key probe (a tone while Space is down) runs in a private X server with
Allegro's ALSA driver set up by the user's configuration for small
fragments, [sound] alsa_fragsize = 256 and alsa_numfrags = 4, played
through ALSA's jack plugin to a private JACK server (dummy back end,
44100 Hz, 256-frame periods), where a JACK client hears it. Fragments that
small play slower than real time (the driver mixes one every 10 ms), which
a longer stream buffer cannot mend, and which made the library double its
buffer up to 32768 samples, the sound lagging by seconds. With Allegro's
driver (RTSIM_TEST_DIGI_CARD=ALSA) the library raises the file's fragments
to 512 frames, which keep up, and says so in one line; its own driver,
which Allegro's detection takes first, takes no fragments from the file.
Now:
- the stream's buffer length is 2048 or less from 2 s after start-up to
  the end of the run, over 20 presses of Space;
- every press is heard, and the median time from the press to its tone is
  within 150 ms (a lag of a buffer doubled even once would be 250 ms).
A run in which a press went unheard while the JACK server logged XRuns
(the dummy back end fell behind real time on a busy machine) is tried
again, up to three runs.

usage: settling_test.py KEY_PROBE JACK_LISTENER
"""

import os
import statistics
import sys
import tempfile
import time

import audio
import desktop
import key_latency
from desktop import check

PRESSES = 20
SETTLED_AFTER = 2.0
LARGEST_BUFFER = 2048
MEDIAN_MS = 150
RUNS = 3


def run(probe, listener_binary):
    """One run: the buffer lengths the probe reported, with when, the presses' latencies, and the
    XRuns that the JACK server logged."""
    with tempfile.TemporaryDirectory(prefix="rtsim-settling-") as workdir:
        jack = audio.Jack(workdir, 0, 256)
        listener = None
        try:
            config = os.path.join(workdir, "asound.conf")
            key_latency.asound_config(config)
            env = dict(audio.allegro_env(workdir, "alsa_fragsize = 256\nalsa_numfrags = 4\n"),
                       ALSA_CONFIG_PATH=config, JACK_DEFAULT_SERVER=jack.name, JACK_NO_START_SERVER="1",
                       RTSIM_QUIET="")
            listener = key_latency.Listener(listener_binary, dict(os.environ, **env), True)
            with desktop.Xvfb() as xvfb:
                program = desktop.Program([probe, "buffer"], xvfb.env(**env))
                try:
                    program.expect_line("ready", 20)
                    started = time.clock_gettime(time.CLOCK_MONOTONIC)
                    wid = desktop.find_window(xvfb)
                    audio.check_driver(program.proc.pid)
                    desktop.focus(xvfb, wid)
                    time.sleep(SETTLED_AFTER)
                    results = key_latency.presses(xvfb, wid, listener, PRESSES)
                    desktop.close_request(xvfb, wid)
                    check(program.wait(15) == 0, "the probe ended with status 0")
                    # Allegro's own driver cannot keep up with the file's
                    # fragments: they are raised, and the program says so.
                    raised = "cannot keep up with fragments of 256 frames" in program.stderr_at_end()
                    check(raised == (audio.DIGI_CARD == "ALSA"),
                          "the fragments are said to be raised where Allegro's driver plays, only there")
                finally:
                    program.kill()
            sizes = []
            for line in program.lines_at_end():
                if line.startswith("buffer"):
                    sizes.append((float(line.split()[1]) - started, int(line.split()[2])))
        finally:
            if listener:
                listener.stop()
            xruns = jack.xruns()
            jack.stop()
    return sizes, results, xruns


def main(probe, listener_binary):
    desktop.require_tools()
    # A press unheard in a run whose server fell behind real time (its log
    # tells the XRuns) is the server's, not the program's: such a run is
    # tried again, up to RUNS times in all.
    for attempt in range(1, RUNS + 1):
        sizes, results, xruns = run(probe, listener_binary)
        unheard = sum(1 for _, s in results if s is None)
        if not (unheard and xruns) or attempt == RUNS:
            break
        print("  (%d presses unheard in a run with %d XRuns of the JACK server: tried again)" % (unheard, xruns))
    print("  buffer lengths (seconds after start-up, samples): %s" % sizes)
    late = [size for t, size in sizes if t >= SETTLED_AFTER]
    settled = [size for t, size in sizes if t < SETTLED_AFTER][-1:] + late
    check(all(size <= LARGEST_BUFFER for size in settled),
          "the buffer is %d samples or less from %.0f s after start-up on" % (LARGEST_BUFFER, SETTLED_AFTER))
    heard = [s for _, s in results if s is not None]
    check(len(heard) == PRESSES, "every one of the %d presses was heard (%d)" % (PRESSES, len(heard)))
    median = statistics.median(heard) * 1000
    check(median <= MEDIAN_MS, "the median from a press to its tone is %.0f ms or less (%.1f ms)" % (MEDIAN_MS, median))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])

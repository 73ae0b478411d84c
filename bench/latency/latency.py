"""Key-to-sound and key-to-picture latency of programs on this desktop.

Each probe sounds a tone and shows a white window while Space is down, and
is silent and black while it is up. For every probe in turn, in a private
X server with its sound through ALSA's jack plugin to a private JACK
server (dummy back end, 44100 Hz, PERIOD-frame periods), Space is pressed
and the tone and the picture timed as tests/e2e/key_latency.py does.

Probes, by name: the library's (rtsim), the bare Allegro loop (allegro)
and SDL2 (sdl), each with the device's default set-up (the library's own
ALSA driver for rtsim, Allegro's for the others). With "allegro-driver"
after rtsim, the user's configuration chooses Allegro's ALSA driver
(digi_card = ALSA); with "low" after the name, the user's configuration
sets Allegro's ALSA driver up for small fragments ([sound] alsa_fragsize
and alsa_numfrags, which the library raises where they cannot keep up,
and which its own driver does not read). Both in the ALLEGRO folder's
allegro.cfg.

Prints one line per probe: the medians and 95th percentiles of both
latencies in ms, and how many presses were measured.

usage: latency.py BUILD_DIR [--presses N] [--period FRAMES]
                  [--fragments SIZE COUNT] [PROBE ...]
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))
import audio  # noqa: E402
import desktop  # noqa: E402
import key_latency  # noqa: E402
from desktop import fail  # noqa: E402

START_UP = 3.0  # seconds after the window appears, before the first press


def command_of(build, name):
    base = name.split()[0]
    return {"rtsim": [os.path.join(build, "tests", "programs", "key_probe")],
            "allegro": [os.path.join(build, "bench", "latency", "allegro_key_probe")],
            "sdl": [os.path.join(build, "bench", "latency", "sdl_probe"), "key"]}[base]


def measure(build, name, count, period, fragments, workdir):
    jack = audio.Jack(workdir, 0, period)
    listener = None
    try:
        config = os.path.join(workdir, "asound.conf")
        key_latency.asound_config(config)
        env = {"ALSA_CONFIG_PATH": config, "JACK_DEFAULT_SERVER": jack.name, "JACK_NO_START_SERVER": "1",
               "SDL_AUDIODRIVER": "alsa", "SDL_VIDEODRIVER": "x11"}
        # Allegro reads its configuration from the ALLEGRO folder: empty
        # for the default set-up, the small fragments for "low".
        allegro_dir = os.path.join(workdir, "allegro")
        os.makedirs(allegro_dir, exist_ok=True)
        with open(os.path.join(allegro_dir, "allegro.cfg"), "w") as f:
            f.write("[sound]\n")
            if "allegro-driver" in name.split():
                f.write("digi_card = ALSA\n")
            if "low" in name.split():
                f.write("alsa_fragsize = %d\nalsa_numfrags = %d\n" % tuple(fragments))
        env["ALLEGRO"] = allegro_dir
        # The probes on Allegro never play 0: a 0 is the device's underrun.
        listener = key_latency.Listener(os.path.join(build, "tests", "programs", "jack_listener"), dict(os.environ, **env),
                            not name.startswith("sdl"))
        with desktop.Xvfb() as xvfb:
            program = desktop.Program(command_of(build, name), xvfb.env(**env))
            try:
                program.expect_line("ready", 15, quiet=True)
                wid = key_latency.window_of(xvfb, name.split()[0])
                desktop.focus(xvfb, wid)
                time.sleep(START_UP)
                results = key_latency.presses(xvfb, wid, listener, count)
                desktop.close_request(xvfb, wid)
                program.wait(10)
            finally:
                program.kill()
        return results
    finally:
        if listener:
            listener.stop()
        jack.stop()


def summary(values):
    got = [v * 1000 for v in values if v is not None]
    if not got:
        return "none seen"
    return "%.1f / %.1f ms" % (key_latency.percentile(got, 50), key_latency.percentile(got, 95))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("probes", nargs="*", default=["rtsim", "rtsim allegro-driver", "rtsim low", "allegro",
                                                      "allegro low", "sdl"])
    parser.add_argument("--presses", type=int, default=110)
    parser.add_argument("--period", type=int, default=256)
    parser.add_argument("--fragments", type=int, nargs=2, default=[256, 4])
    args = parser.parse_intermixed_args()
    desktop.require_tools()
    if shutil.which("jackd") is None:
        fail("missing tool jackd (run scripts/setup)")
    workdir = tempfile.mkdtemp(prefix="rtsim-latency-")
    try:
        for name in args.probes:
            results = measure(args.build, name, args.presses, args.period, args.fragments, workdir)
            missed = sum(1 for p, s in results if p is None or s is None)
            print("%-26s key to sound %-18s key to picture %-18s (median / p95 of %d presses, %d missed)" %
                  (name, summary([s for _, s in results]), summary([p for p, _ in results]), len(results), missed))
            sys.stdout.flush()
    finally:
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    main()

"""Key-to-sound and key-to-picture latency of programs on this desktop.

Each probe sounds a tone and shows a white window while Space is down, and
is silent and black while it is up. For every probe in turn, in a private
X server with its sound through ALSA's jack plugin to a private JACK
server (dummy back end, 44100 Hz, PERIOD-frame periods): Space is pressed
through XTest and the press stamped on CLOCK_MONOTONIC; the window's pixels
are polled until it turns white, and a JACK client (jack_listener) reports
on the same clock when the tone starts. Released again after each, then a
pause of random length, so that presses fall at every phase of a frame.

Probes, by name: the library's (rtsim), the bare Allegro loop (allegro)
and SDL2 (sdl), each with the device's default set-up; with "low" after
the name, Allegro's ALSA driver is set up for small fragments by the
user's configuration ([sound] alsa_fragsize and alsa_numfrags, in the
ALLEGRO folder's allegro.cfg).

Prints one line per probe: the medians and 95th percentiles of both
latencies in ms, and how many presses were measured.

usage: latency.py BUILD_DIR [--presses N] [--period FRAMES]
                  [--fragments SIZE COUNT] [PROBE ...]
"""

import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))
import audio  # noqa: E402
import desktop  # noqa: E402
from desktop import fail  # noqa: E402

START_UP = 3.0      # seconds after the window appears, before the first press
TIMEOUT = 3.0       # seconds to wait for the picture and the sound of a press
HOLD = 0.15         # seconds a key stays down once both have been seen
PAUSE = (0.15, 0.35)  # seconds between a release and the next press


def now():
    return time.clock_gettime(time.CLOCK_MONOTONIC)


class Listener:
    """jack_listener, with the onsets it reports collected by a thread."""

    def __init__(self, binary, env, ignore_zero):
        self.proc = subprocess.Popen([binary, "listener"] + (["--ignore-zero"] if ignore_zero else []), env=env,
                                     stdout=subprocess.PIPE, text=True)
        self.onsets, self.lock = [], threading.Lock()
        line = self.proc.stdout.readline()
        if not line.startswith("ready"):
            fail("the JACK listener did not start")
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            if line.startswith("onset"):
                with self.lock:
                    self.onsets.append(float(line.split()[1]))

    def first_after(self, t):
        with self.lock:
            later = [o for o in self.onsets if o >= t]
        return min(later) if later else None

    def stop(self):
        self.proc.terminate()
        self.proc.wait(5)


def window_of(xvfb, name):
    """The probe's window: Allegro's by its class, SDL's by its name."""
    if name == "sdl":
        out = subprocess.run(["timeout", "10", "xdotool", "search", "--sync", "--onlyvisible", "--name", "sdl_probe"],
                             env=xvfb.env(), capture_output=True, text=True).stdout.split()
        if not out:
            fail("no SDL window appeared")
        return out[-1]
    return desktop.find_window(xvfb)


def presses(xvfb, wid, listener, count):
    """(picture, sound) latencies in seconds of count presses of Space."""
    from Xlib import X, XK, display
    from Xlib.ext import xtest

    d = display.Display(xvfb.display)
    window = d.create_resource_object("window", int(wid))
    space = d.keysym_to_keycode(XK.string_to_keysym("space"))

    def white():
        # The library's white is its brightest grey, (59, 59, 59) of 63.
        pixel = window.get_image(320, 240, 1, 1, X.ZPixmap, 0xFFFFFFFF).data
        return min(pixel[:3]) >= 200

    def wait_for(state, since):
        while now() - since < TIMEOUT:
            if white() == state:
                return now()
        return None

    results = []
    try:
        for _ in range(count):
            time.sleep(random.uniform(*PAUSE))
            t0 = now()
            xtest.fake_input(d, X.KeyPress, space)
            d.sync()
            shown = wait_for(True, t0)
            heard = None
            while now() - t0 < TIMEOUT and heard is None:
                heard = listener.first_after(t0)
                if heard is None:
                    time.sleep(0.002)
            time.sleep(HOLD)
            xtest.fake_input(d, X.KeyRelease, space)
            d.sync()
            wait_for(False, now())
            results.append((shown - t0 if shown else None, heard - t0 if heard else None))
    finally:
        d.close()
    return results


def command_of(build, name):
    base = name.split()[0]
    return {"rtsim": [os.path.join(build, "bench", "latency", "rtsim_key_probe")],
            "allegro": [os.path.join(build, "bench", "latency", "allegro_key_probe")],
            "sdl": [os.path.join(build, "bench", "latency", "sdl_probe"), "key"]}[base]


def measure(build, name, count, period, fragments, workdir):
    jack = audio.Jack(workdir, 0, period)
    listener = None
    try:
        config = os.path.join(workdir, "asound.conf")
        with open(config, "w") as f:
            f.write('pcm.!default { type plug; slave.pcm "jackout" }\n'
                    'pcm.jackout { type jack; playback_ports { 0 listener:in 1 listener:in } }\n')
        env = {"ALSA_CONFIG_PATH": config, "JACK_DEFAULT_SERVER": jack.name, "JACK_NO_START_SERVER": "1",
               "SDL_AUDIODRIVER": "alsa", "SDL_VIDEODRIVER": "x11"}
        # Allegro reads its configuration from the ALLEGRO folder: empty
        # for the default set-up, the small fragments for "low".
        allegro_dir = os.path.join(workdir, "allegro")
        os.makedirs(allegro_dir, exist_ok=True)
        with open(os.path.join(allegro_dir, "allegro.cfg"), "w") as f:
            if name.endswith(" low"):
                f.write("[sound]\nalsa_fragsize = %d\nalsa_numfrags = %d\n" % tuple(fragments))
        env["ALLEGRO"] = allegro_dir
        # The probes on Allegro never play 0: a 0 is the device's underrun.
        listener = Listener(os.path.join(build, "bench", "latency", "jack_listener"), dict(os.environ, **env),
                            not name.startswith("sdl"))
        with desktop.Xvfb() as xvfb:
            program = desktop.Program(command_of(build, name), xvfb.env(**env))
            try:
                program.expect_line("ready", 15, quiet=True)
                wid = window_of(xvfb, name.split()[0])
                desktop.focus(xvfb, wid)
                time.sleep(START_UP)
                results = presses(xvfb, wid, listener, count)
                desktop.close_request(xvfb, wid)
                program.wait(10)
            finally:
                program.kill()
        return results
    finally:
        if listener:
            listener.stop()
        jack.stop()


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p / 100.0 * (len(ordered) - 1))))]


def summary(values):
    got = [v * 1000 for v in values if v is not None]
    if not got:
        return "none seen"
    return "%.1f / %.1f ms" % (percentile(got, 50), percentile(got, 95))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("probes", nargs="*", default=["rtsim", "rtsim low", "allegro", "allegro low", "sdl"])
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
            print("%-14s key to sound %-18s key to picture %-18s (median / p95 of %d presses, %d missed)" %
                  (name, summary([s for _, s in results]), summary([p for p, _ in results]), len(results), missed))
            sys.stdout.flush()
    finally:
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    main()

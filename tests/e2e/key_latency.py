"""Key presses and what they make heard and seen, on CLOCK_MONOTONIC.

The key probes sound a tone and show a white window while Space is down,
and are silent and black while it is up. Space is pressed through XTest
and the press stamped on CLOCK_MONOTONIC; the window's pixels are polled
until it turns white, and a JACK client (jack_listener, on the same clock)
reports when the tone starts. Released again after each, then a pause of
random length, so that presses fall at every phase of a frame. Sound goes
through ALSA's jack plugin to the listener's port (asound_config).
"""

import random
import subprocess
import threading
import time

import desktop
from desktop import fail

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




def asound_config(path):
    """An ALSA configuration whose default device plays to the listener."""
    with open(path, "w") as f:
        f.write('pcm.!default { type plug; slave.pcm "jackout" }\n'
                'pcm.jackout { type jack; playback_ports { 0 listener:in 1 listener:in } }\n')


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p / 100.0 * (len(ordered) - 1))))]

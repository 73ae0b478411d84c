"""Allegro's real sound driver played into a captured file at real-time pace.

ALSA's file plugin records everything that passes on, through ALSA's jack
plugin, to a private JACK server with its dummy back end, which consumes it
at real-time pace. The capture is unsigned 16-bit little-endian stereo at
44100 Hz; a mono voice of Allegro's at volume 128 fills about a quarter of
the range in each channel, around the device's silence of 32768.
"""

import array
import glob
import os
import shutil
import subprocess
import sys
import time

from desktop import fail

RATE = 44100


class Jack:
    """A private JACK server with the dummy back end; stopped by its pid."""

    def __init__(self, workdir, tag=0):
        for tool in ("jackd", "jack_wait"):
            if not shutil.which(tool):
                fail("missing tool %s (run scripts/setup)" % tool)
        self.workdir, self.tag = workdir, tag
        self.name = "rtsim-audio-%d-%d" % (os.getpid(), tag)
        self.log = open(os.path.join(workdir, "jackd-%d.log" % tag), "w")
        self.start()

    def start(self):
        """Starts the server, under the same name when it ran before, and
        waits until it takes clients."""
        self.crashed = False
        self.started = time.time()
        self.proc = subprocess.Popen(
            ["jackd", "--no-realtime", "-n", self.name, "-d", "dummy", "-r", str(RATE),
             "-p", "1024", "-C", "0", "-P", "2"], stdout=self.log, stderr=subprocess.STDOUT)
        ready = subprocess.run(["jack_wait", "-s", self.name, "-w", "-t", "10"],
                               capture_output=True, text=True)
        if "available" not in ready.stdout:
            self.stop()
            with open(self.log.name) as log:
                print(log.read(), file=sys.stderr)
            fail("the JACK server did not start")
        self.ready = time.time()

    def capture_env(self):
        """The environment that makes a program's sound go to this server,
        and the file that records it."""
        capture = os.path.join(self.workdir, "capture-%d.raw" % self.tag)
        config = os.path.join(self.workdir, "asound-%d.conf" % self.tag)
        # Only this configuration: the default device records to the capture
        # and plays on the JACK server's two playback ports.
        with open(config, "w") as f:
            f.write('pcm.!default { type file; slave.pcm "jackplug"; file "%s"; format "raw" }\n'
                    'pcm.jackplug { type plug; slave.pcm "jackout" }\n'
                    'pcm.jackout { type jack; playback_ports { 0 system:playback_1 1 system:playback_2 } }\n'
                    % capture)
        # JACK's client library must not start a server of its own when
        # this one is gone.
        return {"ALSA_CONFIG_PATH": config, "JACK_DEFAULT_SERVER": self.name,
                "JACK_NO_START_SERVER": "1"}, capture

    def crash(self):
        """Kills the server as a crash would, leaving its clients behind."""
        self.proc.kill()
        self.proc.wait(10)
        self.crashed = True

    def stop(self):
        # A crashed server keeps its slot in JACK's registry of servers,
        # which holds 8, until a server of the same name starts again.
        if self.crashed:
            self.start()
        if self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(10)
        self.log.close()
        # A crashed server leaves its socket, and a client that ended without
        # closing (a lost display) its semaphores: the names hold this
        # server's, which no one else uses.
        for entry in glob.glob("/dev/shm/jack*_%s_*" % self.name):
            os.unlink(entry)


def left_channel(path):
    samples = array.array("H")
    with open(path, "rb") as f:
        samples.frombytes(f.read())
    if sys.byteorder != "little":
        samples.byteswap()
    return samples[0::2]

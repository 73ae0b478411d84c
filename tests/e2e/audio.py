"""Allegro's real sound driver played into a captured file at real-time pace.

ALSA's file plugin records everything that passes on, through ALSA's jack
plugin, to a private JACK server with its dummy back end, which consumes it
at real-time pace. The capture is unsigned 16-bit little-endian stereo at
44100 Hz; a mono voice of Allegro's at volume 128 fills about a quarter of
the range in each channel, around the device's silence of 32768.
"""

import array
import fcntl
import glob
import math
import os
import shutil
import subprocess
import sys
import tempfile
import time

from desktop import check, fail

RATE = 44100

# JACK keeps at most 8 servers on a machine in its registry, and keeps the
# slot of a server that did not stop cleanly (killed together with the test
# that ran it) until a server of the same name starts. So the servers take
# the first free one of these names, the same names every time, and a slot
# left behind is reclaimed instead of filling the registry for good. A test
# holds its name's lock file while it runs (suites side by side on one
# machine take turns at the names).
SERVER_NAMES = ["rtsim-audio-%d" % k for k in range(8)]
# Other tests on the machine may hold every name for a while: a start that
# finds them all taken is tried again, this often and this far apart.
START_ROUNDS, START_ROUND_GAP = 6, 10
# How long a server may take to answer, and to end once asked to (it is
# killed after that); a killed one is waited for however long it takes.
# All of it is the kernel's and the server's work, not the program's under
# test: a server's start and its end set up and tear down its shared
# memory (tens of megabytes, locked in memory), which on a small machine
# beside busy cores was seen to take more than 10 s, and a killed server's
# end more than 60 s. What the tests time of the program is timed from the
# moment the server answered.
START_SECONDS = 60
END_SECONDS = 60
# A server that cannot register its name exits within this time.
REFUSAL_SECONDS = 0.5
# Ports enough for the playback ports and a program's; the server's shared
# memory grows with the number of ports it allows (107 MB at its default
# of 2048, 39 MB at 16).
PORT_MAX = 16


# Which of Allegro's sound drivers plays: by default the one Allegro's
# DIGI_AUTODETECT takes, the library's own ALSA driver; the suite also runs
# the audio tests with Allegro's own driver, chosen as a user chooses it,
# by digi_card in allegro.cfg, named (as Allegro names it) in this variable.
DIGI_CARD = os.environ.get("RTSIM_TEST_DIGI_CARD", "")
# The name that the library's driver gives its mixing thread.
MIXING_THREAD = "rtsim sound"


def first_buffer_length():
    """The stream's first buffer length, in samples, with the driver that
    plays: a period of the library's own driver, 512 under Allegro's."""
    return 512 if DIGI_CARD == "ALSA" else 256


def allegro_env(workdir, sound_lines=""):
    """The environment that makes Allegro read an allegro.cfg of the
    test's own, in a folder of workdir: the [sound] section's lines given,
    and the driver that RTSIM_TEST_DIGI_CARD names."""
    folder = os.path.join(workdir, "allegro")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "allegro.cfg"), "w") as f:
        f.write("[sound]\n" + sound_lines + ("digi_card = %s\n" % DIGI_CARD if DIGI_CARD else ""))
    return {"ALLEGRO": folder}


def check_driver(pid):
    """Checks that the program's sound is mixed by the driver asked for:
    the library's own one runs its mixing thread, Allegro's does not."""
    names = []
    for task in glob.glob("/proc/%d/task/*/comm" % pid):
        try:
            with open(task) as f:
                names.append(f.read().strip())
        except OSError:
            pass
    library_wanted = DIGI_CARD != "ALSA"
    check((MIXING_THREAD in names) == library_wanted, "the sound is played by %s"
          % ("the library's own driver" if library_wanted else "Allegro's ALSA driver"))


def server_running(name):
    result = subprocess.run(["jack_wait", "-s", name, "-c"], capture_output=True, text=True,
                            env=dict(os.environ, JACK_NO_START_SERVER="1"))
    return result.stdout.strip() == "running"


class Jack:
    """A private JACK server with the dummy back end, under the first free
    one of SERVER_NAMES, in periods of `period` frames; stopped by its pid."""

    def __init__(self, workdir, tag=0, period=1024):
        for tool in ("jackd", "jack_wait"):
            if not shutil.which(tool):
                fail("missing tool %s (run scripts/setup)" % tool)
        self.workdir, self.tag, self.period = workdir, tag, period
        self.log = open(os.path.join(workdir, "jackd-%d.log" % tag), "w")
        self.proc, self.crashed, self.name, self.claim = None, False, None, None
        for round in range(START_ROUNDS):
            if round:
                print("  (no JACK server could start; trying again in %d s)" % START_ROUND_GAP)
                time.sleep(START_ROUND_GAP)
            for name in SERVER_NAMES:
                if self._claim(name) and not server_running(name) and self._start(name):
                    self.name = name
                    return
                self._unclaim()
        self.stop()
        fail("the JACK server did not start (every name taken, or too many servers on this machine)")

    def _claim(self, name):
        """Whether this test now holds the name: a lock that every test of
        this user on the machine takes before it looks at the name, held
        until the server is stopped, so that a server killed and started
        again (a crash) keeps its name against a suite running beside."""
        claim = open(os.path.join(tempfile.gettempdir(), "rtsim-jack-%d-%s.lock" % (os.getuid(), name)), "w")
        try:
            fcntl.flock(claim, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except OSError:
            claim.close()
            return False
        self.claim = claim
        return True

    def _unclaim(self):
        if self.claim:
            self.claim.close()
            self.claim = None

    def start(self):
        """Starts the server again under its name, after a crash, and waits
        until it takes clients."""
        if not self._start(self.name):
            with open(self.log.name) as log:
                print(log.read(), file=sys.stderr)
            fail("the JACK server did not start again")

    def _start(self, name):
        """Whether a server of this name started, and is this one. Notes when
        it was started and when it first answered."""
        self.crashed = False
        self.started, self.ready = time.time(), None
        # At the programs' own priority: a raised one needs a privilege that
        # the users who run the tests lack, and with one the sound probe's
        # stream lagged behind the server more often on 2 cores, not less.
        self.proc = subprocess.Popen(
            ["jackd", "--no-realtime", "--port-max", str(PORT_MAX), "-n", name, "-d", "dummy", "-r", str(RATE),
             "-p", str(self.period), "-C", "0", "-P", "2"], stdout=self.log, stderr=subprocess.STDOUT)
        deadline = time.time() + START_SECONDS
        while time.time() < deadline and self.proc.poll() is None:
            if server_running(name):
                self.ready = time.time()
                # Another server that took the name at the same moment
                # answers too: this one must still run once it would have
                # been refused.
                time.sleep(REFUSAL_SECONDS)
                if self.proc.poll() is None:
                    return True
                break
            time.sleep(0.05)
        self._end_server()
        return False

    def xruns(self):
        """How many times the server reported in its log a cycle that it or
        a client could not complete in time (an XRun): the device then
        played less than real time."""
        with open(self.log.name) as log:
            return sum(1 for line in log if "XRun" in line)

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
        return dict(allegro_env(self.workdir), ALSA_CONFIG_PATH=config, JACK_DEFAULT_SERVER=self.name,
                    JACK_NO_START_SERVER="1"), capture

    def crash(self):
        """Kills the server as a crash would, leaving its clients behind;
        returns once it is gone."""
        self.proc.kill()
        self.proc.wait()
        self.crashed = True

    def _end_server(self):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(END_SECONDS)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()

    def stop(self):
        # A crashed server keeps its slot in the registry until a server of
        # the same name starts again.
        if self.crashed:
            self._start(self.name)
        self._end_server()
        self.log.close()
        # A crashed server leaves its socket, and a client that ended without
        # closing (a lost display) its semaphores: the names hold this
        # server's, which no one else uses while it runs. JACK keeps each
        # user's servers apart, so another user's of the same name are
        # neither this one's nor this user's to remove.
        if self.name:
            for entry in glob.glob("/dev/shm/jack*_%s_*" % self.name):
                if os.stat(entry).st_uid == os.getuid():
                    os.unlink(entry)
        self._unclaim()


def left_channel(path):
    samples = array.array("H")
    with open(path, "rb") as f:
        samples.frombytes(f.read())
    if sys.byteorder != "little":
        samples.byteswap()
    return samples[0::2]


# ---- What the tests measure in a capture ------------------------------------

def goertzel(window, hz):
    """The power of one frequency in a window of samples."""
    k = 2 * math.cos(2 * math.pi * hz / RATE)
    s1 = s2 = 0.0
    mean = sum(window) / len(window)
    for v in window:
        s1, s2 = v - mean + k * s1 - s2, s1
    return (s1 * s1 + s2 * s2 - k * s1 * s2) / len(window) ** 2


def variance(window):
    mean = sum(window) / len(window)
    return sum((v - mean) ** 2 for v in window) / len(window)


def bursts(powers, threshold):
    """(first, last) window index of each run of windows above threshold."""
    runs, start = [], None
    for i, p in enumerate(powers + [0]):
        if p > threshold and start is None:
            start = i
        elif p <= threshold and start is not None:
            runs.append((start, i - 1))
            start = None
    return runs


def windows_of(capture, seconds):
    """The capture's left channel after its first second, cut into windows
    of `seconds` each."""
    samples = left_channel(capture)[RATE:]
    n = int(RATE * seconds)
    return [samples[i:i + n] for i in range(0, len(samples) - n + 1, n)]


def note_bursts(windows, hz):
    """Where a note stands out: the (first, last) windows of each run whose
    power at hz is over 100 times its median over all the windows, and that
    median."""
    powers = [goertzel(w, hz) for w in windows]
    quiet = sorted(powers)[len(powers) // 2]
    return bursts(powers, 100 * quiet), quiet

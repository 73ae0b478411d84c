"""How a program under test ended, told apart the way a user would see it.

A run ends with a status, is killed by a signal (an abort, SIGABRT with its
core dump, counts as its own kind), or hangs: it is still running after the
time it was given, and is then killed. Standard error is kept without the
lines that alsa-lib and JACK's client library print by themselves (a
configuration without a control device, a server that went away, a user
who may not lock the server's shared memory in RAM), which the program
cannot prevent, and without LeakSanitizer's summary.
"""

import collections
import queue
import signal
import subprocess
import threading
import time

# A playing program's own end after a request to end: the next frame
# boundary, then its shut-down, which waits for the sound server's answers
# (on a small, loaded machine seconds; with the server gone, libjack's
# wait for it).
OWN_END_WITHIN = 10

DEPENDENCY_NOISE = ("ALSA lib ", "Cannot connect to server", "Cannot connect to the server", "Cannot open ",
                    "Cannot lock down ", "Cannot read socket",
                    "CheckRes error", "Client name = ", "Connect: can't connect named futex",
                    "Could not read result type", "JackSocketClientChannel",
                    "JackShmReadWritePtr", "Server is not running", "jack server is not running")


class Ending:
    def __init__(self, kind, seconds, stderr_lines):
        self.kind, self.seconds, self.stderr_lines = kind, seconds, stderr_lines

    def __repr__(self):
        return "%s after %.2f s, stderr %r" % (self.kind, self.seconds, self.stderr_lines)


def kind_of(returncode):
    if returncode == -signal.SIGABRT:
        return "abort"
    if returncode < 0:
        return "killed by " + signal.Signals(-returncode).name
    return "status %d" % returncode


def own_lines(text):
    """The lines of standard error that the program itself wrote: without
    the dependencies' noise and without the summary of the suppressions
    used that LeakSanitizer adds at the end of a sanitized build's run."""
    lines = [line for line in text.splitlines() if not line.startswith(DEPENDENCY_NOISE)]
    rule = "-" * 53
    for start in range(len(lines) - 1):
        if lines[start] == rule and lines[start + 1] == "Suppressions used:" and rule in lines[start + 1:]:
            end = lines.index(rule, start + 1) + 1
            if end < len(lines) and not lines[end]:
                end += 1
            return lines[:start] + lines[end:]
    return lines


def wait_ending(program, since, limit):
    """How a desktop.Program ends, timed from since (a time.time() value);
    a hang when it still runs limit seconds after since."""
    try:
        program.proc.wait(max(0.0, since + limit - time.time()))
        kind = kind_of(program.proc.returncode)
    except subprocess.TimeoutExpired:
        program.kill()
        kind = "hang"
    took = time.time() - since
    return Ending(kind, took, own_lines(program.stderr_at_end()))


class Tally(collections.Counter):
    """How many runs ended each way."""

    def __str__(self):
        return ", ".join("%d %s" % (n, label) for label, n in sorted(self.items()))


def run_in_lanes(lanes):
    """Runs work side by side, a thread a lane. A lane is (work, run): it
    takes items from the queue work, which lanes may share, until it is
    empty, and run(item) is an item's result. Returns [(item, result)]."""
    results = queue.Queue()

    def drain(work, run):
        while True:
            try:
                item = work.get_nowait()
            except queue.Empty:
                return
            results.put((item, run(item)))

    threads = [threading.Thread(target=drain, args=lane) for lane in lanes]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return list(results.queue)

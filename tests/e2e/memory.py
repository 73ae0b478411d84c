"""Reads a running program's variables without stopping it.

The address of a variable is its symbol's value from nm, plus the load base
of a position-independent executable from /proc/PID/maps; the bytes come
from /proc/PID/mem (root, or a parent allowed to trace the program).
"""

import os
import struct
import subprocess
import time


class Variables:
    def __init__(self, pid, binary):
        self.pid = pid
        out = subprocess.run(["nm", "--defined-only", binary], capture_output=True, text=True,
                             check=True).stdout
        self.symbols = {}
        for line in out.splitlines():
            parts = line.split()
            if len(parts) == 3:
                self.symbols[parts[2]] = int(parts[0], 16)
        with open(binary, "rb") as f:
            position_independent = f.read(18)[16] == 3  # e_type ET_DYN
        self.base = self._load_base(binary) if position_independent else 0

    def _load_base(self, binary):
        real = os.path.realpath(binary)
        with open("/proc/%d/maps" % self.pid) as maps:
            for line in maps:
                fields = line.split()
                if len(fields) >= 6 and fields[5] == real and int(fields[2], 16) == 0:
                    return int(fields[0].split("-")[0], 16)
        raise RuntimeError("%s is not mapped in process %d" % (binary, self.pid))

    def u32(self, name):
        with open("/proc/%d/mem" % self.pid, "rb") as mem:
            mem.seek(self.base + self.symbols[name])
            return struct.unpack("<I", mem.read(4))[0]


def cpu_seconds(pid):
    """User and system time the process has used so far."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


CYCLES_A_FRAME = 425448


class Frames:
    """A running program's own time: the frames of cycles it has charged
    since this was made. On a busy machine it lags the wall clock, as the
    library drops the timer ticks that a late program missed, so a test
    that judges the program's progress counts these."""

    def __init__(self, pid, binary):
        self.variables = Variables(pid, binary)
        self.last = self.variables.u32("__rt_TotalCycles")
        self.cycles = 0

    def count(self):
        """Frames so far (read at least every 200 s, as the cycle count
        wraps at 2^32)."""
        now = self.variables.u32("__rt_TotalCycles")
        self.cycles += (now - self.last) & 0xFFFFFFFF
        self.last = now
        return self.cycles / CYCLES_A_FRAME

    def wait(self, frames, timeout):
        """Waits until the program has run `frames` more frames, or for
        `timeout` seconds of the wall clock; whether it has."""
        until, deadline = self.count() + frames, time.time() + timeout
        while self.count() < until:
            if time.time() > deadline:
                return False
            time.sleep(0.02)
        return True

    def until_end(self, program, timeout):
        """The frames counted while the program runs, up to its end (or for
        `timeout` seconds): those of its last moments that could be read."""
        deadline, counted = time.time() + timeout, self.count()
        while program.proc.poll() is None and time.time() < deadline:
            try:
                counted = self.count()
            except (OSError, struct.error):
                break  # it is ending
            time.sleep(0.02)
        return counted

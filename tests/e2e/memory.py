"""Reads a running program's variables without stopping it.

The address of a variable is its symbol's value from nm, plus the load base
of a position-independent executable from /proc/PID/maps; the bytes come
from /proc/PID/mem (root, or a parent allowed to trace the program).
"""

import os
import struct
import subprocess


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

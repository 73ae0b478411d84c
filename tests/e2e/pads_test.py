"""End to end: a gamepad on the desktop, through Allegro's real Linux
joystick driver, in a real X server.

The pad is a FIFO named to Allegro in an allegro.cfg of the test's own
(found through the ALLEGRO variable), with the ioctl double preloaded into
the program to answer the driver's joystick queries for it, as a pad's
device does (tests/support/pad_ioctl.h); the test writes the kernel's
joystick events into it. The matrix probe prints every change of a row.

- The south button (A) reads as Space, the east (B) as Left Ctrl, start
  as Enter, the d-pad's up as Up, the left stick pushed right beyond half
  its travel as Right; each lets go with the control.
- The pad pulled out (its device's name gone) while its north button
  (Y, the key X) is held lets X go within about a second; plugged in
  again, it is found within about a second more and plays again.
- A pad plugged in only after the start-up is found and plays.
- Each of 20 taps of the south button, at random moments, held for 6 ms
  (a third of a frame, between two of the program's reads, which come
  once a frame), reads as Space at one read of row 8 and up again after:
  no tap is lost, none stays down. Its release is written only once the
  driver has read the press (the pad's FIFO is empty again), so that a
  poll come late on a busy machine folds no press and release into one;
  at least three fifths of the presses were read within the 6 ms, by
  the polls that come between the reads.
- The program writes no configuration file, neither beside it nor over
  the test's own.

usage: pads_test.py MATRIX_PROBE PAD_IOCTL_PRELOAD
"""

import fcntl
import os
import queue
import random
import struct
import sys
import tempfile
import termios
import time

import desktop
from desktop import check, fail, scenario

BUTTON, AXIS = 1, 2
FULL = 32767


def event(kind, number, value):
    """A struct js_event: time, value, type, number."""
    return struct.pack("<IhBB", 0, value, kind, number)


def rows_until(program, want, timeout=5):
    """The row changes printed ("row R XX") until those of `want` have all
    come, in order, or the time is up; then a moment more for any other."""
    seen, deadline = [], time.time() + timeout
    while time.time() < deadline:
        try:
            line = program.lines.get(timeout=0.1)
        except queue.Empty:
            if len(seen) >= len(want):
                break
            continue
        if " row " in line:
            seen.append(line.split(" ", 2)[2])
    return seen


def plug(fifo):
    """A pad at that name: its FIFO, open for reading and writing in one,
    so that it stays open for writes whatever the driver does with its own
    descriptor."""
    os.mkfifo(fifo)
    return os.open(fifo, os.O_RDWR | os.O_NONBLOCK)


def plays(program, pad, timeout=5):
    """Whether the south button, pressed again and again until the program
    shows it (the driver finds a new pad within a second or so), reads as
    Space; it is let go after."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        os.write(pad, event(BUTTON, 0, 1))
        if "row 8 7F" in rows_until(program, ["row 8 7F"], timeout=0.3):
            os.write(pad, event(BUTTON, 0, 0))
            return rows_until(program, ["row 8 FF"]) == ["row 8 FF"]
    return False


def unread(pad):
    """The bytes written into the pad's FIFO that no one has read yet."""
    return struct.unpack("i", fcntl.ioctl(pad, termios.FIONREAD, b"\0" * 4))[0]


def read_by_driver(pad, timeout=5):
    """Waits until the driver has read all that was written into the FIFO
    (the test never reads its own end)."""
    deadline = time.time() + timeout
    while unread(pad) and time.time() < deadline:
        time.sleep(0.0005)
    return not unread(pad)


def configured(folder, fifo):
    config = os.path.join(folder, "allegro.cfg")
    with open(config, "w") as f:
        f.write("[joystick]\njoystick_device_0 = %s\n" % fifo)
    return config


def env_for(xvfb, folder, fifo, preload):
    asan = os.environ.get("ASAN_OPTIONS", "")
    return xvfb.env(ALLEGRO=folder, LD_PRELOAD=preload, RTSIM_TEST_PADS="%s:4:17" % fifo,
                    ASAN_OPTIONS=(asan + ":" if asan else "") + "verify_asan_link_order=0")


@scenario
def a_pad_plugged_in_late_plays(xvfb, probe, preload):
    folder = tempfile.mkdtemp(prefix="rtsim-pad-")
    fifo = os.path.join(folder, "js0")
    configured(folder, fifo)
    program = desktop.Program([probe], env_for(xvfb, folder, fifo, preload))
    pad = None
    try:
        program.expect_line("ready", 30)
        pad = plug(fifo)
        check(plays(program, pad), "a pad plugged in after the start-up was found and plays")
    finally:
        program.kill()
        if pad is not None:
            os.close(pad)


@scenario
def a_pad_presses_its_keys(xvfb, probe, preload):
    folder = tempfile.mkdtemp(prefix="rtsim-pad-")
    fifo = os.path.join(folder, "js0")
    pad = plug(fifo)
    config = configured(folder, fifo)
    work = os.path.join(folder, "work")
    os.mkdir(work)
    env = env_for(xvfb, folder, fifo, preload)
    # In a folder of its own, where Allegro would write its configuration.
    here = os.getcwd()
    os.chdir(work)
    try:
        program = desktop.Program([probe], env)
    finally:
        os.chdir(here)
    try:
        program.expect_line("ready", 30)
        controls = [("the south button (A)", BUTTON, 0, 1, "row 8 7F", "row 8 FF"),
                    ("the east button (B)", BUTTON, 1, 1, "row 8 DF", "row 8 FF"),
                    ("start", BUTTON, 9, 1, "row 3 FD", "row 3 FF"),
                    ("the d-pad's up", BUTTON, 12, 1, "row 10 BF", "row 10 FF"),
                    ("the left stick pushed right", AXIS, 0, FULL, "row 10 7F", "row 10 FF")]
        for name, kind, number, value, down, up in controls:
            os.write(pad, event(kind, number, value))
            got = rows_until(program, [down])
            os.write(pad, event(kind, number, 0))
            got += rows_until(program, [up])
            check(got == [down, up], "%s pressed its key and let it go: %s" % (name, got))

        os.write(pad, event(BUTTON, 3, 1))
        got = rows_until(program, ["row 6 EF"])
        os.unlink(fifo)
        got += rows_until(program, ["row 6 FF"], timeout=3)
        check(got == ["row 6 EF", "row 6 FF"], "the pad pulled out while Y held X let X go: %s" % got)
        os.close(pad)
        pad = plug(fifo)
        check(plays(program, pad), "plugged in again, it plays again")
        desktop.close_request(xvfb, desktop.find_window(xvfb))
        status = program.wait(10)
        check(status == 0, "the probe ended with status 0 at the close request (%s; %s)"
              % (status, program.stderr_at_end().strip()[-2000:]))
    finally:
        program.kill()
        os.close(pad)
    with open(config) as f:
        check(f.read() == "[joystick]\njoystick_device_0 = %s\n" % fifo, "the test's allegro.cfg is as it was")
    check(not os.listdir(work) and not os.path.exists(os.path.join(os.path.dirname(probe), "allegro.cfg")),
          "no configuration file was written: %s" % os.listdir(work))


@scenario
def pad_taps_read_once(xvfb, probe, preload):
    folder = tempfile.mkdtemp(prefix="rtsim-pad-")
    fifo = os.path.join(folder, "js0")
    pad = plug(fifo)
    configured(folder, fifo)
    program = desktop.Program([probe], env_for(xvfb, folder, fifo, preload))
    taps, rng, quick = 20, random.Random(20), 0
    try:
        program.expect_line("ready", 30)
        for _ in range(taps):
            os.write(pad, event(BUTTON, 0, 1))
            time.sleep(0.006)
            quick += not unread(pad)
            if not read_by_driver(pad):
                fail("the driver never read the press")
            os.write(pad, event(BUTTON, 0, 0))
            time.sleep(rng.uniform(0.08, 0.2))
        got = rows_until(program, ["row 8 7F", "row 8 FF"] * taps)
        check(got == ["row 8 7F", "row 8 FF"] * taps,
              "each of %d taps of the south button read as Space once, then up: %s" % (taps, got))
        check(quick >= taps * 3 // 5, "the driver read %d of the %d presses within their 6 ms" % (quick, taps))
    finally:
        program.kill()
        os.close(pad)


def main(probe, preload):
    desktop.require_tools()
    with desktop.Xvfb() as xvfb:
        a_pad_presses_its_keys(xvfb, probe, preload)
        a_pad_plugged_in_late_plays(xvfb, probe, preload)
        pad_taps_read_once(xvfb, probe, preload)


if __name__ == "__main__":
    main(*[os.path.abspath(path) for path in sys.argv[1:3]])

"""Drives programs on the library in a real X server, as a user would.

Starts a private Xvfb, runs a program in it, finds its window, takes exact
screenshots, sends keys and the close request that a window manager's close
button sends. Run with Debian's /usr/bin/python3 (python3-xlib).
"""

import os
import queue
import re
import shutil
import subprocess
import sys
import threading
import time

CONVERT = "/usr/bin/convert"


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


# What ctest takes as a skipped test (SKIP_RETURN_CODE).
SKIP_STATUS = 77


def skip(message):
    """Ends the test as skipped: something it needs is not on this machine."""
    print("SKIP: " + message)
    sys.exit(SKIP_STATUS)


def check(condition, message):
    if not condition:
        fail(message)
    print("ok: " + message)


class Xvfb:
    """A private X server on a display number that it picks itself."""

    def __init__(self, screen="1024x768x24"):
        read_end, write_end = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen, "-nolisten", "tcp"],
            pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as announced:
            number = announced.readline().strip()
        if not number:
            self.stop()
            fail("Xvfb did not start")
        self.display = ":" + number

    def env(self, **extra):
        env = dict(os.environ, DISPLAY=self.display)
        env.update(extra)
        return env

    def stop(self):
        # However long a loaded machine makes the server take to end: this
        # is clearing up, not a check (the test's own limit still holds).
        if self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


class Program:
    """A program under test; its standard output is read line by line."""

    def __init__(self, args, env):
        self.proc = subprocess.Popen(args, env=env, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True)
        self.lines = queue.Queue()
        self.stderr_text = ""
        threading.Thread(target=self._read_stdout, daemon=True).start()
        self._stderr_reader = threading.Thread(target=self._read_stderr, daemon=True)
        self._stderr_reader.start()

    def _read_stdout(self):
        for line in self.proc.stdout:
            self.lines.put(line.rstrip("\n"))

    def _read_stderr(self):
        self.stderr_text = self.proc.stderr.read()

    def stderr_at_end(self):
        """All of standard error, once the program has ended."""
        self._stderr_reader.join(5)
        return self.stderr_text

    def expect_line(self, prefix, timeout, quiet=False):
        """The next line that starts with prefix, within timeout seconds."""
        deadline = time.time() + timeout
        while True:
            left = deadline - time.time()
            if left <= 0:
                fail("no line starting %r within %.1f s" % (prefix, timeout))
            try:
                line = self.lines.get(timeout=left)
            except queue.Empty:
                continue
            if not quiet:
                print("  program: " + line)
            if line.startswith(prefix):
                return line

    def wait(self, timeout):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            self.kill()
            fail("program still running after %.1f s" % timeout)

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait(5)


def find_window(xvfb, timeout=10):
    """The id of the program's visible Allegro window."""
    result = subprocess.run(
        ["timeout", str(timeout), "xdotool", "search", "--sync", "--onlyvisible",
         "--classname", "allegro"], env=xvfb.env(), capture_output=True, text=True)
    ids = result.stdout.split()
    if not ids:
        fail("no Allegro window appeared")
    if len(ids) > 1:
        print("  windows found: " + " ".join(ids))
    return ids[-1]


def find_full_screen(xvfb, width, height, timeout=5):
    """The id of the mapped window of the given size inside Allegro's full
    screen (a screen-sized window without a name, with the picture's window
    in it); it carries no class to search for."""
    from Xlib import X, display

    d = display.Display(xvfb.display)
    try:
        deadline = time.time() + timeout
        while time.time() < deadline:
            for top in d.screen().root.query_tree().children:
                for child in top.query_tree().children:
                    g = child.get_geometry()
                    if (g.width, g.height) == (width, height) and child.get_attributes().map_state == X.IsViewable:
                        return str(child.id)
            time.sleep(0.1)
    finally:
        d.close()
    fail("no full-screen window of %d x %d appeared" % (width, height))


def window_geometry(xvfb, wid):
    out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", wid],
                         env=xvfb.env(), capture_output=True, text=True).stdout
    values = dict(line.split("=", 1) for line in out.split())
    return int(values["WIDTH"]), int(values["HEIGHT"])


def window_name(xvfb, wid):
    return subprocess.run(["xdotool", "getwindowname", wid], env=xvfb.env(),
                          capture_output=True, text=True).stdout.strip()


class Image:
    """An RGB picture: width, height and rows of (r, g, b) triples."""

    def __init__(self, width, height, data):
        self.width, self.height, self.data = width, height, data

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])

    def save_png(self, path):
        ppm = b"P6\n%d %d\n255\n" % (self.width, self.height) + bytes(self.data)
        subprocess.run([CONVERT, "ppm:-", path], input=ppm, check=True)


def screenshot(xvfb, wid):
    """An exact picture of the window (xwd, converted to 8-bit PPM)."""
    xwd = subprocess.run(["xwd", "-silent", "-id", wid], env=xvfb.env(),
                         capture_output=True, check=True).stdout
    ppm = subprocess.run([CONVERT, "xwd:-", "-depth", "8", "ppm:-"], input=xwd,
                         capture_output=True, check=True).stdout
    # The header may carry comments (xwd puts the window name there).
    header = re.match(rb"P6(?:\s+|#[^\n]*\n)+(\d+)(?:\s+|#[^\n]*\n)+(\d+)(?:\s+|#[^\n]*\n)+255\s", ppm)
    if not header:
        fail("screenshot is not an 8-bit PPM")
    width, height = int(header.group(1)), int(header.group(2))
    rest = ppm[header.end():]
    return Image(width, height, rest[:width * height * 3])


def focus(xvfb, wid):
    subprocess.run(["xdotool", "windowfocus", "--sync", wid], env=xvfb.env(), check=True)


def hold_keys(xvfb, keys, seconds=0.1):
    """Holds keys (xdotool names, joined by +) down long enough for 50 Hz polling."""
    subprocess.run(["xdotool", "keydown", keys], env=xvfb.env(), check=True)
    time.sleep(seconds)
    subprocess.run(["xdotool", "keyup", keys], env=xvfb.env(), check=True)


def escape_ends(xvfb, wid, program, what="it"):
    """Esc, held down as a user presses it, ends the program with status 0."""
    focus(xvfb, wid)
    hold_keys(xvfb, "Escape", 0.2)
    check(program.wait(5) == 0, "Esc ended %s with status 0" % what)


def close_request(xvfb, wid):
    """What a window manager sends when the user clicks the close button."""
    from Xlib import X, display, protocol

    d = display.Display(xvfb.display)
    window = d.create_resource_object("window", int(wid))
    protocols = d.intern_atom("WM_PROTOCOLS")
    delete = d.intern_atom("WM_DELETE_WINDOW")
    event = protocol.event.ClientMessage(window=window, client_type=protocols,
                                         data=(32, [delete, X.CurrentTime, 0, 0, 0]))
    window.send_event(event, event_mask=X.NoEventMask)
    # A round trip, not just a flush: closing the connection right after a
    # flush loses the request now and then (mostly the first of a process).
    d.sync()
    d.close()


def cover_and_uncover(xvfb, seconds=0.5):
    """Covers the whole X screen with another window for a while, then takes
    it away, so that every window under it is exposed again."""
    from Xlib import X, display

    d = display.Display(xvfb.display)
    screen = d.screen()
    cover = screen.root.create_window(0, 0, screen.width_in_pixels, screen.height_in_pixels, 0, screen.root_depth,
                                      X.InputOutput, X.CopyFromParent, background_pixel=screen.white_pixel,
                                      override_redirect=True)
    cover.map()
    d.sync()
    time.sleep(seconds)
    cover.destroy()
    d.sync()
    d.close()
    time.sleep(seconds)


def require_tools():
    for tool in ("Xvfb", "xdotool", "xwd", CONVERT):
        if not shutil.which(tool):
            fail("missing tool %s (run scripts/setup)" % tool)

"""Drives programs on the library in a real X server, as a user would.

Starts a private Xvfb, runs a program in it, finds its window, takes exact
screenshots, sends keys and the close request that a window manager's close
button sends. Run with Debian's /usr/bin/python3 (python3-xlib). The
checks and the scenarios are those of checks.py, given again here.
"""

import atexit
import os
import queue
import random
import re
import select
import shutil
import subprocess
import tempfile
import threading
import time

from checks import SKIP_STATUS, check, fail, require, scenario, skip  # noqa: F401 (for the tests)

CONVERT = "/usr/bin/convert"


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
        self._connection, self._connection_lock = None, threading.Lock()

    def connection(self):
        """The test's own connection to the server (python-xlib), made once;
        hold connection_lock while using it."""
        from Xlib import display

        if self._connection is None:
            self._connection = display.Display(self.display)
        return self._connection

    def env(self, **extra):
        env = dict(os.environ, DISPLAY=self.display)
        env.update(extra)
        return env

    def stop(self):
        if self._connection is not None:
            self._connection.close()
            self._connection = None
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
        self._stdout_reader = threading.Thread(target=self._read_stdout, daemon=True)
        self._stdout_reader.start()
        self._stderr_reader = threading.Thread(target=self._read_stderr, daemon=True)
        self._stderr_reader.start()

    def _read_stdout(self):
        for line in self.proc.stdout:
            self.lines.put(line.rstrip("\n"))

    def _read_stderr(self):
        self.stderr_text = self.proc.stderr.read()

    def lines_at_end(self):
        """The lines not yet taken, once the program has ended: its last
        ones are in only when the reader has met the end of the output."""
        self._stdout_reader.join(5)
        lines = []
        while not self.lines.empty():
            lines.append(self.lines.get())
        return lines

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
    """An RGB picture: width, height and rows of (r, g, b) triples; taken,
    the moments (time.time()) between which the screenshot was made."""

    def __init__(self, width, height, data, taken=None):
        self.width, self.height, self.data, self.taken = width, height, data, taken

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])

    def save_png(self, path):
        ppm = b"P6\n%d %d\n255\n" % (self.width, self.height) + bytes(self.data)
        subprocess.run([CONVERT, "ppm:-", path], input=ppm, check=True)


class ScreenshotRefused(Exception):
    """The server would not give the window's picture: the window is not
    mapped (a start-up's mode set unmaps it for a moment) or is gone."""


def screenshot(xvfb, wid):
    """An exact picture of the window, read through the test's own
    connection to the server (what xwd reads, without starting a process:
    a few milliseconds, also on a busy machine)."""
    from Xlib import X, error

    with xvfb._connection_lock:
        d = xvfb.connection()
        info = d.display.info
        formats = {f.depth: f.bits_per_pixel for f in info.pixmap_formats}
        if d.screen().root_depth != 24 or formats.get(24) != 32 or info.image_byte_order != X.LSBFirst:
            return _screenshot_through_xwd(xvfb, wid)
        window = d.create_resource_object("window", int(wid))
        before = time.time()
        try:
            geometry = window.get_geometry()
            raw = window.get_image(0, 0, geometry.width, geometry.height, X.ZPixmap, 0xFFFFFFFF).data
        except error.XError as e:
            raise ScreenshotRefused("window %s: %s" % (wid, e)) from None
        after = time.time()
    # Blue, green, red and a pad byte a pixel.
    rgb = bytearray(geometry.width * geometry.height * 3)
    rgb[0::3], rgb[1::3], rgb[2::3] = raw[2::4], raw[1::4], raw[0::4]
    return Image(geometry.width, geometry.height, bytes(rgb), (before, after))


def _screenshot_through_xwd(xvfb, wid):
    """The same through xwd and ImageMagick, which know every depth and
    colour map (a server of another depth than the tests' usual one)."""
    before = time.time()
    xwd = subprocess.run(["xwd", "-silent", "-id", wid], env=xvfb.env(), capture_output=True)
    if xwd.returncode != 0:
        raise ScreenshotRefused("window %s: %s" % (wid, xwd.stderr.decode(errors="replace").strip()))
    after = time.time()
    ppm = subprocess.run([CONVERT, "xwd:-", "-depth", "8", "ppm:-"], input=xwd.stdout,
                         capture_output=True, check=True).stdout
    # The header may carry comments (xwd puts the window name there).
    header = re.match(rb"P6(?:\s+|#[^\n]*\n)+(\d+)(?:\s+|#[^\n]*\n)+(\d+)(?:\s+|#[^\n]*\n)+255\s", ppm)
    if not header:
        fail("screenshot is not an 8-bit PPM")
    width, height = int(header.group(1)), int(header.group(2))
    return Image(width, height, ppm[header.end():][:width * height * 3], (before, after))


# Runs a command as the user nobody (root's tests of permissions).
NOBODY = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"]
_nobody_folder = None


def nobody_env(env=None):
    """The environment (os.environ's by default) for a program run as
    nobody: the sanitizers' suppression files, which lie in a checkout that
    nobody may be unable to read (a clone in a private folder), are given
    as copies in a folder that nobody can read."""
    global _nobody_folder
    env = dict(os.environ if env is None else env)
    for name in ("ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"):
        options = env.get(name)
        if not options or "suppressions=" not in options:
            continue
        if _nobody_folder is None:
            _nobody_folder = tempfile.mkdtemp(prefix="rtsim-nobody-")
            os.chmod(_nobody_folder, 0o755)
            atexit.register(shutil.rmtree, _nobody_folder, True)
        parts = []
        for part in options.split(":"):
            if part.startswith("suppressions="):
                path = part[len("suppressions="):]
                copy = os.path.join(_nobody_folder, "%s-%s" % (name, os.path.basename(path)))
                shutil.copyfile(path, copy)
                os.chmod(copy, 0o644)
                part = "suppressions=" + copy
            parts.append(part)
        env[name] = ":".join(parts)
    return env


_rng = None


def rng():
    """The script's random numbers, from a seed that it prints first."""
    global _rng
    if _rng is None:
        seed = int(time.time() * 1000) % 2**32
        print("  random seed %d" % seed)
        _rng = random.Random(seed)
    return _rng


# The longest pause between two samples of a moving picture: longer than
# the period of anything the tests sample, so that the moments of the
# samples spread over each period whatever a screenshot takes.
SAMPLE_GAP = 0.4


def sample(xvfb, wid, seconds, look=lambda shot: shot, until=None, gap=SAMPLE_GAP):
    """What look() sees in screenshots taken at random moments over a span
    of seconds: after each one a pause drawn evenly from 0 to gap, so that
    no period of the picture can line up with them, however long a
    screenshot takes on this machine. Stops early once until(seen) holds for
    the list seen so far. Returns that list."""
    seen, ends = [], time.time() + seconds
    while True:
        seen.append(look(screenshot(xvfb, wid)))
        if (until and until(seen)) or time.time() >= ends:
            return seen
        time.sleep(rng().uniform(0, gap))


class MapWatch:
    """Notes when a window is first mapped on an X server. Made before the
    program starts, so that it cannot miss the map: Allegro maps its window
    when it sets the first display mode, right before the start-up frames."""

    def __init__(self, xvfb):
        from Xlib import X, display

        self._map_notify = X.MapNotify
        self.connection = display.Display(xvfb.display)
        self.connection.screen().root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self.connection.sync()
        self.mapped = None

    def wait(self, timeout):
        """The time.time() at which the first window was mapped, or None when
        none was within timeout seconds."""
        deadline = time.time() + timeout
        while self.mapped is None and time.time() < deadline:
            while self.mapped is None and self.connection.pending_events():
                if self.connection.next_event().type == self._map_notify:
                    self.mapped = time.time()
            if self.mapped is None:
                select.select([self.connection], [], [], max(0.0, min(0.05, deadline - time.time())))
        return self.mapped

    def close(self):
        self.connection.close()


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
    for tool in ("Xvfb", "xdotool", CONVERT):
        if not shutil.which(tool):
            fail("missing tool %s (run scripts/setup)" % tool)

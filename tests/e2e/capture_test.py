"""End to end: F6 and F8 in rtsim-demo, in a real X server.

F6 saves a PNG into $RTSIM_CAPTURE_DIR that is the test card exactly, in
the colours the window shows; F8, held for a while, then F8 again about
1.6 s later give an animated GIF whose frames are the card and whose time,
in steps of 2/100 s, is the program's own frames between the presses
(about 1.6 s); standard error names both files. A recording that an
Alt+Enter switch falls into goes on with the card, and one still running
when the window is closed is ended by the program's end, as a valid GIF.
GIFs are read back with ImageMagick.

usage: capture_test.py DEMO
"""

import glob
import os
import re
import subprocess
import sys
import tempfile
import time

import desktop
from demo_test import test_card, wait_for_picture
from desktop import check, fail, scenario
from picture import HEIGHT, WIDTH, expected_window

RECORD_SECONDS = 1.6


def wait_for_file(pattern, timeout=10):
    deadline = time.time() + timeout
    while time.time() < deadline:
        found = glob.glob(pattern)
        if found:
            return found[0]
        time.sleep(0.1)
    fail("no file %s within %d s" % (pattern, timeout))


def rgb_frames(path):
    """The pictures of an image file, each frame as shown after the ones
    before it, as 8-bit RGB bytes."""
    data = subprocess.run(["/usr/bin/convert", path, "-coalesce", "-depth", "8", "rgb:-"],
                          capture_output=True, check=True).stdout
    size = WIDTH * HEIGHT * 3
    return [data[i:i + size] for i in range(0, len(data), size)]


def gif_delays(path):
    out = subprocess.run(["/usr/bin/identify", "-format", "%T %W %H\n", path],
                         capture_output=True, text=True, check=True).stdout
    return [tuple(map(int, line.split())) for line in out.splitlines()]


def main(demo):
    desktop.require_tools()
    card = expected_window(test_card(), 1)
    with tempfile.TemporaryDirectory(prefix="rtsim-capture-") as folder:
        screenshot_and_recording(demo, card, os.path.join(folder, "first"))
        switch_and_end(demo, card, os.path.join(folder, "second"))


def library_lines(said):
    return "\n".join(line for line in said.splitlines() if line.startswith("rtsim:"))


def start(demo, xvfb, folder):
    program = desktop.Program([demo], xvfb.env(RTSIM_CAPTURE_DIR=folder))
    wid = desktop.find_window(xvfb)
    wait_for_picture(xvfb, wid, expected_window(test_card()), 10)
    desktop.focus(xvfb, wid)
    return program, wid


@scenario
def screenshot_and_recording(demo, card, folder):
    os.mkdir(folder)
    with desktop.Xvfb() as xvfb:
        program, wid = start(demo, xvfb, folder)
        try:
            desktop.hold_keys(xvfb, "F6")
            png = wait_for_file(os.path.join(folder, "rtsim-demo-*.png"))
            check(re.fullmatch(r"rtsim-demo-\d{8}-\d{6}\.png", os.path.basename(png)) is not None,
                  "the screenshot is named after the program, the date and the time: " + os.path.basename(png))
            time.sleep(0.3)  # written whole once the line is out; the file appears at its start
            frames = rgb_frames(png)
            check(len(frames) == 1 and frames[0] == card, "the screenshot is the test card exactly, 320 x 240")

            subprocess.run(["xdotool", "keydown", "F8"], env=xvfb.env(), check=True)
            pressed = time.time()
            time.sleep(0.5)  # held: it starts once
            subprocess.run(["xdotool", "keyup", "F8"], env=xvfb.env(), check=True)
            time.sleep(pressed + RECORD_SECONDS - time.time())
            subprocess.run(["xdotool", "keydown", "F8"], env=xvfb.env(), check=True)
            held = time.time() - pressed
            time.sleep(0.1)
            subprocess.run(["xdotool", "keyup", "F8"], env=xvfb.env(), check=True)
            time.sleep(0.5)
            desktop.close_request(xvfb, wid)
            check(program.wait(5) == 0, "the program ends with status 0")
        finally:
            program.kill()
    said = library_lines(program.stderr_at_end())
    gifs = glob.glob(os.path.join(folder, "*.gif"))
    check(len(gifs) == 1, "one recording (F8 held starts it once): %s" % gifs)
    if not gifs:
        return
    gif = gifs[0]
    check("rtsim: screenshot saved as %s\n" % png in said + "\n", "standard error names the screenshot")
    m = re.search(r"rtsim: recording saved as %s \((\d+) frames, [0-9.]+ s\)$" % re.escape(gif), said, re.M)
    check(m is not None, "standard error names the recording: %r" % said)
    delays = gif_delays(gif)
    total = sum(d for d, _, _ in delays)
    print("  the recording: %d frames of the program, %s" % (int(m.group(1)) if m else -1, delays))
    check(all(d % 2 == 0 and d > 0 for d, _, _ in delays), "every frame lasts whole steps of 2/100 s")
    check(m is not None and total == 2 * int(m.group(1)), "the GIF lasts the program's frames, 2/100 s each")
    # The program's frames between the presses: as many as real time
    # allowed, and a busy machine's late frames make fewer, never more.
    check(0.8 <= total / 100 <= held + 0.2, "it lasts %.2f s for presses %.2f s apart" % (total / 100, held))
    check(all(w == WIDTH and h == HEIGHT for _, w, h in delays), "320 x 240")
    check(all(f == card for f in rgb_frames(gif)), "every frame is the test card")


@scenario
def switch_and_end(demo, card, folder):
    os.mkdir(folder)
    with desktop.Xvfb() as xvfb:
        program, wid = start(demo, xvfb, folder)
        try:
            desktop.hold_keys(xvfb, "F8")
            wait_for_file(os.path.join(folder, "*.gif"))
            desktop.hold_keys(xvfb, "alt+Return", 0.2)
            wid = desktop.find_full_screen(xvfb, WIDTH, HEIGHT)
            time.sleep(0.5)
            desktop.hold_keys(xvfb, "alt+Return", 0.2)
            time.sleep(0.5)
            wid = desktop.find_window(xvfb)
            desktop.close_request(xvfb, wid)
            check(program.wait(5) == 0, "closed while recording, the program ends with status 0")
        finally:
            program.kill()
    said = library_lines(program.stderr_at_end())
    gif = glob.glob(os.path.join(folder, "*.gif"))[0]
    check(re.search(r"recording saved as %s \(\d+ frames, [0-9.]+ s\) at the program's end$" % re.escape(gif),
                    said, re.M) is not None, "the program's end ended the recording: %r" % said)
    frames = rgb_frames(gif)
    check(len(frames) >= 1 and all(f == card for f in frames),
          "across the display switches every frame is the card (%d frames)" % len(frames))


if __name__ == "__main__":
    main(sys.argv[1])

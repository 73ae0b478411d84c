"""End to end: F6 and F8 in rtsim-demo's page, in a real, headless Chromium.

F6 makes the page offer a screenshot as a download, named after the
program, the date and the time: a PNG that is the test card exactly, in
the colours the desktop's window shows; a second press offers a second
(which a browser may hold until the person allows a page more than one
download: headless Chromium does, so only the offer is checked). In a
fresh page, F8 ... F8 about 1.6 s apart shows the page's recording note
meanwhile and then offers a GIF whose frames are the card and whose time,
in steps of 2/100 s, is about the 1.6 s between the presses.

usage: web_capture_test.py BUILD_WEB
"""

import contextlib
import glob
import os
import re
import sys
import tempfile
import time

import browser
from capture_test import RECORD_SECONDS, gif_delays, rgb_frames
from desktop import check, fail, scenario
from picture import expected_window
from web_demo_test import PAGE, test_card


def downloaded(folder, count, timeout=15, extension="png"):
    """The files in the download folder once there are `count` whole ones."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        found = sorted(glob.glob(os.path.join(folder, "*." + extension)))
        if len(found) >= count and not glob.glob(os.path.join(folder, "*.crdownload")):
            return found
        time.sleep(0.1)
    fail("%d downloads did not arrive within %d s" % (count, timeout))


@contextlib.contextmanager
def demo_page(build):
    """The demo's page in a fresh Chromium, showing its card, and the
    folder its downloads go to."""
    with tempfile.TemporaryDirectory(prefix="rtsim-downloads-") as folder, browser.Session(build) as session:
        page = session.open(PAGE)
        page.devtools.send("Page.setDownloadBehavior", behavior="allow", downloadPath=folder)
        page.wait_for("Module.rtsim.presentations > 80", 15)
        yield page, folder


def main(build):
    card = expected_window(test_card(), 1)
    screenshot(build, card)
    recording(build, card)


@scenario
def recording(build, card):
    with demo_page(build) as (page, folder):
        note = "document.getElementById('recording').hidden"
        check(page.evaluate(note) is True, "no recording note before F8")
        page.press("F8")
        pressed = time.time()
        check(page.wait_for("!" + note, 2) is True, "the page shows its recording note while recording")
        time.sleep(pressed + RECORD_SECONDS - time.time())
        page.press("F8")
        apart = time.time() - pressed
        gif = downloaded(folder, 1, extension="gif")[0]
        check(page.evaluate(note) is True, "the note goes when the recording ends")
        check(re.fullmatch(r"rtsim-demo-\d{8}-\d{6}\.gif", os.path.basename(gif)) is not None,
              "the download's name: " + os.path.basename(gif))
        delays = gif_delays(gif)
        total = sum(d for d, _, _ in delays)
        print("  the recording's frames: %s" % delays)
        check(all(d % 2 == 0 and d > 0 for d, _, _ in delays), "every frame lasts whole steps of 2/100 s")
        check(0.8 <= total / 100 <= apart + 0.3, "it lasts %.2f s for presses %.2f s apart" % (total / 100, apart))
        check(all(f == card for f in rgb_frames(gif)), "every frame is the test card")
        check(not page.errors(), "no errors on the page: %s" % page.errors())


@scenario
def screenshot(build, card):
    with demo_page(build) as (page, folder):
        page.press("F6")
        first = downloaded(folder, 1)[0]
        name = os.path.basename(first)
        check(re.fullmatch(r"rtsim-demo-\d{8}-\d{6}\.png", name) is not None, "the download's name: " + name)
        with open(first, "rb") as f:
            shot = browser.decode_png(f.read())
        check((shot.width, shot.height) == (320, 240), "the screenshot is 320 x 240")
        check(shot.data == card, "the screenshot is the test card exactly")
        time.sleep(0.3)
        page.press("F6")
        check(page.wait_for("Module.rtsim.downloads.length == 2", 5), "a second press offers a second screenshot")
        check(not page.errors(), "no errors on the page: %s" % page.errors())


if __name__ == "__main__":
    main(sys.argv[1])

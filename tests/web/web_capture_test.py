"""End to end: F6 in rtsim-demo's page, in a real, headless Chromium.

F6 makes the page offer a screenshot as a download, named after the
program, the date and the time: a PNG that is the test card exactly, in
the colours the desktop's window shows; a second press offers a second
(which a browser may hold until the person allows a page more than one
download: headless Chromium does, so only the offer is checked).

usage: web_capture_test.py BUILD_WEB
"""

import glob
import os
import re
import sys
import tempfile
import time

import browser
from desktop import check, fail
from picture import expected_window
from web_demo_test import PAGE, test_card


def downloaded(folder, count, timeout=15):
    """The PNG files in the download folder once there are `count` whole ones."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        found = sorted(glob.glob(os.path.join(folder, "*.png")))
        if len(found) >= count and not glob.glob(os.path.join(folder, "*.crdownload")):
            return found
        time.sleep(0.1)
    fail("%d downloads did not arrive within %d s" % (count, timeout))


def main(build):
    card = expected_window(test_card(), 1)
    with tempfile.TemporaryDirectory(prefix="rtsim-downloads-") as folder, browser.Session(build) as session:
        page = session.open(PAGE)
        page.devtools.send("Page.setDownloadBehavior", behavior="allow", downloadPath=folder)
        page.wait_for("Module.rtsim.presentations > 80", 15)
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

"""End to end: the files rtsim-play's page is given, in a real, headless
Chromium, when they are not what they should be, and what the page keeps of
them.

1. `?file=` naming a folder (/music/), a name that is none (%2E%2E) or a
   missing file: each answered on the page with "no such file", and the
   bundled tune plays on; beside a good one, the good one plays.
2. A drop of a folder beside a PSG file: the folder is skipped with its
   name on the page, the PSG file joins the list and plays.
3. A file larger than 64 MB is refused before it is read, with its name and
   the reason on the page, and the page's memory does not grow by it.
4. Memory: 30 drops of a 6 MB file that is no PSG file (each refused), and
   30 of a 6 MB PSG file (each joins the list, the same file), leave the
   page's JavaScript memory, the heap and the arrays' backing stores, after
   a collection, within 10 MB of where it started.

usage: web_files_test.py BUILD_WEB
"""

import os
import shutil
import sys
import tempfile
import time

import browser
import music
import play_screen as screen
from desktop import check, fail

PAGE = "play/rtsim-play.html"
MB = 1 << 20
OUTPUT = "document.getElementById('output').textContent"


def memory(page):
    """The page's JavaScript memory after a full collection: its heap and
    the arrays' backing stores (a file's bytes), in bytes."""
    page.devtools.send("HeapProfiler.collectGarbage")
    usage = page.devtools.send("Runtime.getHeapUsage")
    return usage["usedSize"] + usage.get("backingStorageSize", 0)


def lines_with(page, text):
    return page.evaluate("%s.split('\\n').filter(l => l.includes(%r)).length" % (OUTPUT, text))


def wait_name(page, name, timeout):
    shot = None
    for _ in range(int(timeout / 0.1)):
        shot = page.canvas()
        if screen.text(shot, screen.NAME) == name:
            return shot
        time.sleep(0.1)
    fail("%s on the screen within %d s (it shows %r; the page's output: %r)"
         % (name, timeout, screen.text(shot, screen.NAME), page.evaluate(OUTPUT)))


def named_files(session, folder):
    for query, good in (("?file=/music/&file=%2E%2E&file=/music/missing.psg", False),
                        ("?file=/music/&file=/music/good.psg", True)):
        page = session.open(PAGE + query)
        shot = wait_name(page, "1/1 GOOD.PSG" if good else "1/1 TUNE.PSG", 15)
        answered = page.evaluate(OUTPUT)
        refused = 1 if good else 3
        check(answered.count("no such file") == refused and page.evaluate("Module.rtsim.ended") is None,
              "%s: %d answered \"no such file\", %s plays (%r)" % (query, refused, screen.text(shot, screen.NAME),
                                                                 answered.strip()))


def drops(session, folder):
    page = session.open(PAGE)
    wait_name(page, "1/1 TUNE.PSG", 15)
    sub = os.path.join(folder, "a folder")
    os.mkdir(sub)
    page.drop_files([sub, os.path.join(folder, "good.psg")])
    wait_name(page, "2/2 GOOD.PSG", 5)
    check(lines_with(page, "a folder: cannot be read") == 1,
          "a folder dropped beside a PSG file is skipped with its name, the PSG file joins and plays (%r)"
          % page.evaluate(OUTPUT).strip())

    huge = os.path.join(folder, "huge.psg")
    with open(huge, "wb") as f:
        f.write(b"PSG\x1a")
        f.truncate(64 * MB + 1)
    start = memory(page)
    page.drop_files([huge])
    said = page.wait_for("%s.includes('huge.psg: refused: larger than 64 MB')" % OUTPUT, 5)
    grown = memory(page) - start
    shot = page.canvas()
    check(said and grown < 4 * MB and screen.text(shot, screen.NAME) == "2/2 GOOD.PSG",
          "a file of 64 MB and a byte is refused with its name, unread (memory %+.1f MB), the music plays on"
          % (grown / MB))
    return page


def thirty_drops(page, folder):
    noise = os.path.join(folder, "noise.psg")
    with open(noise, "wb") as f:
        f.write(os.urandom(6 * MB))
    frame = music.tone_writes(200, 15)
    big = music.write_frames(os.path.join(folder, "big.psg"), [frame] * (6 * MB // (2 * len(frame) + 1) + 1))
    check(6 * MB <= os.path.getsize(big) < 7 * MB, "a PSG file of %.1f MB" % (os.path.getsize(big) / MB))
    start = memory(page)
    for n in range(30):
        page.drop_files([noise])
        if not page.wait_for("%s >= %d" % ("document.getElementById('output').textContent.split('not a PSG file')"
                                           ".length - 1", n + 1), 10):
            fail("drop %d of the 6 MB file that is no PSG file was not refused (%r)" % (n + 1, page.evaluate(OUTPUT)))
    refused = memory(page) - start
    check(refused < 10 * MB, "30 drops of a 6 MB file that is no PSG file, each refused: the page's memory %+.1f MB"
          " from %.1f MB" % (refused / MB, start / MB))
    listed = int(screen.text(page.canvas(), screen.NAME).split(" ")[0].split("/")[1])
    for n in range(1, 31):
        page.drop_files([big])
        wait_name(page, "%d/%d BIG.PSG" % (listed + n, listed + n), 10)
    joined = memory(page) - start
    check(joined < 10 * MB and page.evaluate("Module.rtsim.ended") is None,
          "30 drops of a 6 MB PSG file, each joining the list: the page's memory %+.1f MB" % (joined / MB))
    errors = page.errors()
    check(not errors, "the page reported no errors: %s" % errors)


def main(build):
    folder = tempfile.mkdtemp(prefix="rtsim-web-files-")
    try:
        music.write_frames(os.path.join(folder, "good.psg"), [music.tone_writes(300, 15)] * 3000)
        with browser.Session(build, mounts={"music": folder}) as session:
            named_files(session, folder)
            page = drops(session, folder)
            thirty_drops(page, folder)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main(sys.argv[1])

"""End to end: the page's keys reach the machine's key matrix, through the
keys example's page in a real, headless Chromium, which shows the matrix
on its screen.

- Every one of the 62 keys of the matrix, pressed alone, lights its own
  cell and no other, and its row byte reads its bit 0, the others 0xFF: the
  same rows and masks for the same keys as on the desktop (the library's
  public list of the matrix says which key sits where).
- Two keys together (Left Shift and Z) read as both: row 6 is 0xF5.
- Keys outside the matrix (F2, Page Up, the keypad's 5) change nothing.
- Losing the focus releases every key: with keys held, the page hidden
  behind another tab shows them up, and back in front they read up too
  until pressed again.
- Esc held for a second ends the program with status 0.

usage: web_keys_test.py BUILD_WEB
"""

import sys
import time

import browser
import keys_screen as screen
from desktop import check, fail

PAGE = "examples/keys.html"


def state(page, want, timeout=2):
    """The lit cells once they are `want` (a set of (row, bit)), or the last
    ones seen; and the row bytes printed then (the font read back only once
    the cells are right)."""
    deadline = time.time() + timeout
    while True:
        shot = page.canvas()
        lit = screen.lit(shot)
        if lit == want or time.time() > deadline:
            return lit, screen.row_bytes(shot)
        time.sleep(0.05)


def main(build):
    matrix = screen.matrix()
    check(len(matrix) == 62 and {(r, b) for _, r, b in matrix} == set(screen.LABELS),
          "the public list names 62 keys, one for each cell of the example")
    with browser.Session(build) as session:
        page = session.open(PAGE)
        lit, rows = state(page, set(), 10)
        check(lit == set() and rows == [0xFF] * screen.ROWS, "with no key down no cell is lit and every row reads FF")

        wrong = []
        for name, row, bit in matrix:
            code = screen.browser_code(name)
            page.key(code, True)
            lit, rows = state(page, {(row, bit)})
            page.key(code, False)
            if lit != {(row, bit)} or rows != screen.bytes_for({(row, bit)}):
                wrong.append("%s (%s): lit %s, rows %s" % (name, code, sorted(lit or []), rows))
            state(page, set())
        check(not wrong, "each of the 62 keys alone lights its own cell and clears its own bit: %s" % wrong)

        page.key("ShiftLeft", True)
        page.key("KeyZ", True)
        lit, rows = state(page, {(6, 1), (6, 3)})
        check(rows is not None and rows[6] == 0xF5 and lit == {(6, 1), (6, 3)},
              "Left Shift and Z together: row 6 reads F5 (%s)" % rows)
        page.key("KeyZ", False)
        page.key("ShiftLeft", False)
        state(page, set())

        for code in ("F2", "PageUp", "Numpad5"):
            page.key(code, True)
            time.sleep(0.15)
            shot = page.canvas()
            lit, rows = screen.lit(shot), screen.row_bytes(shot)
            page.key(code, False)
            check(lit == set() and rows == [0xFF] * screen.ROWS, "%s, outside the matrix, changes nothing" % code)

        held = [("KeyA", (4, 2)), ("Space", (8, 7)), ("ArrowLeft", (10, 4))]
        for code, _ in held:
            page.key(code, True)
        lit, rows = state(page, {place for _, place in held})
        check(lit == {place for _, place in held}, "three keys held light their cells")
        other = session.devtools.send("Target.createTarget", url="about:blank")["targetId"]
        time.sleep(0.5)
        hidden = page.evaluate("document.visibilityState")
        lit, rows = state(page, set())
        check(lit == set() and rows == [0xFF] * screen.ROWS,
              "another tab in front (the page %s): every key reads up" % hidden)
        session.devtools.send("Target.closeTarget", targetId=other)
        session.devtools.send("Page.bringToFront")
        time.sleep(0.5)
        lit, rows = state(page, set())
        check(lit == set(), "back in front, the keys stay up until pressed again")
        for code, _ in held:
            page.key(code, False)
        page.key("KeyQ", True)
        lit, _ = state(page, {(2, 2)})
        page.key("KeyQ", False)
        check(lit == {(2, 2)}, "and a key pressed then reads down again")

        page.key("Escape", True)
        ended = page.wait_for("Module.rtsim.ended !== null", 3)
        page.key("Escape", False)
        if not ended:
            fail("Esc held for a second did not end the program")
        check(page.evaluate("Module.rtsim.ended") == 0, "Esc held for a second ended the program with status 0")
        errors = page.errors()
        check(not errors, "the page reported no errors: %s" % errors)


if __name__ == "__main__":
    main(sys.argv[1])

"""End to end: the keys example in a real X server, which shows the
machine's key matrix on its screen.

With no key down no cell is lit and every row byte reads FF. Every one of
the 62 keys of the matrix, held alone, lights its own cell and no other
and clears its own bit in its row's byte (the library's public list of the
matrix says which key sits where); only the right Shift and the right Ctrl
bring their left twins along, as Allegro's X driver reports them. Left Shift and Z together read as both
(row 6 is F5). A key outside the matrix (F2) changes nothing. Esc held for
a second ends it with status 0. With --save-screenshot it saves the window
with A, Left Shift and Up held as the example's picture in the docs.

usage: example_keys_test.py KEYS [--save-screenshot PNG]
"""

import subprocess
import sys
import time

import desktop
import examples
import keys_screen as screen
from desktop import check, fail


# Allegro's X keyboard driver reports the right Shift and the right Ctrl
# with the left one too (it follows the modifier state, which does not tell
# left from right): those two light their left twin's cell as well.
TWINS = {"RSHIFT": {(6, 1)}, "RCONTROL": {(8, 5)}}


def state(xvfb, wid, want, timeout=2):
    """The lit cells and the row bytes printed once they are `want`'s, or
    the last ones seen (the font read back only once the cells are right);
    and the screenshot. A screenshot may fall between the updates of one
    frame's changed rows, the cells already shown and the bytes not yet:
    the next one is looked at then."""
    deadline = time.time() + timeout
    while True:
        shot = desktop.screenshot(xvfb, wid)
        lit = screen.lit(shot)
        rows = screen.row_bytes(shot) if lit == want else None
        if rows == screen.bytes_for(want) or time.time() > deadline:
            return lit, rows if rows is not None else screen.row_bytes(shot), shot
        time.sleep(0.05)


def xdotool(xvfb, *args):
    subprocess.run(["xdotool"] + list(args), env=xvfb.env(), check=True)


def main(program, save_to=None):
    desktop.require_tools()
    matrix = screen.matrix()
    check(len(matrix) == 62 and {(r, b) for _, r, b in matrix} == set(screen.LABELS),
          "the public list names 62 keys, one for each cell of the example")
    with desktop.Xvfb() as xvfb:
        run = desktop.Program([program], xvfb.env())
        try:
            wid = desktop.find_window(xvfb)
            lit, rows, _ = state(xvfb, wid, set(), 10)
            check(lit == set() and rows == [0xFF] * screen.ROWS, "with no key down no cell is lit, every row reads FF")
            desktop.focus(xvfb, wid)
            wrong = []
            for name, row, bit in matrix:
                key = screen.x_key(name)
                want = {(row, bit)} | TWINS.get(name, set())
                xdotool(xvfb, "keydown", key)
                lit, rows, _ = state(xvfb, wid, want)
                xdotool(xvfb, "keyup", key)
                if lit != want or rows != screen.bytes_for(want):
                    wrong.append("%s (%s): lit %s, rows %s" % (name, key, sorted(lit or []), rows))
                state(xvfb, wid, set())
            check(not wrong, "each of the 62 keys alone lights its own cell and clears its own bit (the right Shift"
                  " and Ctrl with their left twins): %s" % wrong)

            xdotool(xvfb, "keydown", "Shift_L", "keydown", "z")
            lit, rows, _ = state(xvfb, wid, {(6, 1), (6, 3)})
            xdotool(xvfb, "keyup", "z", "keyup", "Shift_L")
            check(rows is not None and rows[6] == 0xF5 and lit == {(6, 1), (6, 3)},
                  "Left Shift and Z together: row 6 reads F5 (%s)" % rows)
            state(xvfb, wid, set())
            xdotool(xvfb, "keydown", "F2")
            time.sleep(0.15)
            lit, rows, _ = state(xvfb, wid, set(), 0)
            xdotool(xvfb, "keyup", "F2")
            check(lit == set() and rows == [0xFF] * screen.ROWS, "F2, outside the matrix, changes nothing")

            if save_to:
                held = ("a", "Shift_L", "Up")
                for key in held:
                    xdotool(xvfb, "keydown", key)
                _, _, shot = state(xvfb, wid, {(4, 2), (6, 1), (10, 6)})
                for key in held:
                    xdotool(xvfb, "keyup", key)
                shot.save_png(save_to)
                print("screenshot saved to " + save_to)

            xdotool(xvfb, "keydown", "Escape")
            try:
                status = run.proc.wait(3)
            except subprocess.TimeoutExpired:
                fail("Esc held for a second did not end it")
            finally:
                xdotool(xvfb, "keyup", "Escape")
            check(status == 0, "Esc held for a second ended it with status 0")
        finally:
            run.kill()


if __name__ == "__main__":
    args = sys.argv[1:]
    save = examples.save_option(args)
    main(args[0], save)

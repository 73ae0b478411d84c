"""The keys example's screen as the tests read it back from a 640 x 480
picture (2 x 2 screen pixels a picture pixel), on the desktop or in the
browser: which cells of the key matrix are lit, and the row bytes it prints.
The layout and the labels are read from examples/keys/keys.c, so that the
tests follow it; the keys of the matrix from the library's public list.

Also the desktop's keys and the browser's for each key of the matrix: an
xdotool key name and a KeyboardEvent.code."""

import os
import re

import examples
from picture import shown

SOURCE = examples.source("keys/keys.c")


def _enum(name):
    m = re.search(r"\b%s = (\d+)" % name, SOURCE)
    if not m:
        raise SystemExit("keys.c defines no %s" % name)
    return int(m.group(1))


LEFT, PITCH, CELL_W, HALF_GAP = _enum("LEFT"), _enum("PITCH"), _enum("CELL_W"), _enum("HALF_GAP")
TOP, LINE_PITCH = _enum("TOP"), _enum("LINE_PITCH")
BYTES_X, BYTES_Y = _enum("BYTES_X"), _enum("BYTES_Y")
ROWS, BITS = 11, 8
# The cells' colour bytes: in RT_MODE_TINT the variant is the brightness.
LIT = shown(_enum("LIT_BRIGHTNESS") << 4 | _enum("GREEN"))
UNLIT = shown(_enum("UNLIT_BRIGHTNESS") << 4 | _enum("GREY"))


def labels():
    """The label of each (row, bit) that holds a key."""
    table = re.search(r"kLabels\[RT_KEY_ROWS\]\[BITS\] = \{(.*?)\n\};", SOURCE, re.S).group(1)
    rows = re.findall(r"\{([^{}]*)\}", table)
    out = {}
    for row, text in enumerate(rows):
        for bit, item in enumerate(re.findall(r'NULL|"[^"]*"', text)):
            if item != "NULL":
                out[(row, bit)] = item.strip('"')
    return out


LABELS = labels()


def cell(row, bit):
    """The top-left corner of a key's cell, in picture pixels."""
    if row % 2 == 0:
        return LEFT + (bit - 1) * PITCH, TOP + row // 2 * LINE_PITCH
    return LEFT + (BITS - 1) * PITCH + HALF_GAP + (BITS - 1 - bit) * PITCH, TOP + row // 2 * LINE_PITCH


def lit(shot):
    """The (row, bit) of every cell lit in a 2 x 2 screenshot; None when a
    cell is neither lit nor unlit (the matrix is not on the screen)."""
    out = set()
    for (row, bit) in LABELS:
        x, y = cell(row, bit)
        colour = shot.pixel(2 * x + 1, 2 * y + 1)
        if colour == LIT:
            out.add((row, bit))
        elif colour != UNLIT:
            return None
    return out


FONT = examples.Font()


def row_bytes(shot):
    """The eleven row bytes the screen prints, or None where they do not read."""
    text = FONT.read(examples.picture_of(shot), BYTES_X, BYTES_Y, 3 * ROWS - 1, examples.text_colour(15))
    values = text.split()
    if len(values) != ROWS or not all(re.fullmatch(r"[0-9A-F]{2}", v) for v in values):
        return None
    return [int(v, 16) for v in values]


def matrix():
    """(name, row, bit) of every key of the matrix, from the public list."""
    with open(os.path.join(examples.TOP, "runtime", "rtsim", "rtsim_constants.h")) as f:
        text = f.read()
    body = re.search(r"#define RT_KEY_MATRIX\(KEY\)(.*?)\n\n", text, re.S).group(1)
    return [(name, int(row), int(bit)) for name, row, bit in re.findall(r"KEY\((\w+), (\d+), (\d+)", body)]


# The key of each name of the matrix: its KeyboardEvent.code in a browser,
# and its X key name for xdotool on the desktop.
_NAMED = {
    "ESC": ("Escape", "Escape"), "MINUS": ("Minus", "minus"), "EQUALS": ("Equal", "equal"),
    "BACKSPACE": ("Backspace", "BackSpace"), "TAB": ("Tab", "Tab"), "OPENBRACE": ("BracketLeft", "bracketleft"),
    "CLOSEBRACE": ("BracketRight", "bracketright"), "ENTER": ("Enter", "Return"),
    "COLON": ("Semicolon", "semicolon"), "QUOTE": ("Quote", "apostrophe"), "TILDE": ("Backquote", "grave"),
    "BACKSLASH": ("Backslash", "backslash"), "LSHIFT": ("ShiftLeft", "Shift_L"), "COMMA": ("Comma", "comma"),
    "STOP": ("Period", "period"), "SLASH": ("Slash", "slash"), "RSHIFT": ("ShiftRight", "Shift_R"),
    "SPACE": ("Space", "space"), "ALT": ("AltLeft", "Alt_L"), "LCONTROL": ("ControlLeft", "Control_L"),
    "ALTGR": ("AltRight", "ISO_Level3_Shift"), "RCONTROL": ("ControlRight", "Control_R"),
    "RIGHT": ("ArrowRight", "Right"), "UP": ("ArrowUp", "Up"), "DOWN": ("ArrowDown", "Down"),
    "LEFT": ("ArrowLeft", "Left"),
}


def browser_code(name):
    if name in _NAMED:
        return _NAMED[name][0]
    return ("Digit" if name.isdigit() else "Key") + name


def x_key(name):
    if name in _NAMED:
        return _NAMED[name][1]
    return name.lower()


def bytes_for(keys):
    """The row bytes that the matrix reads with these (row, bit) keys down:
    each key clears its bit."""
    rows = [0xFF] * ROWS
    for row, bit in keys:
        rows[row] &= ~(1 << bit) & 0xFF
    return rows

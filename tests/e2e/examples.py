"""What the end-to-end tests of the example programs share: the pictures
and numbers the examples' sources define (read from the sources, so that
the tests follow them), their font, and text read back from a
screenshot with that font."""

import os
import re

import desktop
from picture import HEIGHT, WIDTH, shown

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
EXAMPLES = os.path.join(TOP, "examples")
FONT = os.path.join(TOP, "kit", "font_glyphs.h")


def source(name):
    with open(os.path.join(EXAMPLES, name)) as f:
        return f.read()


def string_array(text, name):
    """The strings of `static const char *const NAME[...] = {...};`."""
    m = re.search(r"\b%s\[\w*\]\s*=\s*\{(.*?)\};" % name, text, re.S)
    if not m:
        desktop.fail("no array %s in the example" % name)
    return re.findall(r'"([^"]*)"', m.group(1))


def tint(text, name):
    """A tint defined as NAME = RT_COLOUR(0, blue, red): its low nibble."""
    m = re.search(r"\b%s = RT_COLOUR\(0, (\d), (\d)\)" % name, text)
    if not m:
        desktop.fail("no tint %s in the example" % name)
    return int(m.group(1)) << 2 | int(m.group(2))


def art(rows):
    """Hex-digit pixel art ('.' for 0) as rows of pixel values."""
    return [[0 if c == "." else int(c, 16) for c in row] for row in rows]


class Font:
    """The kit's 5 x 7 font, which the examples and rtsim-play write with,
    as kit/font_glyphs.h holds it: one glyph a line, its character in the
    comment."""

    def __init__(self):
        with open(FONT) as f:
            text = f.read()
        rows = re.findall(r"\{((?:0x[0-9A-F]{2}, ){6}0x[0-9A-F]{2})\}, /\* (.) \*/", text)
        if len(rows) != 68:
            desktop.fail("kit/font_glyphs.h holds %d glyphs, not 68" % len(rows))
        self.glyphs = {c: [int(v, 16) for v in r.split(", ")] for r, c in rows}

    def ink(self, char, x, y):
        """Whether glyph pixel (x, y), 0 <= x < 5, 0 <= y < 7, is inked."""
        return bool(self.glyphs[char][y] >> (4 - x) & 1)

    def read(self, picture, x, y, length, ink_colour, scale=1):
        """The text of `length` characters drawn at (x, y) and `scale` in a
        picture (a function of picture x, y giving a colour), '?' for a
        cell that matches no glyph."""
        out = ""
        for i in range(length):
            cell = [[picture(x + scale * (6 * i + gx), y + scale * gy) == ink_colour for gx in range(5)]
                    for gy in range(7)]
            if not any(any(row) for row in cell):
                out += " "
                continue
            match = [c for c in self.glyphs
                     if all(cell[gy][gx] == self.ink(c, gx, gy) for gy in range(7) for gx in range(5))]
            out += match[0] if match else "?"
        return out


def text_colour(brightness):
    """Text in grey `brightness` as a screenshot shows it: the colour byte
    of the neutral tint at that luminance, 16 b + 10."""
    return shown(brightness << 4 | 0x0A)


def picture_of(shot):
    """A picture pixel (x, y) of a 2 x 2 window screenshot."""
    return lambda x, y: shot.pixel(2 * x, 2 * y)


def save_option(args):
    """Takes --save-screenshot PNG out of the arguments."""
    if "--save-screenshot" in args:
        i = args.index("--save-screenshot")
        path = args[i + 1]
        del args[i:i + 2]
        return path
    return None


# ---- The blitter, as the reference describes it -------------------------------

ONE = 65536
SOURCE_PIXEL = 1 << 22  # a graphic pixel in source positions


def step(scale):
    """Source positions a destination pixel: 64.0 / scale, rounded half away
    from zero to 16.16, saturated."""
    q = 64.0 / (scale / 65536.0)
    if q > 32767.0:
        return 0x7FFFFFFF
    if q < -32767.0:
        return -0x7FFFFFFF
    return int(q * 65536.0 + (0.5 if q >= 0 else -0.5))


def fixmul(a, b):
    return (a * b) >> 16


def blit(graphic, x, y, xscale, yscale, key=None):
    """{(column, row): pixel value} that a blit of graphic (rows of pixel
    values) at 16.16 (x, y) and scales draws on the 320 x 240 screen;
    pixels of value key are left out (the masked blit)."""
    h, w = len(graphic), len(graphic[0])
    drawn = {}
    ystep = step(yscale)
    xp, yp, sy = x - ONE // 2, y - ONE // 2, 0
    if yscale < 0:
        sy = h * SOURCE_PIXEL - 1
        yp += yscale * h
    if yp & 0xFFFF:
        m = ONE - (yp & 0xFFFF)
        sy += fixmul(m, ystep)
        yp = (yp & ~0xFFFF) + ONE
    while 0 <= sy < h * SOURCE_PIXEL:
        row = yp >> 16
        if 0 <= row < HEIGHT and xscale:
            xstep, sx, left = step(xscale), 0, xp
            if xstep < 0:
                sx = w * SOURCE_PIXEL - 1
                left += xscale * w
            if left < 0:
                sx += fixmul(-left, xstep)
                left = 0
            elif left & 0xFFFF:
                m = ONE - (left & 0xFFFF)
                sx += fixmul(m, xstep)
                left += m
            while 0 <= sx < w * SOURCE_PIXEL and left >> 16 < WIDTH:
                p = graphic[sy >> 22][sx >> 22]
                if p != key:
                    drawn[(left >> 16, row)] = p
                sx += xstep
                left += ONE
        sy += ystep
        yp += ONE
    return drawn

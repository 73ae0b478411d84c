"""The machine's picture as the tests work it out, apart from the library's
code: the colour-byte palette and its reference colours (the unit tests
get both through tests/support/palette_header.py), the colour modes of
graphics, how a palette level shows in a screenshot of the 24-bit X
server, and what the window shows of a picture."""

WIDTH, HEIGHT = 320, 240

# Colour byte -> (red, green, blue) in the palette's 6-bit levels, for
# checking the palette below.
REFERENCE = {
    0x0A: (0, 0, 0), 0x00: (0, 33, 0), 0x0F: (22, 0, 27), 0x0E: (0, 0, 27),
    0x0B: (22, 0, 0), 0x4A: (15, 15, 15), 0x8A: (31, 31, 31), 0x80: (0, 63, 0),
    0x8F: (53, 14, 59), 0xF0: (14, 63, 3), 0xF5: (36, 63, 31), 0xFA: (59, 59, 59),
    0xFF: (63, 42, 63),
}


def level(value):
    if value > 1.0:
        return 63
    if value < 0.0:
        return 0
    return int(value * 63)


def palette_colour(c):
    """The 6-bit levels of colour byte c: bits 7-4 luminance, 3-2 blue and
    1-0 red difference, studio range (Y 16..235, chroma 16..240) to RGB."""
    luma = (c & 0xF0) * 219 / 256 + 16
    blue = (((c << 4) & 0xC0) - 128) * 224 / 256 + 128
    red = (((c << 6) & 0xC0) - 128) * 224 / 256 + 128
    y = (luma - 16) / 219
    cb, cr = blue - 128, red - 128
    return (level(y + 1.402 / 224 * cr),
            level(y - 0.344136 / 224 * cb - 0.714136 / 224 * cr),
            level(y + 1.772 / 224 * cb))


def colour_byte(mode, p, v):
    """The colour byte of pixel value p in colour variant v."""
    if mode == 0:  # luminance from the pixel, chroma from the variant
        return p << 4 | v
    if mode == 2:  # each field: its top bit(s) from the pixel, the rest from the variant
        luma = (p >> 2) << 2 | v >> 2
        blue = (p >> 1 & 1) << 1 | (v >> 1 & 1)
        red = (p & 1) << 1 | (v & 1)
        return luma << 4 | blue << 2 | red
    return v << 4 | p  # mode 1: luminance from the variant


def on_screen(levels):
    """A 6-bit level as the 24-bit X server shows it."""
    return tuple(v << 2 | v >> 4 for v in levels)


def shown(c):
    """Colour byte c as a screenshot shows it."""
    return on_screen(palette_colour(c))


def expected_window(picture, scale=2):
    """What the window shows of a 320 x 240 picture of colour bytes (rows of
    bytes), `scale` x `scale` screen pixels a picture pixel: 24-bit RGB."""
    colours = [shown(c) for c in range(256)]
    data = bytearray()
    for y in range(scale * HEIGHT):
        row = picture[y // scale]
        for x in range(scale * WIDTH):
            data.extend(colours[row[x // scale]])
    return bytes(data)


def describe_mismatch(shot, want):
    """Where a screenshot differs from the window wanted."""
    if len(shot.data) != len(want):
        return "a picture of %d x %d" % (shot.width, shot.height)
    wrong = [i // 3 for i in range(0, len(want), 3) if shot.data[i:i + 3] != want[i:i + 3]]
    if not wrong:
        return "none"
    x, y = wrong[0] % shot.width, wrong[0] // shot.width
    i = wrong[0] * 3
    return "%d pixels differ, first at (%d, %d): %s, want %s" % (
        len(wrong), x, y, tuple(shot.data[i:i + 3]), tuple(want[i:i + 3]))

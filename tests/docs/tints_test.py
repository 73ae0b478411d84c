"""The named tints of rtsim_constants.h against the palette: each
RT_TINT_ constant is the tint its value says (blue difference times 4 plus
red difference), and the red, green and blue that its note gives are the
palette's at luminance 8; the note on high luminance holds (the tints grow
pale toward 15: red at 15 has far less colour than at 8).

usage: tints_test.py TOP
"""

import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "e2e"))
from picture import palette_colour  # noqa: E402

failures = []


def check(condition, message):
    print(("ok: " if condition else "FAIL: ") + message)
    if not condition:
        failures.append(message)


def main(top):
    with open(os.path.join(top, "runtime", "rtsim", "rtsim_constants.h")) as f:
        text = f.read()
    tints = re.findall(r"RT_TINT_(\w+) = (\d+),?\s*/\* (\d+), (\d+), (\d+)", text)
    check(sorted(int(v) for _, v, *_ in tints) == list(range(16)), "16 tints, one for each value 0 to 15")
    for name, value, *rgb in tints:
        colour = 8 << 4 | int(value)
        check(palette_colour(colour) == tuple(int(v) for v in rgb),
              "RT_TINT_%s at luminance 8 is %s (colour byte 0x%02X)" % (name, ", ".join(rgb), colour))
    grey = dict((n, int(v)) for n, v, *_ in tints)["GREY"]
    check(grey == 2 << 2 | 2, "RT_TINT_GREY is the neutral chroma in both fields")
    # Red is red where its green is far below its red, and peach where the
    # green comes near it.
    red = dict((n, int(v)) for n, v, *_ in tints)["RED"]
    for luminance, peach in ((4, False), (6, False), (8, False), (15, True)):
        r, g, _ = palette_colour(luminance << 4 | red)
        check((g >= 0.8 * r) == peach, "RT_TINT_RED at luminance %d is %s: green %d of red %d"
              % (luminance, "peach" if peach else "red", g, r))
    if failures:
        sys.exit(1)


if __name__ == "__main__":
    main(sys.argv[1])

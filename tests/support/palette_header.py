#!/usr/bin/env python3
"""Writes the C++ header through which the unit tests get the palette that
tests/e2e/picture.py works out: the 6-bit levels of every colour byte and
the reference colours, so that the unit and end-to-end tests check the
library against one palette of their own.

usage: palette_header.py OUTPUT
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from picture import REFERENCE, palette_colour  # noqa: E402


def header():
    lines = ["// Made by tests/support/palette_header.py from tests/e2e/picture.py.",
             "#ifndef RTSIM_TESTS_PALETTE_REFERENCE_H",
             "#define RTSIM_TESTS_PALETTE_REFERENCE_H",
             "",
             "namespace palettetest {",
             "",
             "struct Levels {",
             "  int r, g, b;",
             "};",
             "",
             "// The red, green and blue levels (0 to 63) of each colour byte.",
             "constexpr Levels kLevels[256] = {"]
    lines += ["    {%d, %d, %d}," % palette_colour(c) for c in range(256)]
    lines += ["};",
              "",
              "struct Reference {",
              "  int colourByte;",
              "  Levels levels;",
              "};",
              "",
              "// Colours to check the palette by.",
              "constexpr Reference kReferences[] = {"]
    lines += ["    {0x%02X, {%d, %d, %d}}," % ((c,) + levels) for c, levels in REFERENCE.items()]
    lines += ["};", "", "}  // namespace palettetest", "", "#endif", ""]
    return "\n".join(lines)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__.strip().splitlines()[-1])
    text = header()
    with open(sys.argv[1], "w") as f:
        f.write(text)

"""End to end: the colours example in a real X server.

The window shows, pixel for pixel at 2 x 2, the 256 colour bytes as 16 x 16
swatches of 20 x 15 picture pixels, row n holding 0xn0 to 0xnF, each in the
colour the palette gives its byte (worked out here apart from the library)
and labelled with its byte in hex in the examples' font, centred, black on
the bright rows 8 to 15 and white on the others. Esc ends it with status 0.
With --save-screenshot it saves the window as the colour table of the docs.

usage: example_colours_test.py COLOURS [--save-screenshot PNG]
"""

import re
import sys

import desktop
import examples
from demo_test import wait_for_picture
from desktop import check
from picture import describe_mismatch, expected_window, shown

SWATCH_W, SWATCH_H = 20, 15
LABEL_X, LABEL_Y = (SWATCH_W - 11) // 2, (SWATCH_H - 7) // 2
BLACK_TEXT, WHITE_TEXT = 0x0A, 0xFA


def table(font, dark_from):
    picture = [[16 * (y // SWATCH_H) + x // SWATCH_W for x in range(examples.WIDTH)] for y in range(examples.HEIGHT)]
    for byte in range(256):
        luminance, tint = byte >> 4, byte & 15
        ink = BLACK_TEXT if luminance >= dark_from else WHITE_TEXT
        for i, char in enumerate("%02X" % byte):
            for gy in range(7):
                for gx in range(5):
                    if font.ink(char, gx, gy):
                        picture[luminance * SWATCH_H + LABEL_Y + gy][tint * SWATCH_W + LABEL_X + 6 * i + gx] = ink
    return picture


def main(program, save_to=None):
    desktop.require_tools()
    dark_from = int(re.search(r"DARK_TEXT_FROM = (\d+)", examples.source("colours/colours.c")).group(1))
    font = examples.Font()
    picture = table(font, dark_from)
    check(sorted({picture[y][x] for y in range(examples.HEIGHT) for x in range(examples.WIDTH)}) == list(range(256)),
          "the table holds all 256 colour bytes")
    want = expected_window(picture)
    with desktop.Xvfb() as xvfb:
        run = desktop.Program([program], xvfb.env())
        try:
            wid = desktop.find_window(xvfb)
            shot = wait_for_picture(xvfb, wid, want, 10)
            if save_to:
                shot.save_png(save_to)
                print("screenshot saved to " + save_to)
            check(shot.data == want, "the window shows the labelled colour table pixel for pixel (mismatch: %s)"
                  % describe_mismatch(shot, want))
            labels = [font.read(examples.picture_of(shot), t * SWATCH_W + LABEL_X, l * SWATCH_H + LABEL_Y, 2,
                                shown(BLACK_TEXT if l >= dark_from else WHITE_TEXT))
                      for l in range(16) for t in range(16)]
            check(labels == ["%02X" % b for b in range(256)], "each swatch reads as its own byte in hex")
            desktop.escape_ends(xvfb, wid, run)
        finally:
            run.kill()


if __name__ == "__main__":
    args = sys.argv[1:]
    save = examples.save_option(args)
    main(args[0], save)

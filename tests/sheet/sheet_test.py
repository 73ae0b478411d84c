"""rtsim-sheet against PNG images made here (zlib and struct): each
indexed image's C source, compiled with a small program that prints it
back, gives exactly the image's indices, size and key; images it cannot
take are refused with status 1 and one line naming the file and why.

usage: sheet_test.py RTSIM_SHEET C_COMPILER
"""
import os
import random
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

SHEET, CC = sys.argv[1], sys.argv[2]
PALETTE, RGB, GREY = 3, 2, 0


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


# Adam7's seven passes: first column and row, then the steps between them.
ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


def png(width, height, rows, depth=8, colour_type=PALETTE, palette=None, alpha=None, interlaced=False):
    """A PNG of `rows` (lists of sample values, one a pixel for a palette
    or grey image, three for RGB), packed at `depth` bits a sample; with
    `interlaced` (one sample a pixel only), in Adam7's passes."""
    def packed(row):
        bits = "".join(format(v, "0%db" % depth) for v in row)
        bits += "0" * (-len(bits) % 8)
        return b"\0" + int(bits, 2).to_bytes(len(bits) // 8, "big")

    if interlaced:
        raw = b"".join(packed(rows[y][x0::dx]) for x0, y0, dx, dy in ADAM7 if x0 < width
                       for y in range(y0, height, dy))
    else:
        raw = b"".join(packed(row) for row in rows)
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0,
                                                             1 if interlaced else 0))
    if palette is not None:
        out += chunk(b"PLTE", b"".join(bytes(c) for c in palette))
    if alpha is not None:
        out += chunk(b"tRNS", bytes(alpha))
    return out + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")


def colours(n):
    return [(17 * i % 256, 255 - 9 * i, 40 + i) for i in range(n)]


def indices(width, height, entries, seed):
    rng = random.Random(seed)
    return [[rng.randrange(entries) for _ in range(width)] for _ in range(height)]


READER = r"""
#include <stdio.h>
#include "sheet.h"
int main(void) {
  printf("%d %d %d\n", art_width, art_height, KEY);
  for (unsigned i = 0; i < sizeof art_pixels; i++) printf("%d ", art_pixels[i]);
  printf("\n");
  return 0;
}
"""


class SheetTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def path(self, name):
        return os.path.join(self.dir.name, name)

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)
        return self.path(name)

    def sheet(self, image, name="art"):
        return subprocess.run([SHEET, image, name], capture_output=True, text=True, timeout=60)

    def read_back(self, source, has_key):
        """The size, key (-1 for none) and pixels of the source, as a C
        program that includes it sees them."""
        with open(self.path("sheet.h"), "w") as f:
            f.write(source)
        with open(self.path("reader.c"), "w") as f:
            f.write(READER)
        program = self.path("reader")
        key = "art_key" if has_key else "-1"
        subprocess.run([CC, "-std=c11", "-Wall", "-Werror", "-DKEY=" + key, "-I", self.dir.name, "-o", program,
                        self.path("reader.c")], check=True, timeout=120)
        head, pixels = subprocess.run([program], capture_output=True, text=True, check=True).stdout.splitlines()
        width, height, key = map(int, head.split())
        return width, height, key, [int(v) for v in pixels.split()]

    def test_indexed_images_give_their_indices(self):
        # (case, width, height, bit depth, palette entries, tRNS alphas, key expected[, interlaced])
        cases = [
            ("one entry, one pixel", 1, 1, 1, 1, None, -1),
            ("two entries, odd size", 13, 3, 1, 2, None, -1),
            ("four entries at 2 bits", 7, 7, 2, 4, None, -1),
            ("sixteen entries at 4 bits, odd size", 17, 5, 4, 16, None, -1),
            ("sixteen entries at 8 bits", 3, 11, 8, 16, None, -1),
            ("nine entries at 8 bits, one row", 33, 1, 8, 9, None, -1),
            ("a transparent entry is the key", 9, 4, 4, 12, [255, 255, 255, 0, 128], 3),
            ("the first transparent entry is the key", 5, 5, 4, 6, [0, 255, 0], 0),
            ("half transparency is no key", 6, 2, 2, 4, [128, 255], -1),
            ("interlaced at 4 bits, odd size", 11, 9, 4, 16, None, -1, True),
            ("interlaced at 1 bit, smaller than a pass", 3, 2, 1, 2, None, -1, True),
        ]
        for number, (case, width, height, depth, entries, alpha, key, *interlaced) in enumerate(cases):
            with self.subTest(case):
                rows = indices(width, height, entries, number)
                image = self.write("in%d.png" % number,
                                   png(width, height, rows, depth, palette=colours(entries), alpha=alpha,
                                       interlaced=bool(interlaced)))
                run = self.sheet(image)
                self.assertEqual((run.returncode, run.stderr), (0, ""))
                self.assertIn("in%d.png" % number, run.stdout.splitlines()[0])
                self.assertEqual(self.read_back(run.stdout, key >= 0),
                                 (width, height, key, [v for row in rows for v in row]))

    def test_refusals_name_the_file_and_the_reason(self):
        full_rows = indices(4, 4, 17, 1)
        # (case, file's bytes, words of the reason)
        cases = [
            ("seventeen entries", png(4, 4, full_rows, 8, palette=colours(17)), ["17 palette entries"]),
            ("an RGB image", png(2, 2, [[255, 0, 0] * 2] * 2, 8, colour_type=RGB), ["RGB", "indexed", "png8:"]),
            ("a grey image", png(2, 1, [[0, 255]], 8, colour_type=GREY), ["grey", "indexed"]),
            ("a text file", b"not an image at all\n", ["not a PNG"]),
            ("a pixel beyond the palette", png(3, 2, [[0, 1, 2], [1, 5, 0]], 8, palette=colours(3)),
             ["1, 1", "entry 5"]),
            ("a cut PNG", png(8, 8, indices(8, 8, 4, 2), 8, palette=colours(4))[:60], ["damaged PNG"]),
        ]
        for number, (case, data, words) in enumerate(cases):
            with self.subTest(case):
                image = self.write("bad%d.png" % number, data)
                run = self.sheet(image)
                self.assertEqual(run.returncode, 1)
                self.assertEqual(run.stdout, "")
                lines = run.stderr.splitlines()
                self.assertEqual(len(lines), 1, run.stderr)
                self.assertTrue(lines[0].startswith("rtsim-sheet: %s: " % image), lines[0])
                for word in words:
                    self.assertIn(word, lines[0])

    def test_a_missing_file_and_a_bad_name(self):
        run = self.sheet(self.path("missing.png"))
        self.assertEqual((run.returncode, run.stdout), (1, ""))
        self.assertIn("missing.png: No such file", run.stderr)
        image = self.write("ok.png", png(1, 1, [[0]], 1, palette=colours(1)))
        for name in ["2art", "my-art", ""]:
            with self.subTest(name=name):
                run = self.sheet(image, name)
                self.assertEqual((run.returncode, run.stdout), (2, ""))
                self.assertIn("usage", run.stderr)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])

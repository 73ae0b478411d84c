"""End to end: the sprites example in a real X server, played with its keys.

The tiles, the map, the fish and their tints are read from the example's
source; the test works out from them, apart from the library, the whole
picture for a fish at a place, a size and a facing. After start-up the
window shows, pixel for pixel, the tiled background with the fish facing
right at twice its size where the program starts it, the water showing
through around its outline. Held arrow keys move it (Left: it turns and
faces left, mirrored in its place), X makes it larger, Z smaller, one step
a press; each picture after a key is checked whole, with the fish found by
its colours. Esc ends it with status 0. With --save-screenshot it saves
the window after the moves as the example's picture in the docs.

usage: example_sprites_test.py SPRITES [--save-screenshot PNG]
"""

import re
import sys
import time

import desktop
import examples
from desktop import check, fail, require, scenario
from demo_test import wait_for_picture
from picture import describe_mismatch, expected_window, shown

FISH_SIDE, TILE = 16, 16


class Scene:
    def __init__(self):
        text = examples.source("sprites/sprites.c")
        self.fish = examples.art(examples.string_array(text, "kFish"))
        self.water = examples.art(examples.string_array(text, "kWater"))
        self.rock = examples.art(examples.string_array(text, "kRock"))
        self.map = examples.string_array(text, "kMap")
        self.tints = {n: examples.tint(text, n) for n in ("WATER_TINT", "ROCK_TINT", "FISH_TINT")}
        start = re.search(r"struct fish f = \{RT_FIX\((\d+)\), RT_FIX\((\d+)\), RT_FIX\((\d+)\)", text)
        self.start = tuple(int(v) for v in start.groups())
        if len(self.map) * TILE != examples.HEIGHT or any(len(r) * TILE != examples.WIDTH for r in self.map):
            fail("the map does not tile the screen")
        # Mode 0: colour byte 16 x pixel value + variant.
        self.fish_colours = {shown(p << 4 | self.tints["FISH_TINT"]) for row in self.fish for p in row if p}
        self.background = self.picture(None)
        back_colours = {shown(c) for row in self.background for c in row}
        if self.fish_colours & back_colours:
            fail("the fish shares colours with the background: the test could not find it")
        self.art_top = next(y for y, row in enumerate(self.fish) if any(row))

    def picture(self, fish):
        """The colour bytes of the screen; fish is None or its 16.16 left
        edge, top edge and scale and whether it faces left, as the program
        holds them."""
        out = []
        for y in range(examples.HEIGHT):
            row = []
            for x in range(examples.WIDTH):
                is_rock = self.map[y // TILE][x // TILE] == "#"
                tile, tint = (self.rock, self.tints["ROCK_TINT"]) if is_rock else (self.water, self.tints["WATER_TINT"])
                row.append(tile[y % TILE][x % TILE] << 4 | tint)
            out.append(row)
        if fish:
            for (x, y), p in self.fish_pixels(*fish).items():
                out[y][x] = p << 4 | self.tints["FISH_TINT"]
        return out

    def fish_pixels(self, x, y, scale, left):
        """What the program's masked blit draws: mirrored, x is the right edge."""
        if left:
            return examples.blit(self.fish, x + FISH_SIDE * scale, y, -scale, scale, key=0)
        return examples.blit(self.fish, x, y, scale, scale, key=0)

    def locate(self, shot, scale, left):
        """The fish's 16.16 place, among the half-pixel places near the box
        that its colours cover, whose drawing matches the screenshot."""
        box = [(x, y) for y in range(examples.HEIGHT) for x in range(examples.WIDTH)
               if shot.pixel(2 * x, 2 * y) in self.fish_colours]
        if not box:
            return None
        left_x, top_y = min(x for x, _ in box), min(y for _, y in box)
        box = set(box)
        half = examples.ONE // 2
        for cx in range(2 * left_x - 4, 2 * left_x + 3):
            for cy in range(2 * (top_y - self.art_top * scale // examples.ONE) - 4,
                            2 * (top_y - self.art_top * scale // examples.ONE) + 3):
                drawn = self.fish_pixels(cx * half, cy * half, scale, left)
                if set(drawn) == box and all(shot.pixel(2 * px, 2 * py) == shown(p << 4 | self.tints["FISH_TINT"])
                                             for (px, py), p in drawn.items()):
                    return cx * half, cy * half
        return None


# How long the picture must stay the same to count as still: several
# frames, so that a program that was late to show the last move has shown it.
STILL_FOR = 0.2
SETTLE_WITHIN = 5


def settle(xvfb, wid):
    """A screenshot once the picture stands still (no key held): two
    screenshots STILL_FOR apart that are the same."""
    last = desktop.screenshot(xvfb, wid)
    deadline = time.time() + SETTLE_WITHIN
    while time.time() < deadline:
        time.sleep(STILL_FOR)
        shot = desktop.screenshot(xvfb, wid)
        if shot.data == last.data:
            return shot
        last = shot
    fail("the picture did not stand still within %d s of the key's release" % SETTLE_WITHIN)


def check_scene(scene, shot, scale, left, what):
    """The fish's place, once the whole picture is checked."""
    place = scene.locate(shot, scale, left)
    require(place is not None, "%s: the fish is there, %g x its size, facing %s"
          % (what, scale / examples.ONE, "left" if left else "right"))
    want = expected_window(scene.picture((place[0], place[1], scale, left)))
    check(shot.data == want, "%s: and the rest of the picture is the tiled background (mismatch: %s)"
          % (what, describe_mismatch(shot, want)))
    return place


@scenario
def play(program, save_to=None):
    desktop.require_tools()
    scene = Scene()
    one = examples.ONE
    x0, y0, scale0 = (v * one for v in scene.start)
    with desktop.Xvfb() as xvfb:
        run = desktop.Program([program], xvfb.env())
        try:
            wid = desktop.find_window(xvfb)
            want = expected_window(scene.picture((x0, y0, scale0, False)))
            shot = wait_for_picture(xvfb, wid, want, 10)
            check(shot.data == want, "at start the fish faces right at %d x, at %s (mismatch: %s)"
                  % (scene.start[2], scene.start[:2], describe_mismatch(shot, want)))
            desktop.focus(xvfb, wid)

            desktop.hold_keys(xvfb, "Left", 0.4)
            x, y = check_scene(scene, settle(xvfb, wid), scale0, True, "after Left")
            check(x < x0 and y == y0, "Left moved it left only (to %g, %g)" % (x / one, y / one))

            desktop.hold_keys(xvfb, "Up", 0.3)
            x1, y1 = check_scene(scene, settle(xvfb, wid), scale0, True, "after Up")
            check(x1 == x and y1 < y, "Up moved it up only (to %g, %g)" % (x1 / one, y1 / one))

            for _ in range(2):  # one step of 0.5 a press
                desktop.hold_keys(xvfb, "x", 0.15)
                time.sleep(0.25)
            check_scene(scene, settle(xvfb, wid), scale0 + one, True, "after two presses of X")

            desktop.hold_keys(xvfb, "Right", 0.3)
            x2, _ = check_scene(scene, settle(xvfb, wid), scale0 + one, False, "after Right")
            check(x2 > x1, "Right turned it back and moved it right (to %g)" % (x2 / one))

            for _ in range(4):  # down to the smallest size, and no further
                desktop.hold_keys(xvfb, "z", 0.15)
                time.sleep(0.25)
            check_scene(scene, settle(xvfb, wid), one, False, "after four presses of Z")
            if save_to:
                for keys in ("x", "x", "x", "Left"):
                    desktop.hold_keys(xvfb, keys, 0.2)
                    time.sleep(0.25)
                settle(xvfb, wid).save_png(save_to)
                print("screenshot saved to " + save_to)

            desktop.escape_ends(xvfb, wid, run)
        finally:
            run.kill()


if __name__ == "__main__":
    args = sys.argv[1:]
    save = examples.save_option(args)
    play(args[0], save)

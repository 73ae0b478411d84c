"""End to end: the budget overlay in a real X server.

The replay probe shows no overlay until F3 is pressed; then, over the
presented picture, a panel in the kit's font: "N FPS", "FRAME 19%" (the
probe's picture's share of the frame), "LATE N IN 10 S", a bar, and "AUDIO
N HOLD N"; F3 again takes it away. The session, recorded all along with
the overlay shown and hidden, replays headless with every picture
matched: the overlay was never in a back buffer, only in what the window
showed. With --save-screenshot it saves the window with the overlay.

usage: overlay_test.py REPLAY_PROBE [--save-screenshot PNG]
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

import desktop
import examples
from desktop import check, require

WHITE = examples.text_colour(15)
# The panel's own colour, RT_TINTED(1, RT_TINT_GREY), and where its lines are
# (picture pixels): the panel from (4, 4), its text 3 pixels in, a line
# every 9 pixels, the audio line under the 24-pixel bar.
PANEL = examples.text_colour(1)
TEXT_X, LINES_Y, AUDIO_Y = 7, (7, 16, 25), 61


def lines(shot, font):
    picture = examples.picture_of(shot)
    return [font.read(picture, TEXT_X, y, 20, WHITE).rstrip() for y in LINES_Y + (AUDIO_Y,)]


def panel_shown(shot):
    return examples.picture_of(shot)(5, 5) == PANEL


def main(probe, save_to=None):
    desktop.require_tools()
    font = examples.Font()
    workdir = tempfile.mkdtemp(prefix="rtsim-overlay-")
    recording = os.path.join(workdir, "overlay.rec")
    try:
        with desktop.Xvfb() as xvfb:
            run = desktop.Program([probe], xvfb.env(RTSIM_RECORD=recording))
            try:
                run.expect_line("ready", 30)
                wid = desktop.find_window(xvfb)
                desktop.focus(xvfb, wid)
                check(not any(desktop.sample(xvfb, wid, 1, panel_shown)), "no overlay before F3")

                desktop.hold_keys(xvfb, "F3", 0.2)
                seen = desktop.sample(xvfb, wid, 20, lambda shot: (lines(shot, font), shot),
                                      until=lambda seen: re.fullmatch(r"\d+ FPS", seen[-1][0][0]))
                text, shot = seen[-1]
                print("  overlay: %s" % text)
                require(re.fullmatch(r"\d+ FPS", text[0]), "F3 shows the overlay: %r" % text)
                if save_to:
                    shot.save_png(save_to)
                    print("screenshot saved to " + save_to)
                fps = int(text[0].split()[0])
                check(0 < fps <= 51, "it counts the frames shown in the last second: %d" % fps)
                # The probe's picture: the ground's blit over the screen (80425 cycles), the
                # block's (521), its key reads and chip writes (under 60): 19 % of 425448.
                check(text[1] == "FRAME 19%", "the last picture's share of the frame: %r" % text[1])
                check(re.fullmatch(r"LATE \d+ IN 10 S", text[2]), "the late pictures of the last 10 s: %r" % text[2])
                check(re.fullmatch(r"AUDIO \d+ HOLD -?\d+", text[3]), "the audio output's buffer and hold: %r"
                      % text[3])

                desktop.hold_keys(xvfb, "F3", 0.2)
                gone = desktop.sample(xvfb, wid, 20, panel_shown, until=lambda seen: not seen[-1])
                check(not gone[-1], "F3 again takes it away")
                desktop.close_request(xvfb, wid)
                require(run.wait(30) == 0, "the probe ended at the close request")
            finally:
                run.kill()
        env = dict(os.environ, RTSIM_HEADLESS="1", RTSIM_REPLAY=recording)
        env.pop("DISPLAY", None)
        done = subprocess.run([probe], env=env, capture_output=True, text=True, timeout=120)
        check(re.search(r"rtsim: replay matched \d+ frames\n", done.stderr),
              "the session with the overlay shown replays matched: no back buffer held it (%r)" % done.stderr)
    finally:
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    args = sys.argv[1:]
    save = examples.save_option(args)
    main(args[0], save)

"""End to end: rtsim-play in a real X server with Allegro's real sound driver.

Plays real music (the first PSG file of MUSIC_DIR, a folder of real music
kept for tests, else a fixture written here) for some seconds: the window
shows the three channels' volume bars, which move with the music; the
captured audio is not silent and changes over time; Esc ends the program
with status 0. A missing argument, a file that cannot be opened, a file that
is not a PSG file, and no display each end it with status 1 and a one-line
message on standard error, at once.

With --save-screenshot, the last screenshot of the music is also saved as
a PNG (README's picture: docs/rtsim-play.png).

usage: play_test.py RTSIM_PLAY MUSIC_DIR [--save-screenshot PNG]
"""

import glob
import os
import shutil
import subprocess
import sys
import tempfile
import time

import audio
import desktop
import music
import play_screen as screen
from desktop import check
from picture import shown

RATE = audio.RATE
PLAY_SECONDS = 6

# The volume bars: 16 segments a channel, 15 x 12 picture pixels each, 17
# apart from x = 40, one a channel's block. Segments 0-11 are green, 12-15
# red, bright when lit; magenta when the envelope drives.
SEGMENTS, SEGMENT_X, SEGMENT_PITCH = screen.SEGMENTS, screen.SEGMENT_X, screen.SEGMENT_PITCH
BAR_Y, CHANNEL_PITCH = screen.CHANNEL_TOP, screen.CHANNEL_PITCH
LIT = {"green": shown(0xF0), "red": shown(0xFB), "envelope": shown(0xFF)}
UNLIT = {"green": shown(0x30), "red": shown(0x3B)}


def segment_colours(shot):
    """The colour at the centre of every segment, by channel."""
    return [[shot.pixel(2 * (SEGMENT_X + s * SEGMENT_PITCH) + 15, 2 * (BAR_Y + c * CHANNEL_PITCH) + 12)
             for s in range(SEGMENTS)] for c in range(3)]


def bars_shown(colours):
    for channel in colours:
        for s, colour in enumerate(channel):
            hue = "green" if s < 12 else "red"
            if colour not in (LIT[hue], UNLIT[hue], LIT["envelope"]):
                return False
    return True


def windows(samples, seconds):
    n = int(RATE * seconds)
    return [samples[i:i + n] for i in range(0, len(samples) - n + 1, n)]


def crossings(window):
    middle = (max(window) + min(window)) / 2
    return sum(1 for a, b in zip(window, window[1:]) if a < middle <= b)


def error_cases(play, workdir, env):
    not_psg = os.path.join(workdir, "notes.txt")
    with open(not_psg, "w") as f:
        f.write("not music\n")
    tune = music.write_tune(os.path.join(workdir, "ok.psg"))
    no_display = {k: v for k, v in env.items() if k != "DISPLAY"}
    cases = [([], env, "usage: rtsim-play [--once] [--no-scopes] FILE.psg..."),
             (["--shuffle", tune], env, "usage: rtsim-play"),
             ([tune, os.path.join(workdir, "missing.psg")], env, "missing.psg: cannot open: No such file or directory"),
             ([os.path.join(workdir, "missing.psg")], env, "cannot open: No such file or directory"),
             ([not_psg], env, "not a PSG file"),
             ([tune], no_display, "no display mode could be opened")]
    for args, case_env, message in cases:
        started = time.time()
        result = subprocess.run([play] + args, env=case_env, capture_output=True, text=True, timeout=10)
        took = time.time() - started
        lines = result.stderr.splitlines()
        check(result.returncode == 1 and len(lines) == 1 and message in lines[0] and took < 3,
              "%s: status 1 in %.2f s with %r" % (" ".join(args) or "no argument", took, result.stderr.strip()))


def main(play, music_dir, save_screenshot=None):
    desktop.require_tools()
    workdir = tempfile.mkdtemp(prefix="rtsim-play-")
    found = sorted(glob.glob(os.path.join(music_dir, "*.psg")))
    tune = found[0] if found else music.write_tune(os.path.join(workdir, "fixture.psg"))
    print("  music: " + tune)
    jack = audio.Jack(workdir)
    try:
        env, capture = jack.capture_env()
        with desktop.Xvfb() as xvfb:
            error_cases(play, workdir, xvfb.env(**env))
            program = desktop.Program([play, tune], xvfb.env(**env))
            try:
                wid = desktop.find_window(xvfb)
                time.sleep(2)  # start-up frames
                shots = []
                for _ in range(PLAY_SECONDS * 2):
                    shot = desktop.screenshot(xvfb, wid)
                    shots.append(segment_colours(shot))
                    time.sleep(0.5)
                if save_screenshot:
                    shot.save_png(save_screenshot)
                check(all(bars_shown(s) for s in shots), "every screenshot shows the three volume bars")
                lit = [sum(c in LIT.values() for channel in s for c in channel) for s in shots]
                check(max(lit) > 0 and len({str(s) for s in shots}) >= 3,
                      "the bars move with the music (lit segments: %s)" % lit)
                desktop.focus(xvfb, wid)
                desktop.hold_keys(xvfb, "Escape", 0.2)
                check(program.wait(5) == 0, "Esc ended the program with status 0")
            finally:
                program.kill()
        samples = audio.left_channel(capture)[RATE:]  # after the first second
        parts = windows(samples, 0.5)
        sounding = [w for w in parts if max(w) - min(w) > 500]
        check(len(parts) >= 2 * (PLAY_SECONDS - 1) and len(sounding) >= 0.8 * len(parts),
              "the capture sounds in %d of its %d half-seconds" % (len(sounding), len(parts)))
        counts = [crossings(w) for w in sounding]
        check(len(set(counts)) >= 3, "the sound changes over time (rises per half-second: %s)" % counts)
    finally:
        jack.stop()
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    if len(sys.argv) == 5 and sys.argv[3] == "--save-screenshot":
        main(sys.argv[1], sys.argv[2], sys.argv[4])
    else:
        main(sys.argv[1], sys.argv[2])

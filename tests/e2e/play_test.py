"""End to end: rtsim-play in a real X server with Allegro's real sound driver.

The colours of the bars differ clearly: lit from unlit segments, the
tone's from the envelope's, unlit segments from the background. Plays real
music (the first PSG file of MUSIC_DIR, a folder of real music kept for
tests, else a fixture written here) for some seconds: the window shows the
three channels' volume bars, in those colours only, in every screenshot of
the span (taken at random moments), and the bars move with the music; the
captured audio is not silent and changes over time; Esc ends the program
with status 0. --help and -h print the usage on standard output with status
0. A missing argument, an unknown option, an option out of place, a file
that cannot be opened, a file that is not a PSG file, and no display each
end it with status 1 and a one-line message that says why on standard
error, at once.

With --save-screenshot, the last screenshot of the music is also saved as
a PNG (README's picture: docs/rtsim-play.png).

usage: play_test.py RTSIM_PLAY MUSIC_DIR [--save-screenshot PNG]
"""

import glob
import math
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
from desktop import check, scenario
from picture import shown

RATE = audio.RATE
PLAY_SECONDS = 6

# The volume bars: 16 segments a channel, 15 x 12 picture pixels each, 17
# apart from x = 40, one a channel's block.
SEGMENTS, SEGMENT_X, SEGMENT_PITCH = screen.SEGMENTS, screen.SEGMENT_X, screen.SEGMENT_PITCH
BAR_Y, CHANNEL_PITCH = screen.CHANNEL_TOP, screen.CHANNEL_PITCH
LIT = {"low": shown(screen.LIT_LOW), "high": shown(screen.LIT_HIGH), "envelope": shown(screen.ENVELOPE)}
UNLIT = {"low": shown(screen.UNLIT), "high": shown(screen.UNLIT)}
# How far apart (in 8-bit RGB) colours must be to tell at a glance: lit
# from unlit, and the tone's from the envelope's; and how far an unlit
# segment must stand off the background to be seen at all.
APART, VISIBLE = 150, 40


def colours_apart():
    """Each pair that must be told apart, with its distance."""
    pairs = [("lit and unlit low segments", LIT["low"], UNLIT["low"]),
             ("lit and unlit high segments", LIT["high"], UNLIT["high"]),
             ("low and high lit segments", LIT["low"], LIT["high"])]
    pairs += [("the tone's %s and the envelope's" % hue, LIT[hue], LIT["envelope"]) for hue in ("low", "high")]
    pairs += [("unlit %s and lit envelope segments" % hue, UNLIT[hue], LIT["envelope"]) for hue in ("low", "high")]
    return [(name, math.dist(a, b), APART) for name, a, b in pairs] + \
        [("unlit %s segments and the background" % hue, math.dist(UNLIT[hue], screen.BACKGROUND), VISIBLE)
         for hue in ("low", "high")]


def segment_colours(shot):
    """The colour at the centre of every segment, by channel."""
    return [[shot.pixel(2 * (SEGMENT_X + s * SEGMENT_PITCH) + 15, 2 * (BAR_Y + c * CHANNEL_PITCH) + 12)
             for s in range(SEGMENTS)] for c in range(3)]


def bars_shown(colours):
    for channel in colours:
        for s, colour in enumerate(channel):
            hue = "low" if s < screen.HIGH_SEGMENTS_FROM else "high"
            if colour not in (LIT[hue], UNLIT[hue], LIT["envelope"]):
                return False
    return True


def windows(samples, seconds):
    n = int(RATE * seconds)
    return [samples[i:i + n] for i in range(0, len(samples) - n + 1, n)]


def crossings(window):
    middle = (max(window) + min(window)) / 2
    return sum(1 for a, b in zip(window, window[1:]) if a < middle <= b)


@scenario
def colours():
    for name, distance, least in colours_apart():
        check(distance >= least, "%s differ clearly: %.0f apart (at least %d)" % (name, distance, least))


@scenario
def help_cases(play, env):
    for flag in ("--help", "-h"):
        result = subprocess.run([play, flag, "ignored.psg"], env=env, capture_output=True, text=True, timeout=10)
        check(result.returncode == 0 and result.stdout.startswith("usage: rtsim-play ") and "--wav" in result.stdout
              and not result.stderr, "%s: the usage on standard output, status 0" % flag)


@scenario
def error_cases(play, workdir, env):
    not_psg = os.path.join(workdir, "notes.txt")
    with open(not_psg, "w") as f:
        f.write("not music\n")
    tune = music.write_tune(os.path.join(workdir, "ok.psg"))
    no_display = {k: v for k, v in env.items() if k != "DISPLAY"}
    hint = " (rtsim-play --help tells more)"
    cases = [([], env, "rtsim-play: no music file given" + hint),
             (["--shuffle", tune], env, "rtsim-play: unknown option --shuffle" + hint),
             (["--seconds", "3", tune], env, "rtsim-play: --seconds goes with --wav" + hint),
             ([tune, os.path.join(workdir, "missing.psg")], env, "missing.psg: cannot open: No such file or directory"),
             ([os.path.join(workdir, "missing.psg")], env, "cannot open: No such file or directory"),
             ([not_psg], env, "not a PSG file"),
             ([tune], no_display, "rtsim-play: no X display (DISPLAY is not set)")]
    for args, case_env, message in cases:
        started = time.time()
        result = subprocess.run([play] + args, env=case_env, capture_output=True, text=True, timeout=10)
        took = time.time() - started
        lines = result.stderr.splitlines()
        check(result.returncode == 1 and len(lines) == 1 and message in lines[0] and took < 3,
              "%s: status 1 in %.2f s with %r" % (" ".join(args) or "no argument", took, result.stderr.strip()))


def main(play, music_dir, save_screenshot=None):
    colours()
    desktop.require_tools()
    workdir = tempfile.mkdtemp(prefix="rtsim-play-")
    found = sorted(glob.glob(os.path.join(music_dir, "*.psg")))
    tune = found[0] if found else music.write_tune(os.path.join(workdir, "fixture.psg"))
    print("  music: " + tune)
    jack = audio.Jack(workdir)
    try:
        env, capture = jack.capture_env()
        with desktop.Xvfb() as xvfb:
            help_cases(play, xvfb.env(**env))
            error_cases(play, workdir, xvfb.env(**env))
            playing(play, tune, xvfb, env, capture, save_screenshot)
    finally:
        jack.stop()
        shutil.rmtree(workdir, ignore_errors=True)


@scenario
def playing(play, tune, xvfb, env, capture, save_screenshot):
    """rtsim-play plays for some seconds, screenshots taken at random
    moments, its sound captured."""
    program = desktop.Program([play, tune], xvfb.env(**env))
    try:
        wid = desktop.find_window(xvfb)
        time.sleep(2)  # start-up frames
        shots = desktop.sample(xvfb, wid, PLAY_SECONDS)
        if save_screenshot:
            shots[-1].save_png(save_screenshot)
        bars = [segment_colours(shot) for shot in shots]
        check(all(bars_shown(s) for s in bars), "all %d screenshots show the three volume bars" % len(bars))
        lit = [sum(c in LIT.values() for channel in s for c in channel) for s in bars]
        check(max(lit) > 0 and len({str(s) for s in bars}) >= 3,
              "the bars move with the music (lit segments: %s)" % lit)
        desktop.escape_ends(xvfb, wid, program, "the program")
    finally:
        program.kill()
    samples = audio.left_channel(capture)[RATE:]  # after the first second
    parts = windows(samples, 0.5)
    sounding = [w for w in parts if max(w) - min(w) > 500]
    check(len(parts) >= 2 * (PLAY_SECONDS - 1) and len(sounding) >= 0.8 * len(parts),
          "the capture sounds in %d of its %d half-seconds" % (len(sounding), len(parts)))
    counts = [crossings(w) for w in sounding]
    check(len(set(counts)) >= 3, "the sound changes over time (rises per half-second: %s)" % counts)


if __name__ == "__main__":
    if len(sys.argv) == 5 and sys.argv[3] == "--save-screenshot":
        main(sys.argv[1], sys.argv[2], sys.argv[4])
    else:
        main(sys.argv[1], sys.argv[2])

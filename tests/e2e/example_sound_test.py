"""End to end: the sound example in a real X server with Allegro's real
sound driver, its sound captured.

With real music (the first PSG file of MUSIC_DIR, else tune.psg) it plays
for some seconds while Space is pressed twice, 2.5 s apart. The capture
sounds all along; the effect's high note (its tone period read from the
example's source) stands out in two bursts as far apart as the presses
(the music may hold that note for a moment elsewhere); within each burst the music goes on under it
(the wave is not the effect's square wave alone). The window shows the
three volume bars, channel C in the effect's colour and FX lit while Space
is down. Esc ends it with status 0.

Without an argument it plays tune.psg from beside the program: over a span
of screenshots at random moments bar A moves (the arpeggio's notes are
0.16 s apart), B sounds all along and C (left to the effects) stays unlit
until Space. A file that cannot be played ends it with status 1 and a
message before any window opens.

usage: example_sound_test.py SOUND MUSIC_DIR [--save-screenshot PNG]
"""

import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

import audio
import desktop
import examples
import music
from desktop import check, require, scenario
from picture import shown

WINDOW = 0.05  # seconds a window of the analysis
PRESS_GAP = 2.5
# The effect lasts 20 frames from the press that starts it.
EFFECT_SECONDS = 0.4
# The longest span over which bar A is watched for a move: it moves every
# 0.16 s, so only a still bar takes all of it.
MOVE_WITHIN = 20

# The bars: 16 segments a channel, from BAR_X, channels CHANNEL_PITCH apart.
SEGMENT_X, SEGMENT_PITCH, BAR_Y, CHANNEL_PITCH = 40, 16, 60, 40
FX_X, FX_Y = 40, 190


def layout():
    text = examples.source("sound/sound.c")
    hz = int(re.search(r"kEffectHigh = AY_TONE_PERIOD\((\d+)\)", text).group(1))
    period = int(music.TONE_HZ_TIMES_PERIOD / hz + 0.5)  # AY_TONE_PERIOD
    tints = {n: examples.tint(text, n) for n in ("BAR_TINT", "ENVELOPE_TINT", "EFFECT_TINT")}
    return music.TONE_HZ_TIMES_PERIOD / period, tints


def segments(shot):
    """The colour at the centre of each segment, by channel."""
    return [[shot.pixel(2 * (SEGMENT_X + s * SEGMENT_PITCH) + 15, 2 * (BAR_Y + c * CHANNEL_PITCH) + 20)
             for s in range(16)] for c in range(3)]


def lit_colours(tints):
    return {name: shown(0xF0 | t) for name, t in tints.items()}


UNLIT = shown(0x3A)  # brightness 3, neutral


def fx_lit(font, shot):
    return font.read(examples.picture_of(shot), FX_X, FX_Y, 2, examples.text_colour(15), scale=2) == "FX"


def press_space(xvfb, wid, font, tints, what):
    """Space pressed as a user does; the screenshots taken from the press
    on, while the effect sounds, until one shows it (FX lit, channel C's bar
    the effect's). Returns the time of the press and that screenshot, or
    the last one taken."""
    lit = lit_colours(tints)
    shows = lambda shot: fx_lit(font, shot) and segments(shot)[2][0] == lit["EFFECT_TINT"]
    pressed = time.time()
    subprocess.run(["xdotool", "keydown", "space"], env=xvfb.env(), check=True)
    try:
        shots = desktop.sample(xvfb, wid, EFFECT_SECONDS, until=lambda seen: shows(seen[-1]), gap=0)
    finally:
        subprocess.run(["xdotool", "keyup", "space"], env=xvfb.env(), check=True)
    check(shows(shots[-1]), "%s: FX is lit and channel C's bar is the effect's while the effect sounds "
          "(%d screenshots in its %.1f s)" % (what, len(shots), EFFECT_SECONDS))
    return pressed, shots[-1]


@scenario
def play_real_music(program, music, font, tints, effect_hz, workdir, save_to):
    jack = audio.Jack(workdir)
    try:
        env, capture = jack.capture_env()
        with desktop.Xvfb() as xvfb:
            run = desktop.Program([program, music], xvfb.env(**env))
            try:
                wid = desktop.find_window(xvfb)
                time.sleep(3)
                shot = desktop.screenshot(xvfb, wid)
                colours = segments(shot)
                lit = lit_colours(tints)
                check(all(c in (lit["BAR_TINT"], lit["ENVELOPE_TINT"], UNLIT) for ch in colours for c in ch),
                      "the three volume bars show, in green or magenta")
                check(not fx_lit(font, shot), "FX is unlit before Space")
                desktop.focus(xvfb, wid)
                pressed = []
                for press in range(2):
                    if press:
                        time.sleep(max(0.0, pressed[0] + PRESS_GAP - time.time()))
                    at, shot = press_space(xvfb, wid, font, tints, "press %d" % (press + 1))
                    pressed.append(at)
                    if save_to and press == 0:
                        shot.save_png(save_to)
                        print("screenshot saved to " + save_to)
                time.sleep(2)
                desktop.escape_ends(xvfb, wid, run)
            finally:
                run.kill()
    finally:
        jack.stop()
    press_gap = pressed[1] - pressed[0]

    windows = audio.windows_of(capture, WINDOW)
    sounding = [w for w in windows if max(w) - min(w) > 500]
    check(len(windows) > 100 and len(sounding) >= 0.8 * len(windows),
          "the music sounds in %d of %d windows" % (len(sounding), len(windows)))
    found, quiet = audio.note_bursts(windows, effect_hz)
    print("  effect note %.1f Hz: median power %.0f, bursts (windows) %s" % (effect_hz, quiet, found))
    # The music may hold the effect's note for a moment too: the effect's
    # are the two bursts as far apart as the presses were.
    pairs = [(a, b) for i, a in enumerate(found) for b in found[i + 1:]
             if abs((b[0] - a[0]) * WINDOW - press_gap) < 0.2]
    require(len(pairs) == 1, "the effect's note stands out in two bursts as far apart as the presses were "
            "(%.2f s): %d such pairs among %d bursts" % (press_gap, len(pairs), len(found)))
    for first, last in pairs[0]:
        check(0.1 <= (last - first + 1) * WINDOW <= 0.6, "a burst lasts %.2f s" % ((last - first + 1) * WINDOW))
        # The effect alone would be a square wave, with 8 / pi^2 = 81 % of
        # its power in its fundamental; the music under it takes a share.
        share = max(2 * audio.goertzel(w, effect_hz) / audio.variance(w) for w in windows[first:last + 1])
        check(share < 0.65, "the music goes on under the effect: the effect's note has at most %.0f %% "
              "of a window's power" % (100 * share))


@scenario
def play_own_tune(program, font, tints, workdir):
    silent = os.path.join(workdir, "no-device.conf")
    open(silent, "w").close()
    with desktop.Xvfb() as xvfb:
        run = desktop.Program([program], xvfb.env(ALSA_CONFIG_PATH=silent))
        try:
            wid = desktop.find_window(xvfb)
            time.sleep(2)
            # At least 2 s of bars B and C, and bar A until it has moved.
            started = time.time()
            bars = desktop.sample(xvfb, wid, MOVE_WITHIN, look=segments,
                                  until=lambda seen: len({str(s[0]) for s in seen}) >= 2
                                  and time.time() - started >= 2)
            span = time.time() - started
            check(len({str(s[0]) for s in bars}) >= 2,
                  "without an argument tune.psg plays: bar A moves (%d lengths in %d screenshots over %.1f s)"
                  % (len({str(s[0]) for s in bars}), len(bars), span))
            check(all(s[1][0] != UNLIT for s in bars), "bar B sounds in all %d screenshots" % len(bars))
            check(all(c == UNLIT for s in bars for c in s[2]), "and channel C is left free: its bar stays unlit")
            desktop.focus(xvfb, wid)
            press_space(xvfb, wid, font, tints, "Space sounds the effect on channel C")
            desktop.close_request(xvfb, wid)
            check(run.wait(5) == 0, "the close button ended it with status 0")
        finally:
            run.kill()


@scenario
def refuses_missing_file(program, workdir):
    missing = os.path.join(workdir, "missing.psg")
    started = time.time()
    result = subprocess.run([program, missing], capture_output=True, text=True, timeout=10)
    check(result.returncode == 1 and missing in result.stderr and time.time() - started < 1,
          "a missing file: status 1 at once, with %r" % result.stderr.strip())


def main(program, music_dir, save_to=None):
    desktop.require_tools()
    font = examples.Font()
    effect_hz, tints = layout()
    found = sorted(glob.glob(os.path.join(music_dir, "*.psg")))
    music = found[0] if found else os.path.join(os.path.dirname(program), "tune.psg")
    print("  music: " + music)
    workdir = tempfile.mkdtemp(prefix="rtsim-sound-")
    try:
        play_real_music(program, music, font, tints, effect_hz, workdir, save_to)
        play_own_tune(program, font, tints, workdir)
        refuses_missing_file(program, workdir)
    finally:
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    args = sys.argv[1:]
    save = examples.save_option(args)
    main(args[0], args[1], save)

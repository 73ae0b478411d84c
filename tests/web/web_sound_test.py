"""End to end: the sound of rtsim-play's page in a real, headless Chromium,
against the library's offline mode in the same (web) build.

The page keeps, from its start, the samples it hands to Web Audio and the
samples its AudioWorklet played, and the test compares them:

- The web path loses nothing: over 12 s, what the worklet played is, sample
  for sample, what the page was handed by the library's stream, converted
  to Web Audio's floats at the stream's volume (whatever buffer length the
  library's latency control settles on).
- A file whose every frame changes channel A's level (volume 5, 15, 5 ...,
  tone and noise off: a step at every frame) plays as the offline mode
  renders it: after the start-up's silence, the same levels in the same
  order, every frame's write heard once, none lost and none twice.
- The first 10 s of dancing_queen.psg (real music; where the music folder
  is missing, as in a user's clone, the project's own breakout.psg) reach
  Web Audio losslessly too, and what the page hands to Web
  Audio is the offline mode's render of the same file and frames, sample
  for sample, once the first sounds are aligned: every write is played the
  same fixed latency after its emulated time, however late the browser
  ran the program now and then. The count of equal samples is printed as a
  figure too, and the first sample that differs, if any.

usage: web_sound_test.py BUILD_WEB OFFLINE_RENDER MUSIC_DIR
"""

import array
import base64
import os
import shutil
import subprocess
import sys
import tempfile

import browser
import music
from desktop import check, fail

PAGE = "play/rtsim-play.html"
RATE = 44100
RECORD_SECONDS = 12
SECONDS_COMPARED = 10
VOLUME_GAIN = 128 / 255  # the library's stream plays at volume 128
LOW, HIGH = 5, 15


def steps_file(path, frames):
    """Channel A alone, its level changing every frame: tone and noise off,
    so that it sounds its amplitude as it stands."""
    return music.write_frames(path, [[(7, 0x3F), (8, HIGH if k % 2 else LOW)] for k in range(frames)])


def record(build, folder, name, seconds):
    """rtsim-play's page playing folder/name: the samples handed to Web Audio
    (unsigned 16-bit) and those its worklet played (floats)."""
    count = seconds * RATE
    with browser.Session(build, mounts={"music": folder}) as session:
        session.devtools.send("Page.addScriptToEvaluateOnNewDocument", source="window.rtsimRecordSamples = %d" % count)
        page = session.open(PAGE + "?file=/music/" + name)
        if not page.wait_for("Module.rtsim.audio.played && Module.rtsim.audio.played.reduce((n, c) => n + c.length, 0)"
                             " >= %d" % count, seconds + 20):
            fail("the page did not play %d s of %s (handed %s, errors %s)"
                 % (seconds, name, page.evaluate("Module.rtsim.audio.handed"), page.errors()))
        handed = array.array("H", base64.b64decode(page.evaluate("Module.rtsim.audio.recorded64()")))
        played = array.array("f", base64.b64decode(page.evaluate("Module.rtsim.audio.played64()")))
        missed = page.evaluate("Module.rtsim.audio.missed")
        streams = page.evaluate("Module.rtsim.audio.streams")
        errors = page.errors()
    check(not errors, "the page reported no errors: %s" % errors)
    # On a busy machine the browser's audio thread now and then falls
    # behind, and the library's latency control doubles its buffers, as it
    # does on the desktop: the lengths are told, not checked.
    print("  the stream's buffer lengths, in turn: %s" % streams)
    return handed, played, missed


def offline(render, path, frames):
    """The offline mode's samples of the file's first frames, rendered by the
    web build's own offline program."""
    with tempfile.TemporaryDirectory(prefix="rtsim-offline-") as workdir:
        out = os.path.join(workdir, "samples.raw")
        subprocess.run(["node", render, path, out, str(frames)], check=True, timeout=120)
        with open(out, "rb") as f:
            return array.array("H", f.read())


def runs(samples):
    """The stretches of one value: (value, length) each, the last one cut."""
    out, start = [], 0
    for i in range(1, len(samples)):
        if samples[i] != samples[i - 1]:
            out.append((samples[start], i - start))
            start = i
    return out


def check_lossless(handed, played, what):
    gain = VOLUME_GAIN
    converted = array.array("f", ((v - 32768) / 32768 * gain for v in handed[:len(played)]))
    n = min(len(converted), len(played))
    first = next((i for i in range(n) if converted[i] != played[i]), None)
    check(n >= SECONDS_COMPARED * RATE and first is None,
          "%s: the worklet played the %d samples handed to Web Audio exactly as handed%s"
          % (what, n, "" if first is None else " (first difference at %d)" % first))


def main(build, render, music_dir):
    workdir = tempfile.mkdtemp(prefix="rtsim-web-sound-")
    try:
        frames = (RECORD_SECONDS + 4) * 50
        steps = steps_file(os.path.join(workdir, "steps.psg"), frames)
        handed, played, missed = record(build, workdir, "steps.psg", RECORD_SECONDS)
        print("  the worklet missed %d samples (had none to play) while the page ran" % missed)
        check_lossless(handed, played, "steps")

        rendered = runs(offline(render, steps, frames))
        want = [value for value, _ in rendered]
        got = runs(handed)
        while got and got[0][0] == 0:  # the start-up's silence
            got.pop(0)
        values = [value for value, _ in got]
        check(len(want) > 2 and want[:2] != want[1:3] and len(set(want[:2])) == 2,
              "the offline mode renders the file as alternating levels %s" % sorted(set(want[:2])))
        n = min(len(values), len(want))
        check(n >= SECONDS_COMPARED * 50 and values[:n] == want[:n],
              "the page's sound holds the offline mode's levels in order, one step a frame: %d steps%s"
              % (n, "" if values[:n] == want[:n] else ", first different at step %d"
                 % next(i for i in range(n) if values[i] != want[i])))
        # The first step's start is the alignment; each later one lasts as
        # long as offline, to the sample.
        lengths = [length for _, length in got[1:n]]
        wanted = [length for _, length in rendered[1:n]]
        check(lengths == wanted, "every later step lasts as long as offline (%s samples)%s"
              % (sorted(set(wanted)), "" if lengths == wanted else ", first different at step %d: %d samples"
                 % next((i + 1, a) for i, (a, b) in enumerate(zip(lengths, wanted)) if a != b)))

        song = music.real_music(music_dir, "dancing_queen.psg")
        name = os.path.basename(song)
        print("  music: " + song)
        handed, played, _ = record(build, os.path.dirname(song), name, RECORD_SECONDS)
        check_lossless(handed, played, name)
        reference = offline(render, song, SECONDS_COMPARED * 50 + 50)[:SECONDS_COMPARED * RATE]
        start = next(i for i, v in enumerate(handed) if v)
        first = next(i for i, v in enumerate(reference) if v)
        paced = handed[start - first:start - first + len(reference)]
        check(len(paced) == len(reference), "%s: %d s of it handed to Web Audio" % (name, SECONDS_COMPARED))
        equal = sum(1 for a, b in zip(paced, reference) if a == b)
        print("  figure: %d of the %d samples equal the offline mode's, its start aligned with the first sound"
              % (equal, len(reference)))
        differs = next((i for i, (a, b) in enumerate(zip(paced, reference)) if a != b), None)
        check(len(paced) == len(reference) and differs is None,
              "%s: the page handed Web Audio the offline mode's %d s, sample for sample%s"
              % (name, SECONDS_COMPARED, "" if differs is None else
                 " (first difference at sample %d of the aligned render, %.2f s)" % (differs, differs / RATE)))
    finally:
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    main(*sys.argv[1:4])

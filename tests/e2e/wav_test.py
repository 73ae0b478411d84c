"""End to end: rtsim-play --wav renders PSG music offline into a WAV file,
with no display and no sound device.

- A tone: a 44100 Hz, 16-bit, mono WAV as long as the music (882 samples a
  frame), silence at 0 until the square wave's first high half, the tone's
  pitch, and its level through the output stage: a channel at full volume
  steps by 16383 x 2/3 at every edge, centred on 0.
- The loudest step, all three channels from silence to full volume and
  back: it reaches 32765 without clipping or wrapping, then falls back to 0
  as a first-order high-pass filter below 20 Hz lets it.
- --seconds cuts the render at that many samples, or the music's end does.
- Real music (dancing_queen.psg): the same bytes on every run, pinned by a
  hash of its first 5 s; the whole song renders to its 11234 frames far
  faster than real time; and no window and no sound device was opened
  (there is no display, and an ALSA configuration that records every use of
  the sound device recorded nothing).
- Errors, each with status 1, one line on standard error and no file left
  behind: a missing input, one that is not a PSG file, an output folder
  that does not exist or may not be written, an output that is a folder, a
  write that fails half-way (a file-size limit) -- which also leaves an
  older file of that name as it was -- and command lines of neither form.

The hash was taken after the render was checked: its pitches match the
periods that the file writes (a peak at 549 Hz where channels A and C play
551.2 Hz at 6.2 s; the buzzer bass of channel C, envelope shape 10 at
period 21 over 4.22-4.5 s and 8.7-8.98 s, peaks at 165.0 Hz for 110793.7 /
21 / 32 = 164.9 Hz, with its harmonics) and its spectrogram (sox dq.wav -n
rate 4000 spectrogram) shows the song's notes, chords, bass and noise
drums. It changes whenever the chip's sound does: renew it then, checked
the same way.

usage: wav_test.py RTSIM_PLAY MUSIC_DIR
"""

import array
import hashlib
import math
import os
import resource
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

import desktop
import music
from desktop import check

RATE = 44100
SAMPLES_PER_FRAME = 882
DANCING_QUEEN_FRAMES = 11234
DANCING_QUEEN_5S_SHA256 = "befae26d44bbb3082f328427bd94fff8aa799f593daf888aa654af7414c66f0a"


def render(play, args, env=None, **kwargs):
    started = time.time()
    result = subprocess.run([play] + args, env=env or offline_env(), capture_output=True, text=True, timeout=120,
                            **kwargs)
    return result, time.time() - started


def offline_env(**extra):
    env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
    env.update(extra)
    return env


def read_wav(path):
    """The format fields and the samples of a WAV file."""
    with open(path, "rb") as f:
        data = f.read()
    riff, size, wave, fmt, fmt_size, pcm, channels, rate, byte_rate, align, bits, tag, data_size = \
        struct.unpack("<4sI4s4sIHHIIHH4sI", data[:44])
    check((riff, wave, fmt, tag) == (b"RIFF", b"WAVE", b"fmt ", b"data") and size == 36 + data_size
          and (fmt_size, pcm, channels, rate, byte_rate, align, bits) == (16, 1, 1, RATE, 2 * RATE, 2, 16)
          and len(data) == 44 + data_size, "%s: a 44100 Hz, 16-bit, mono PCM WAV of %d samples"
          % (os.path.basename(path), data_size // 2))
    samples = array.array("h")
    samples.frombytes(data[44:])
    if sys.byteorder != "little":
        samples.byteswap()
    return samples


def tone(play, workdir):
    period, frames = 251, 100
    psg = music.write_frames(os.path.join(workdir, "tone.psg"), [music.tone_writes(period, 15)] * frames)
    out = os.path.join(workdir, "tone.wav")
    result, took = render(play, ["--wav", out, psg])
    check(result.returncode == 0 and result.stderr == "", "the tone renders (status %d, %r)"
          % (result.returncode, result.stderr))
    samples = read_wav(out)
    check(len(samples) == frames * SAMPLES_PER_FRAME, "as long as the music: %d samples" % len(samples))
    check(all(s == 0 for s in samples[:50]), "silence is 0 until the square wave's first high half")
    rises = [i for i in range(1, len(samples)) if samples[i - 1] < 0 <= samples[i]]
    hz = (len(rises) - 1) * RATE / (rises[-1] - rises[0])
    expected = music.TONE_HZ_TIMES_PERIOD / (period + 1)
    check(abs(hz - expected) <= 0.002 * expected, "the pitch: %.2f Hz (%.2f Hz)" % (hz, expected))
    steady = samples[RATE // 2:]
    jumps = {abs(b - a) for a, b in zip(steady, steady[1:]) if abs(b - a) > 1000}
    # Each step also holds the filter's fall over one sample, a few units.
    check(jumps and all(10922 <= j <= 10932 for j in jumps) and abs(max(steady) + min(steady)) <= 2
          and abs(sum(steady) / len(steady)) < 50,
          "the level: each step of the wave is %s (16383 x 2/3), between +%d and %d, no DC"
          % (sorted(jumps), max(steady), min(steady)))


def loudest_step(play, workdir):
    loud = [(7, 0x3F), (8, 15), (9, 15), (10, 15)]
    psg = music.write_frames(os.path.join(workdir, "step.psg"),
                             [music.silence_writes()] * 10 + [loud] * 50 + [music.silence_writes()] * 50)
    out = os.path.join(workdir, "step.wav")
    result, _ = render(play, ["--wav", out, psg])
    check(result.returncode == 0, "the loudest step renders")
    samples = read_wav(out)
    start, end = 10 * SAMPLES_PER_FRAME, 60 * SAMPLES_PER_FRAME
    check(all(s == 0 for s in samples[:start]) and samples[start] == 32765,
          "from silence at 0 the step reaches %d, just inside 16 bits" % samples[start])
    falling = samples[start:end]
    check(all(a >= b >= 0 for a, b in zip(falling, falling[1:])), "and falls back without wrapping or clipping")
    tau = next(i for i, s in enumerate(falling) if s < samples[start] / math.e)
    cutoff = RATE / (2 * math.pi * tau)
    check(3 <= cutoff < 20 and falling[-1] < 10,
          "a first-order high-pass at %.1f Hz (falls to 1/e in %d samples), back to %d after 1 s"
          % (cutoff, tau, falling[-1]))
    check(samples[end] <= -32000 and min(samples) >= -32766 and samples[-1] > -10,
          "the step back down swings to %d and back to %d" % (samples[end], samples[-1]))


def seconds_option(play, workdir):
    psg = music.write_frames(os.path.join(workdir, "short.psg"), [music.tone_writes(100, 9)] * 100)
    out = os.path.join(workdir, "short.wav")
    for seconds, expected in (("0.5", RATE // 2), ("1.23", round(1.23 * RATE)), ("100", 100 * SAMPLES_PER_FRAME)):
        result, _ = render(play, ["--wav", out, "--seconds", seconds, psg])
        check(result.returncode == 0 and len(read_wav(out)) == expected,
              "--seconds %s: %d samples" % (seconds, expected))


def real_music(play, workdir, music_dir):
    song = os.path.join(music_dir, "dancing_queen.psg")
    if not os.path.exists(song):
        return False
    capture = os.path.join(workdir, "device-used.raw")
    config = os.path.join(workdir, "asound.conf")
    with open(config, "w") as f:
        f.write('pcm.!default { type file; slave.pcm "null"; file "%s"; format "raw" }\n' % capture)
    env = offline_env(ALSA_CONFIG_PATH=config)
    hashes = []
    for run in range(2):
        out = os.path.join(workdir, "dq-%d.wav" % run)
        result, _ = render(play, ["--wav", out, "--seconds", "5", song], env=env)
        check(result.returncode == 0, "the first 5 s of real music render (run %d)" % (run + 1))
        with open(out, "rb") as f:
            hashes.append(hashlib.sha256(f.read()).hexdigest())
    check(hashes[0] == hashes[1], "the same bytes on every run")
    check(hashes[0] == DANCING_QUEEN_5S_SHA256, "the pinned hash: %s" % hashes[0])

    out = os.path.join(workdir, "dq.wav")
    result, took = render(play, ["--wav", out, song], env=env)
    seconds = DANCING_QUEEN_FRAMES / 50
    check(result.returncode == 0 and len(read_wav(out)) == DANCING_QUEEN_FRAMES * SAMPLES_PER_FRAME,
          "the whole song: its %d frames" % DANCING_QUEEN_FRAMES)
    # A loose bound, for busy and sanitized builds: scripts/bench measures the speed.
    check(seconds / took >= 50, "rendered at %.0f x real time (%.2f s for %.1f s of music)"
          % (seconds / took, took, seconds))
    check(not os.path.exists(capture), "no sound device was opened")


def errors(play, workdir):
    psg = music.write_frames(os.path.join(workdir, "ok.psg"), [music.tone_writes(100, 15)] * 200)
    not_psg = os.path.join(workdir, "notes.txt")
    with open(not_psg, "w") as f:
        f.write("not music\n")
    out_dir = os.path.join(workdir, "out")
    os.mkdir(out_dir)
    os.mkdir(os.path.join(out_dir, "folder.wav"))
    locked = os.path.join(workdir, "locked")
    os.mkdir(locked)
    older = os.path.join(out_dir, "older.wav")
    with open(older, "wb") as f:
        f.write(b"an older file")
    # Others may read and run what the unprivileged case needs.
    for path in (workdir, psg):
        os.chmod(path, 0o755)
    own_play = os.path.join(workdir, "rtsim-play")
    shutil.copy(play, own_play)

    def limited():
        resource.setrlimit(resource.RLIMIT_FSIZE, (100000, 100000))
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)

    hint = " (rtsim-play --help tells more)"
    cases = [
        (["--wav", os.path.join(out_dir, "a.wav"), os.path.join(workdir, "missing.psg")], {},
         "missing.psg: cannot open: No such file or directory"),
        (["--wav", os.path.join(out_dir, "a.wav"), not_psg], {}, "notes.txt: not a PSG file"),
        (["--wav", os.path.join(workdir, "nowhere", "a.wav"), psg], {}, "a.wav: cannot write: No such file or directory"),
        (["--wav", os.path.join(out_dir, "folder.wav"), psg], {}, "folder.wav: a directory, not a regular file"),
        (["--wav", older, psg], {"preexec_fn": limited}, "older.wav: cannot write: File too large"),
        (["--wav", os.path.join(out_dir, "a.wav"), "--seconds", "abc", psg], {}, "--seconds abc: not a number"),
        (["--wav", os.path.join(out_dir, "a.wav"), "--seconds", "0", psg], {}, "--seconds 0: not a number"),
        # More than a WAV file's sizes can count.
        (["--wav", os.path.join(out_dir, "a.wav"), "--seconds", "50000", psg], {}, "--seconds 50000: not a number"),
        (["--wav", os.path.join(out_dir, "a.wav"), psg, psg], {}, "--wav renders one music file, not several" + hint),
        (["--wav", os.path.join(out_dir, "a.wav"), "--once", psg], {},
         "--once and --no-scopes are for playing, not for --wav" + hint),
        (["--wav", os.path.join(out_dir, "a.wav")], {}, "no music file given" + hint),
        (["--wav"], {}, "--wav needs the name of the WAV file to write" + hint),
        (["--seconds", "3", psg], {}, "--seconds goes with --wav" + hint),
        (["--loud", psg], {}, "unknown option --loud" + hint),
    ]
    for args, extra, message in cases:
        result, took = render(play, args, **extra)
        lines = result.stderr.splitlines()
        left = sorted(os.listdir(out_dir))
        check(result.returncode == 1 and len(lines) == 1 and message in lines[0] and took < 3
              and left == ["folder.wav", "older.wav"] and os.listdir(os.path.join(out_dir, "folder.wav")) == [],
              "%s: status 1 with %r, nothing left behind" % (" ".join(os.path.basename(a) for a in args),
                                                             result.stderr.strip()))
    with open(older, "rb") as f:
        check(f.read() == b"an older file", "the older file of that name is as it was")

    result = subprocess.run(["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", own_play,
                             "--wav", os.path.join(locked, "a.wav"), psg], env=offline_env(),
                            capture_output=True, text=True, timeout=60)
    check(result.returncode == 1 and result.stderr.strip().endswith("a.wav: cannot write: Permission denied")
          and os.listdir(locked) == [], "a folder that may not be written: %r" % result.stderr.strip())


def main(play, music_dir):
    workdir = tempfile.mkdtemp(prefix="rtsim-wav-")
    try:
        tone(play, workdir)
        loudest_step(play, workdir)
        seconds_option(play, workdir)
        found = real_music(play, workdir, music_dir) is not False
        errors(play, workdir)
    finally:
        shutil.rmtree(workdir, ignore_errors=True)
    if not found:
        desktop.skip("no real music at %s: its render was not checked" % music_dir)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])

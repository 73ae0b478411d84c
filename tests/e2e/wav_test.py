"""End to end: rtsim-play --wav renders PSG music offline into a WAV file,
with no display and no sound device: band-limited by default, the exact
samples with --exact.

- A tone, both ways: a 44100 Hz, 16-bit, mono WAV as long as the music (882
  samples a frame), silence at 0 until the square wave's first high half,
  the tone's pitch, 110793.7 / 251 = 441.41 Hz within 0.1 % (one period
  flat, 439.66 Hz, is 0.4 % off), and its level through the output stage:
  in the exact samples a channel at full volume steps by 16383 x 2/3 at
  every edge, centred on 0; band-limited it swings as far, with the
  filter's ringing on top.
- Tones at periods 6, 10, 20, 40, 80, 150 and 318 (18.5 kHz down to 348 Hz):
  band-limited, the strongest alias below 10 kHz lies at least 70 dB under
  the fundamental, and the fundamental keeps its level in the exact render
  within 0.5 dB where it lies below 16 kHz. (The exact samples' aliases lie
  14 to 40 dB under.)
- The loudest step, all three channels from silence to full volume and
  back: exact, it reaches 32765 without clipping or wrapping, then falls
  back to 0 as a first-order high-pass filter below 20 Hz lets it;
  band-limited, its ringing is held at the 16-bit limit without wrapping,
  and once the ringing is over it follows the exact render 12 samples
  later.
- --seconds cuts the render at that many samples, or the music's end does.
- Real music (dancing_queen.psg): the same bytes on every run, both ways,
  pinned by hashes of its first 5 s; the whole song renders to its 11234
  frames far faster than real time; and no window and no sound device was
  opened (there is no display, and an ALSA configuration that records
  every use of the sound device recorded nothing).
- A render ended half-way by SIGINT, SIGTERM or SIGKILL, its folder moved
  meanwhile or not, leaves nothing in that folder.
- Errors, each with status 1, one line on standard error and no file left
  behind: a missing input, one that is not a PSG file, an output folder
  that does not exist or may not be written, an output that is a folder, a
  write that fails half-way (a file-size limit) -- which also leaves an
  older file of that name as it was -- and command lines of neither form.

The hashes were taken after the renders were checked: their pitches match
the periods that the file writes (a peak at 554.2 Hz where channels A and C
play period 200, 553.97 Hz, at 6.2 s; the buzzer bass of channel C,
envelope shape 10 at period 21 over 4.22-4.5 s and 8.7-8.98 s, peaks at
164.9 Hz for 110793.7 / 21 / 32 = 164.87 Hz, with its harmonics) and their spectrograms
(sox dq.wav -n spectrogram) show the song's notes, chords, bass and noise
drums, the exact one over a floor of aliases that the band-limited one
lacks. They change whenever the chip's sound does: renew them then, checked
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

import numpy

import desktop
import music
from desktop import check, scenario, skip

RATE = 44100
SAMPLES_PER_FRAME = 882
DANCING_QUEEN_FRAMES = 11234
# The first 5 s of dancing_queen.psg, band-limited and exact.
DANCING_QUEEN_5S_SHA256 = {False: "8aa6f94b25ac3974a2a315fdfdfab7b6bd3cc35544e2417ce1491ab026b5140a",
                           True: "694c3513f2f0498b2351b9d6bbefb1e42a5bb999103e44746a5e0f706b7eb4ca"}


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


def rendered(play, workdir, name, frames, exact=False):
    """The samples of frames rendered, band-limited or exact."""
    psg = music.write_frames(os.path.join(workdir, name + ".psg"), frames)
    out = os.path.join(workdir, name + (".exact" if exact else "") + ".wav")
    result, took = render(play, ["--wav", out] + (["--exact"] if exact else []) + [psg])
    check(result.returncode == 0 and result.stderr == "", "%s renders%s (status %d, %r)"
          % (name, " exact" if exact else "", result.returncode, result.stderr))
    return read_wav(out)


@scenario
def tone(play, workdir):
    period, frames = 251, 100
    expected = music.TONE_HZ_TIMES_PERIOD / period
    renders = {}
    for exact in (True, False):
        way = "exact" if exact else "band-limited"
        samples = renders[exact] = rendered(play, workdir, "tone", [music.tone_writes(period, 15)] * frames, exact)
        check(len(samples) == frames * SAMPLES_PER_FRAME, "%s: as long as the music: %d samples" % (way, len(samples)))
        # The first high half starts 49.95 samples in.
        check(all(s == 0 for s in samples[:50]) and samples[50] != 0,
              "%s: silence is 0 until the square wave's first high half" % way)
        # Once the output stage has centred the wave on 0.
        steady = samples[RATE // 2:]
        rises = [i for i in range(1, len(steady)) if steady[i - 1] < 0 <= steady[i]]
        hz = (len(rises) - 1) * RATE / (rises[-1] - rises[0])
        check(abs(hz - expected) <= 0.001 * expected, "%s: the pitch: %.2f Hz (%.2f Hz)" % (way, hz, expected))
    exact, band = renders[True], renders[False]
    steady = exact[RATE // 2:]
    jumps = {abs(b - a) for a, b in zip(steady, steady[1:]) if abs(b - a) > 1000}
    # Each step also holds the filter's fall over one sample, a few units.
    check(jumps and all(10922 <= j <= 10932 for j in jumps) and abs(max(steady) + min(steady)) <= 2
          and abs(sum(steady) / len(steady)) < 50,
          "exact: each step of the wave is %s (16383 x 2/3), between +%d and %d, no DC"
          % (sorted(jumps), max(steady), min(steady)))
    # Band-limited, 12 samples later, the same wave once each edge's ringing
    # is over (12 samples either side of it), and the ringing on top. The
    # exact samples show each step up to a sample late, which the output
    # stage's running average (a 1024th of each sample) carries on: up to
    # 2 x 10922 / 1024 apart.
    lag = 12
    edges = [i for i in range(RATE // 2, len(exact)) if abs(exact[i] - exact[i - 1]) > 1000]
    near = {i + lag + d for i in edges for d in range(-lag, lag + 1)}
    away = [abs(band[i] - exact[i - lag]) for i in range(RATE // 2 + 2 * lag, len(band)) if i not in near]
    steady = band[RATE // 2:]
    check(len(away) > RATE // 4 and max(away) <= 22 and max(steady) < 5601 + 1092 and min(steady) > -5602 - 1092,
          "band-limited: away from the edges the exact wave %d samples later, within %d; between +%d and %d with "
          "the ringing, less than a tenth of a step beyond" % (lag, max(away), max(steady), min(steady)))


def tone_figures(samples, hz):
    """A square wave's fundamental in dB and how far under it the strongest
    alias below 10 kHz lies (neither an odd harmonic below half the sample
    rate nor within 20 Hz of 0), with where, over 65536 samples under a
    4-term Blackman-Harris window, whose side lobes lie 92 dB down."""
    x = numpy.asarray(samples, dtype=float)
    n = len(x)
    k = numpy.arange(n) * 2 * numpy.pi / n
    window = 0.35875 - 0.48829 * numpy.cos(k) + 0.14128 * numpy.cos(2 * k) - 0.01168 * numpy.cos(3 * k)
    db = 20 * numpy.log10(numpy.abs(numpy.fft.rfft((x - x.mean()) * window)) * 2 / window.sum() + 1e-9)
    f = numpy.arange(len(db)) * RATE / n
    guard = 12 * RATE / n  # where the skirt of a peak 100 dB up falls below 92 dB
    fundamental = db[numpy.abs(f - hz) <= guard].max()
    harmonic = 2 * numpy.round((f / hz - 1) / 2) + 1
    alias = (f >= 20) & (f < 10000) & ~((harmonic * hz < RATE / 2) & (numpy.abs(f - harmonic * hz) <= guard))
    strongest = numpy.argmax(numpy.where(alias, db, -400))
    return fundamental, fundamental - db[strongest], f[strongest]


@scenario
def band_limited_tones(play, workdir):
    for period in (6, 10, 20, 40, 80, 150, 318):
        # The chip's step, its half-cycle in 1/2^22, sets the pitch exactly.
        hz = (21074950 // period) * RATE / 2 ** 23
        frames = [music.tone_writes(period, 15)] * 100
        window = slice(RATE // 2, RATE // 2 + 65536)
        band = tone_figures(rendered(play, workdir, "p%d" % period, frames)[window], hz)
        exact = tone_figures(rendered(play, workdir, "p%d" % period, frames, exact=True)[window], hz)
        print("  period %d (%.1f Hz): strongest alias below 10 kHz %.1f dB under (%.0f Hz); exact %.1f dB under "
              "(%.0f Hz); fundamental %.2f dB, exact %.2f dB" % (period, hz, band[1], band[2], exact[1], exact[2],
                                                                band[0], exact[0]))
        check(band[1] >= 70, "period %d: the strongest alias below 10 kHz lies %.1f dB under the tone"
              % (period, band[1]))
        if hz < 16000:
            check(abs(band[0] - exact[0]) <= 0.5, "period %d: the tone's level, %.2f dB, is the exact one's, %.2f dB"
                  % (period, band[0], exact[0]))


@scenario
def loudest_step(play, workdir):
    loud = [(7, 0x3F), (8, 15), (9, 15), (10, 15)]
    frames = [music.silence_writes()] * 10 + [loud] * 50 + [music.silence_writes()] * 50
    samples = rendered(play, workdir, "step", frames, exact=True)
    start, end = 10 * SAMPLES_PER_FRAME, 60 * SAMPLES_PER_FRAME
    check(all(s == 0 for s in samples[:start]) and samples[start] == 32765,
          "exact: from silence at 0 the step reaches %d, just inside 16 bits" % samples[start])
    falling = samples[start:end]
    check(all(a >= b >= 0 for a, b in zip(falling, falling[1:])), "and falls back without wrapping or clipping")
    tau = next(i for i, s in enumerate(falling) if s < samples[start] / math.e)
    cutoff = RATE / (2 * math.pi * tau)
    check(3 <= cutoff < 20 and falling[-1] < 10,
          "a first-order high-pass at %.1f Hz (falls to 1/e in %d samples), back to %d after 1 s"
          % (cutoff, tau, falling[-1]))
    check(samples[end] <= -32000 and min(samples) >= -32766 and samples[-1] > -10,
          "the step back down swings to %d and back to %d" % (samples[end], samples[-1]))

    band = rendered(play, workdir, "step", frames)
    lag, ringing = 12, 24
    up, down = band[start:start + ringing], band[end:end + ringing]
    check(all(s == 0 for s in band[:start]) and max(up) == 32767 and min(down) == -32768,
          "band-limited: silence until the step's sample, the ringing held at %d and %d" % (max(up), min(down)))
    jumps = [abs(b - a) for a, b in zip(band, band[1:])]
    check(max(jumps) < 40000, "and no sample wraps round: the largest change from one to the next is %d"
          % max(jumps))
    # The exact samples hold the step from its sample on, as if it came half
    # a sample later than the band-limited one, which the output stage's
    # running average (a 1024th of each sample) carries on: 32766 / 2 / 1024.
    settled = [abs(band[i] - samples[i - lag]) for i in list(range(start + ringing, end)) + list(
        range(end + ringing, len(band)))]
    check(max(settled) <= 18, "after the ringing it follows the exact render %d samples later, within %d"
          % (lag, max(settled)))


@scenario
def seconds_option(play, workdir):
    psg = music.write_frames(os.path.join(workdir, "short.psg"), [music.tone_writes(100, 9)] * 100)
    out = os.path.join(workdir, "short.wav")
    for seconds, expected in (("0.5", RATE // 2), ("1.23", round(1.23 * RATE)), ("100", 100 * SAMPLES_PER_FRAME)):
        result, _ = render(play, ["--wav", out, "--seconds", seconds, psg])
        check(result.returncode == 0 and len(read_wav(out)) == expected,
              "--seconds %s: %d samples" % (seconds, expected))


@scenario
def real_music(play, workdir, music_dir):
    song = os.path.join(music_dir, "dancing_queen.psg")
    if not os.path.exists(song):
        skip("no real music at %s: its render was not checked" % music_dir)
    capture = os.path.join(workdir, "device-used.raw")
    config = os.path.join(workdir, "asound.conf")
    with open(config, "w") as f:
        f.write('pcm.!default { type file; slave.pcm "null"; file "%s"; format "raw" }\n' % capture)
    env = offline_env(ALSA_CONFIG_PATH=config)
    for exact in (False, True):
        way = "exact" if exact else "band-limited"
        hashes = []
        for run in range(2):
            out = os.path.join(workdir, "dq-%d.wav" % run)
            result, _ = render(play, ["--wav", out, "--seconds", "5", song] + (["--exact"] if exact else []), env=env)
            check(result.returncode == 0, "%s: the first 5 s of real music render (run %d)" % (way, run + 1))
            with open(out, "rb") as f:
                hashes.append(hashlib.sha256(f.read()).hexdigest())
        check(hashes[0] == hashes[1], "%s: the same bytes on every run" % way)
        check(hashes[0] == DANCING_QUEEN_5S_SHA256[exact], "%s: the pinned hash: %s" % (way, hashes[0]))

    out = os.path.join(workdir, "dq.wav")
    result, took = render(play, ["--wav", out, song], env=env)
    seconds = DANCING_QUEEN_FRAMES / 50
    check(result.returncode == 0 and len(read_wav(out)) == DANCING_QUEEN_FRAMES * SAMPLES_PER_FRAME,
          "the whole song: its %d frames" % DANCING_QUEEN_FRAMES)
    # A loose bound, far faster than real time still, for sanitized builds on
    # a small busy machine (49 x seen there; some 500 x in a plain build):
    # scripts/bench measures the speed.
    check(seconds / took >= 10, "rendered at %.0f x real time (%.2f s for %.1f s of music)"
          % (seconds / took, took, seconds))
    check(not os.path.exists(capture), "no sound device was opened")


@scenario
def interrupted(play, workdir):
    """A render ended half-way, by a signal, its folder moved meanwhile or
    not, leaves nothing behind in the folder, wherever it now is."""
    psg = music.write_frames(os.path.join(workdir, "long.psg"), [music.tone_writes(100, 15)] + [[]] * 360000)
    for sig, move in ((signal.SIGINT, False), (signal.SIGTERM, True), (signal.SIGKILL, True)):
        folder, moved = os.path.join(workdir, "out"), os.path.join(workdir, "moved")
        os.mkdir(folder)
        program = subprocess.Popen([play, "--wav", os.path.join(folder, "long.wav"), psg], env=offline_env(),
                                   stderr=subprocess.DEVNULL)
        # Under way once its file has grown past the header.
        deadline = time.time() + 60
        while time.time() < deadline and not any(
                os.path.exists(f) and os.stat(f).st_size > 44 * 1000 for f in
                ("/proc/%d/fd/%s" % (program.pid, fd) for fd in os.listdir("/proc/%d/fd" % program.pid))):
            time.sleep(0.01)
        if move:
            os.rename(folder, moved)
        program.send_signal(sig)
        program.wait(timeout=60)
        left = os.listdir(moved if move else folder)
        check(left == [], "%s%s: nothing left behind (%s)" % (sig.name, ", its folder moved" if move else "", left))
        shutil.rmtree(moved if move else folder)


@scenario
def errors(play, workdir):
    psg = music.write_frames(os.path.join(workdir, "ok.psg"), [music.tone_writes(100, 15)] * 200)
    not_psg = os.path.join(workdir, "notes.txt")
    with open(not_psg, "w") as f:
        f.write("not music\n")
    out_dir = os.path.join(workdir, "out")
    os.mkdir(out_dir)
    os.mkdir(os.path.join(out_dir, "folder.wav"))
    locked = os.path.join(workdir, "locked")
    os.mkdir(locked, 0o555)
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
        (["--exact", psg], {}, "--exact goes with --wav" + hint),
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

    # Root may write anywhere: it runs the program as nobody. An ordinary
    # user may neither write in that folder nor change to another user.
    as_nobody = desktop.NOBODY if os.geteuid() == 0 else []
    result = subprocess.run(as_nobody + [own_play, "--wav", os.path.join(locked, "a.wav"), psg],
                            env=desktop.nobody_env(offline_env()),
                            capture_output=True, text=True, timeout=60)
    check(result.returncode == 1 and result.stderr.strip().endswith("a.wav: cannot write: Permission denied")
          and os.listdir(locked) == [], "a folder that may not be written: %r" % result.stderr.strip())


def main(play, music_dir):
    workdir = tempfile.mkdtemp(prefix="rtsim-wav-")
    try:
        tone(play, workdir)
        band_limited_tones(play, workdir)
        loudest_step(play, workdir)
        seconds_option(play, workdir)
        real_music(play, workdir, music_dir)
        interrupted(play, workdir)
        errors(play, workdir)
    finally:
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])

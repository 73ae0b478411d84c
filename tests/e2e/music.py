"""PSG music files written by the tests, for when no real music is at hand
and for sounds whose pitch, level and timing a test knows; and the real
music the tests play, or the project's own where there is none."""

import os

# The chip's tone of period p sounds at this frequency over p.
TONE_HZ_TIMES_PERIOD = 110793.7

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
# The example game's music: a 10.24 s loop on all three channels, written
# every frame.
OWN_TUNE = os.path.join(TOP, "examples", "breakout", "breakout.psg")


def real_music(music_dir, name):
    """The real music `name` in the music folder, kept beside the project's
    clone here; where a clone has no such folder (as a user's has not), the
    project's own tune in its place, so that the tests that play real music
    run there too."""
    song = os.path.join(music_dir, name)
    return song if os.path.exists(song) else OWN_TUNE


def write_frames(path, frames):
    """A PSG file of the given frames, each a list of (register, value)
    writes in order; the music ends with the file."""
    data = bytearray(b"PSG\x1a")
    for writes in frames:
        for register, value in writes:
            data += bytes([register, value])
        data.append(0xFF)
    with open(path, "wb") as f:
        f.write(data)
    return path


def tone_writes(period, volume, channel=0):
    """Channel `channel` alone sounds a tone: its period and volume, the
    other channels' volumes 0, tones on and noise off."""
    writes = [(2 * channel, period & 255), (2 * channel + 1, period >> 8), (7, 0x38)]
    return writes + [(8 + c, volume if c == channel else 0) for c in range(3)]


def silence_writes():
    return [(8, 0), (9, 0), (10, 0)]


def write_tune(path, frames=500):
    """frames / 50 seconds of a tune: channel A steps through notes, B sounds
    noise now and then, C rises and falls with the envelope."""
    data = bytearray(b"PSG\x1a")
    for frame in range(frames):
        period = 100 + (frame // 10 % 12) * 20
        noise_on = frame // 25 % 2
        data += bytes([0, period & 255, 1, period >> 8, 2, 40, 7, 0x38 & ~(0x10 * noise_on) & 0xFF,
                       8, 15 - frame % 16, 9, 12, 10, 0x10, 11, 200, 12, 0])
        if frame % 50 == 0:
            data += bytes([13, 14])
        data.append(0xFF)
    with open(path, "wb") as f:
        f.write(data)
    return path

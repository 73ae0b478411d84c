#!/usr/bin/env python3
"""Writes the examples' music, each file beside the example that plays it:

- sound/tune.psg, the sound example's: a 10-second loop of an arpeggio on
  channel A over a bass line on channel B. Channel C is left to the
  program's sound effects.
- breakout/breakout.psg, the game's: a 10.24-second loop on all three
  channels, a melody on A, a bass line on B and a quick arpeggio on C, so
  that an effect takes a channel the music uses (the kit borrows C).

In tune.psg each note is 8 frames: a frame that sets the note, one that
lowers its volume, then one more that lowers it again and ends with the
wait command 0xFE 5, which lets 5 more frames pass: 6 frames for that
command's frame and the wait, 8 in all. breakout.psg writes every frame.

usage: make_music.py [FOLDER]   (without it: the examples' folder)
"""

import os
import sys

RATE_HZ = 110793.7  # the chip's tone counter: period p sounds RATE_HZ / p Hz
TONE_A_LOW, TONE_A_HIGH, TONE_B_LOW, TONE_B_HIGH, MIXER, VOLUME_A, VOLUME_B = 0, 1, 2, 3, 7, 8, 9
TONE_C_LOW, TONE_C_HIGH, VOLUME_C = 4, 5, 10
TONES_A_AND_B = 0x3C  # mixer: tone on for A and B; C and every noise off
ALL_TONES = 0x38      # mixer: tone on for A, B and C; every noise off
END_OF_FRAME, WAIT = 0xFF, 0xFE

# Four chords of two bars; each bar is eight notes of the chord's arpeggio.
CHORDS = [("C", 48, [60, 64, 67, 72]), ("Am", 45, [57, 60, 64, 69]),
          ("F", 41, [53, 57, 60, 65]), ("G", 43, [55, 59, 62, 67])]
ARPEGGIO = [0, 1, 2, 3, 2, 1, 2, 1]


def period(midi_note):
    hz = 440.0 * 2 ** ((midi_note - 69) / 12)
    return round(RATE_HZ / hz)


def note_frames(melody, bass=None):
    """The commands of one note's 8 frames."""
    p = period(melody)
    first = [TONE_A_LOW, p & 0xFF, TONE_A_HIGH, p >> 8, VOLUME_A, 15]
    if bass is not None:
        b = period(bass)
        first += [TONE_B_LOW, b & 0xFF, TONE_B_HIGH, b >> 8, VOLUME_B, 13]
    return first + [END_OF_FRAME, VOLUME_A, 13, END_OF_FRAME, VOLUME_A, 11, WAIT, 5]


def tune():
    data = bytearray(b"PSG\x1a")
    data += bytes([MIXER, TONES_A_AND_B])
    for _, root, chord in CHORDS:
        for bar in range(2):
            for i, step in enumerate(ARPEGGIO):
                data += bytes(note_frames(chord[step], root if i % 4 == 0 else None))
    data.append(0xFD)
    return bytes(data)


# The game's: eight bars of eight eighth notes, an eighth 8 frames.
GAME_BARS = [  # (melody, bass root, arpeggio)
    ([69, 72, 76, 72, 74, 72, 71, 69], 45, [69, 72, 76]),
    ([65, 69, 72, 69, 71, 69, 67, 65], 41, [65, 69, 72]),
    ([67, 72, 76, 79, 77, 76, 74, 72], 48, [72, 76, 79]),
    ([71, 74, 79, 74, 76, 74, 72, 71], 43, [67, 71, 74]),
    ([69, 72, 76, 81, 79, 76, 74, 72], 45, [69, 72, 76]),
    ([72, 69, 65, 69, 72, 77, 76, 74], 41, [65, 69, 72]),
    ([74, 71, 67, 71, 74, 79, 77, 74], 43, [67, 71, 74]),
    ([76, 75, 76, 80, 83, 80, 76, 71], 40, [68, 71, 76]),
]
EIGHTH = 8  # frames
MELODY_VOLUMES = [13, 12, 12, 11, 11, 10, 10, 9]
BASS_VOLUMES = [12, 11, 10, 10, 9, 9, 8, 8]
ARPEGGIO_VOLUME = 8


def tone(low, p):
    return [low, p & 0xFF, low + 1, p >> 8]


def game_tune():
    data = bytearray(b"PSG\x1a")
    data += bytes([MIXER, ALL_TONES, VOLUME_C, ARPEGGIO_VOLUME])
    for melody, root, arpeggio in GAME_BARS:
        for n, note in enumerate(melody):
            bass = root + (12 if n % 2 else 0)  # the root, an octave up on the off-beats
            for f in range(EIGHTH):
                frame = []
                if f == 0:
                    frame += tone(TONE_A_LOW, period(note)) + tone(TONE_B_LOW, period(bass))
                frame += [VOLUME_A, MELODY_VOLUMES[f], VOLUME_B, BASS_VOLUMES[f]]
                if f % 2 == 0:  # the arpeggio moves every other frame
                    frame += tone(TONE_C_LOW, period(arpeggio[(n * EIGHTH + f) // 2 % len(arpeggio)] + 12))
                data += bytes(frame + [END_OF_FRAME])
    data.append(0xFD)
    return bytes(data)


if __name__ == "__main__":
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    for name, music in (("sound/tune.psg", tune()), ("breakout/breakout.psg", game_tune())):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(music)

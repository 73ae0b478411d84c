#!/usr/bin/env python3
"""Writes tune.psg, the sound example's music: a 10-second loop of an
arpeggio on channel A over a bass line on channel B. Channel C is left to
the program's sound effects.

Each note is 8 frames: a frame that sets the note, one that lowers its
volume, then one more that lowers it again and ends with the wait command
0xFE 5, which lets 5 more frames pass: 6 frames for that command's frame and
the wait, 8 in all.

usage: make_tune.py [OUT.psg]
"""

import os
import sys

RATE_HZ = 110793.7  # the chip's tone counter: period p sounds RATE_HZ / p Hz
TONE_A_LOW, TONE_A_HIGH, TONE_B_LOW, TONE_B_HIGH, MIXER, VOLUME_A, VOLUME_B = 0, 1, 2, 3, 7, 8, 9
TONES_A_AND_B = 0x3C  # mixer: tone on for A and B; C and every noise off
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


if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "tune.psg")
    with open(out, "wb") as f:
        f.write(tune())

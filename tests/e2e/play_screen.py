"""rtsim-play's screen as the tests read it back from a screenshot of its
640 x 480 window (2 x 2 screen pixels a picture pixel): the text in its
5 x 7 font (the examples' font, read by examples.Font), the volume
bars and the scopes. The layout is the one the program draws."""

import re

import examples
from picture import shown

# Text lines: (x, y, scale, cells) in picture pixels.
NAME = (8, 3, 1, 50)
TIME = (8, 13, 2, 11)
LOOP = (152, 13, 2, 7)
PAUSE = (252, 13, 2, 5)
NOTICE = (8, 230, 1, 50)  # a skipped file, for a while

# The channels' blocks: volume bar, scope under it, then the period.
CHANNEL_TOP, CHANNEL_PITCH = 32, 58
SEGMENTS, SEGMENT_X, SEGMENT_PITCH = 16, 40, 17
SCOPE_X, SCOPE_DY, SCOPE_W, SCOPE_H, SCOPE_COLUMN_W = 40, 14, 270, 24, 2
PERIOD_DX, PERIOD_DY = 16, 40

# The colour bytes of the bars and scopes: lit segments 0-11 green, 12-15
# orange, unlit ones dark grey; all cyan blue when the envelope drives the
# channel.
LIT_LOW, LIT_HIGH, UNLIT, ENVELOPE = 0xF0, 0x97, 0x3A, 0x9C
HIGH_SEGMENTS_FROM = 12
BACKGROUND = shown(0x0A)
TRACE = {shown(LIT_LOW), shown(ENVELOPE)}  # green, or cyan blue when the envelope drives


FONT = examples.Font()


def lit(shot, x, y):
    """Whether picture pixel (x, y) shows anything but the background."""
    return shot.pixel(2 * x, 2 * y) != BACKGROUND


def text(shot, where):
    """The text drawn at a line's place; a space where nothing is drawn, ?
    for a shape that is no glyph."""
    x0, y0, scale, cells = where
    return FONT.read(lambda x, y: lit(shot, x, y), x0, y0, cells, True, scale).rstrip()


def period_text(shot, channel):
    top = CHANNEL_TOP + channel * CHANNEL_PITCH
    return text(shot, (SCOPE_X + PERIOD_DX, top + PERIOD_DY, 2, 3))


def seconds(time_text):
    """"01:23/03:45" -> (83, 225); None for a part that is no time."""
    def one(part):
        m = re.fullmatch(r"(\d\d):(\d\d)", part)
        return int(m.group(1)) * 60 + int(m.group(2)) if m else None
    parts = time_text.split("/")
    return tuple(one(p) for p in parts) if len(parts) == 2 else (None, None)


def scope(shot, channel):
    """The rows lit by the trace in each two-pixel column of a channel's
    scope, 0 at the top, SCOPE_H - 1 at the bottom (silence)."""
    top = CHANNEL_TOP + channel * CHANNEL_PITCH + SCOPE_DY
    return [frozenset(r for r in range(SCOPE_H) if shot.pixel(2 * x, 2 * (top + r)) in TRACE)
            for x in range(SCOPE_X, SCOPE_X + SCOPE_W, SCOPE_COLUMN_W)]


def flat(columns):
    """The trace lies flat on the bottom row: silence."""
    return all(rows == {SCOPE_H - 1} for rows in columns)


def steps(columns):
    """The columns in which the trace spans the whole height: the steps of
    a square wave at full volume."""
    return sum(1 for rows in columns if rows == frozenset(range(SCOPE_H)))

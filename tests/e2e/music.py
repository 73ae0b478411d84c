"""A PSG music file written by the tests, for when no real music is at hand."""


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

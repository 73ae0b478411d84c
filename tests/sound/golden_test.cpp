// The whole chain from the ports to the samples, guarded by a hash: the
// golden music (golden_music.h) written through ay_Write at chosen emulated
// times, charged through the cycle clock, queued, enacted and mixed.
//
// The samples were checked before their hash was taken. Set
// RTSIM_GOLDEN_WAV to a path to get them as a WAV file (the unsigned samples
// shifted by 32768 to signed), then, with sox:
//   sox f.wav -n trim START LEN stat -freq    peak of the spectrum, bins of
//                                             10.8 Hz, ignoring DC
//   sox f.wav -n trim START LEN stat / stats  peak level, DC and RMS
//   sox f.wav -n spectrogram                  the picture of the whole
// Found (a Goertzel scan in steps of 0.05 Hz, the DC removed): the ten
// notes (80 ms from 10 ms into each) peak at 441.37, 496.83, 524.99,
// 589.35, 663.38, 701.24, 791.39, 886.36, 998.15 and 1119.10 Hz for
// 110793.7 / period = 441.41 ... 1119.13 Hz, and the peak level of each
// frame of a note is 16383, 13896, 11260, 9345, 7371 exactly (volumes 15 to
// 11); the first high sample is 50, half a period (49.95 samples) after the
// start. The glide rises smoothly in the spectrogram (sox f.wav -n
// spectrogram), its pitch following 110793.7 / period within the 18 ms
// windows' resolution, but for one break at 1.5 s, where the new high byte
// 0 meets the old low byte 0, a tone too fast for the samples, which sounds
// its average, 5630 (half of volume 13) for 241 samples, until the frame's
// low byte arrives. Each of the five noise hits, at 2.0, 2.2, ... 2.8 s, is
// a short broadband burst (energy up to 22 kHz, no line in it), its AC RMS
// in 3 ms windows, over full scale, about 0.32, 0.18, 0.04, 0.01 and 0 at
// 2, 5, 10, 15 and 20 ms after its start (the first, at the noise's
// slowest period, 0.18 and 0.14 at first), its envelope's first level
// lasting a whole step like the 15 after it, silent from then until the
// next. The chord's tones peak at 441.38, 556.77 and 663.42 Hz (441.41,
// 556.75 and 663.44 expected), and a scan over 60-80 Hz peaks at 69.25 Hz,
// the envelope's triangle (110793.7 / 50 / 32 = 69.25 Hz); the
// spectrogram of 3-4 s shows steady lines and no trace of the R14, R15 and
// marker writes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tests/sound/chip_fixture.h"
#include "tests/sound/golden_music.h"
#include "tests/support/allegro_fixture.h"

namespace {

using namespace golden;

void writeWav(const char *path, const std::vector<uint16_t> &samples) {
  FILE *f = std::fopen(path, "wb");
  ASSERT_NE(f, nullptr);
  const uint32_t bytes = static_cast<uint32_t>(samples.size() * 2);
  const auto u32 = [f](uint32_t v) { std::fwrite(&v, 4, 1, f); };
  const auto u16 = [f](uint16_t v) { std::fwrite(&v, 2, 1, f); };
  std::fwrite("RIFF", 1, 4, f);
  u32(36 + bytes);
  std::fwrite("WAVEfmt ", 1, 8, f);
  u32(16);
  u16(1);  // PCM
  u16(1);  // mono
  u32(44100);
  u32(44100 * 2);
  u16(2);
  u16(16);
  std::fwrite("data", 1, 4, f);
  u32(bytes);
  for (uint16_t s : samples) u16(s ^ 0x8000);
  std::fclose(f);
}

TEST(GoldenTest, FourSecondsOfMusicThroughTheWholeChain) {
  rttest::resetClock();
  chiptest::startChip();
  writeMusic();
  ASSERT_GT(chiptest::pending(), 300u);
  ASSERT_LT(chiptest::pending(), 600u);

  std::vector<uint16_t> samples(kSamples);
  for (uint32_t i = 0; i < kSamples; i += 512) {
    __ay_AudioUpdateFunction(samples.data() + i, static_cast<int32_t>(std::min(512u, kSamples - i)));
  }
  if (const char *path = std::getenv("RTSIM_GOLDEN_WAV")) writeWav(path, samples);

  EXPECT_EQ(chiptest::pending(), 0u);
  EXPECT_EQ(fnv1a(samples), kHash);
}

}  // namespace

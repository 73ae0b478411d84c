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
// Found: the ten notes (80 ms from 10 ms into each) peak at 441.4, 495.3,
// 527.6, 581.4, 656.8, 699.8, 786.0, 882.9, 990.5 and 1109.0 Hz for
// 439.7 ... 1107.9 Hz expected, and the peak level of each frame of a note
// is 16383, 13896, 11260, 9345, 7371 exactly (volumes 15 to 11); the first
// high sample is 51, half a period after the start. The glide peaks at
// 279.9, 333.8, 441.4, 689.1, 839.8 and 979.8 Hz at 1.0, 1.2, 1.5, 1.8, 1.9
// and 1.96 s for 276.3, 324.9, 441.4, 688.2, 845.8 and 980.5 Hz expected,
// and rises smoothly in the spectrogram, but for one break at 1.5 s, where
// the new high byte 0 meets the old low byte 0 and parks the channel high
// for 332 samples until the frame's low byte arrives. Each of the five noise
// hits, at 2.0, 2.2, ... 2.8 s, is a short broadband click (energy up to
// 22 kHz), its AC RMS in 3 ms windows falling 0.13, 0.07, 0.016, 0.003 and
// 0 at 2, 5, 10, 15 and 20 ms after its start, silent from then until the
// next. The chord's spectrum peaks at 441.4 Hz, in the bins either side of
// 554 Hz and at 656.8 Hz; below 400 Hz its strongest bins are 64.6 and
// 75.4 Hz, either side of the envelope's pitch, and a scan in steps of
// 0.1 Hz over 3.05-3.95 s (Goertzel, the DC removed) peaks at 69.20 Hz.
// The spectrogram of 3-4 s resampled to 2400 Hz (sox ... rate 2400
// spectrogram) shows steady lines at 69 and 138 Hz, the envelope's
// triangle, and at 590 and 729 Hz, the third tone's sidebands
// 659.5 -+ 69.2 Hz, with no trace of the R14, R15 and marker writes.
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

// The whole chain from the ports to the samples, guarded by a hash: 4 s of
// music written through ay_Write at chosen emulated times, charged through
// the cycle clock, queued, enacted and mixed.
//
// The music, a frame being 70908 sound ticks (1/50 s):
//   0-1 s  channel A alone: ten notes of five frames each, periods 251, 223,
//          211, 188, 167, 158, 140, 125, 111, 99 (439.7 Hz up to 1108 Hz),
//          the volume falling 15, 14, 13, 12, 11 within each note.
//   1-2 s  channel B alone at volume 13: a glide, the period falling by 6 a
//          frame from 400 to 106; each frame's low byte is written 777 x
//          (frame mod 50) ticks into the frame.
//   2-3 s  channel C noise only, volume from the envelope: shape 0 (decay,
//          period 129: 16 steps of 129 / 110793.7 s, 18.6 ms) restarted
//          every 10 frames, the noise period rewritten every frame
//          (2 + frame mod 30).
//   3-4 s  a chord: A period 251 and B period 199 at volume 15, C period 167
//          following a looping triangle envelope (shape 14, period 50: 32
//          steps a cycle, 110793.7 / 50 / 32 = 69.25 Hz); every frame also
//          writes R14, R15 and the marker port, which must not change the
//          sound.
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

#include "runtime/runtime_private.h"
#include "tests/sound/chip_fixture.h"
#include "tests/support/allegro_fixture.h"

namespace {

constexpr uint32_t kTicksPerFrame = 70908;
constexpr int kFrames = 200;
constexpr uint32_t kSamples = 4 * 44100;

// Charges the clock up to `tick`, never more than one frame boundary per
// charge and each boundary found late, so that nothing waits for real time.
void advanceTo(uint32_t tick) {
  while (__ay_TotalTime < tick) {
    const uint32_t toBoundary = static_cast<uint32_t>(rt::kCyclesPerFrame - __rt_expendedcycles);
    const uint32_t cycles = std::min((tick - __ay_TotalTime) * 6 - __rt_AYOffset, toBoundary);
    __rt_timervar.store(5);
    rt_WaitCycles(static_cast<int>(cycles));
  }
}

void write(uint8_t reg, int value) {
  __rt_timervar.store(5);
  ay_Write(0xFFFD, reg);
  __rt_timervar.store(5);
  ay_Write(0xBFFD, value);
}

void writeMusic() {
  const int notes[] = {251, 223, 211, 188, 167, 158, 140, 125, 111, 99};
  for (int f = 0; f < kFrames; ++f) {
    advanceTo(f * kTicksPerFrame);
    if (f < 50) {
      if (f == 0) write(7, 0x3E);
      if (f % 5 == 0) {
        write(0, notes[f / 5] & 0xFF);
        write(1, 0xF0 | notes[f / 5] >> 8);  // the high nibble is masked off
      }
      write(8, 15 - f % 5);
    } else if (f < 100) {
      if (f == 50) {
        write(8, 0);
        write(7, 0x3D);
        write(9, 13);
      }
      const int period = 400 - 6 * (f - 50);
      write(3, period >> 8);
      advanceTo(f * kTicksPerFrame + 777 * (f % 50));
      write(2, period & 0xFF);
    } else if (f < 150) {
      if (f == 100) {
        write(9, 0);
        write(7, 0x1F);
        write(10, 0x10);
        write(11, 129);
        write(12, 0);
      }
      if (f % 10 == 0) write(13, 0);
      write(6, 2 + f % 30);
    } else {
      if (f == 150) {
        write(0, 251);
        write(1, 0);
        write(2, 199);
        write(3, 0);
        write(4, 167);
        write(5, 0);
        write(11, 50);
        write(13, 14);
        write(8, 15);
        write(9, 15);
        write(7, 0x38);
      }
      write(14, f);
      write(15, 255 - f);
      __rt_timervar.store(5);
      ay_Write(0xABCD, f);
    }
  }
}

uint64_t fnv1a(const std::vector<uint16_t> &samples) {
  uint64_t h = 14695981039346656037ull;
  for (uint16_t s : samples) {
    for (int byte = 0; byte < 2; ++byte) {
      h ^= (s >> (8 * byte)) & 0xFF;
      h *= 1099511628211ull;
    }
  }
  return h;
}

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
  __ay_TotalTime = 0;
  writeMusic();
  ASSERT_GT(chiptest::pending(), 300u);
  ASSERT_LT(chiptest::pending(), 600u);

  std::vector<uint16_t> samples(kSamples);
  for (uint32_t i = 0; i < kSamples; i += 512) {
    __ay_AudioUpdateFunction(samples.data() + i, static_cast<int32_t>(std::min(512u, kSamples - i)));
  }
  if (const char *path = std::getenv("RTSIM_GOLDEN_WAV")) writeWav(path, samples);

  EXPECT_EQ(chiptest::pending(), 0u);
  EXPECT_EQ(fnv1a(samples), 0x86a235a07ebe0c33ull);
}

}  // namespace

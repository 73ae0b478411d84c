// The golden music: 4 s written through ay_Write at chosen emulated times,
// charged through the cycle clock, and the hash of its 176400 samples.
//
// The music, a frame being 70908 sound ticks (1/50 s):
//   0-1 s  channel A alone: ten notes of five frames each, periods 251, 223,
//          211, 188, 167, 158, 140, 125, 111, 99 (441.4 Hz up to 1119 Hz),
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
#ifndef RTSIM_TESTS_GOLDEN_MUSIC_H
#define RTSIM_TESTS_GOLDEN_MUSIC_H

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "runtime/clock_private.h"
#include "sound/sound_private.h"

namespace golden {

constexpr uint32_t kTicksPerFrame = 70908;
constexpr int kFrames = 200;
constexpr uint32_t kSamples = 4 * 44100;

// Charges the clock up to `tick`, never more than one frame boundary per
// charge and each boundary found late, so that nothing waits for real time.
inline void advanceTo(uint32_t tick) {
  while (__ay_TotalTime < tick) {
    const uint32_t toBoundary = static_cast<uint32_t>(rt::kCyclesPerFrame - __rt_expendedcycles);
    const uint32_t cycles = std::min((tick - __ay_TotalTime) * 6 - __rt_AYOffset, toBoundary);
    __rt_timervar.store(5);
    rt_WaitCycles(static_cast<int>(cycles));
  }
}

inline void write(uint8_t reg, int value) {
  __rt_timervar.store(5);
  ay_Write(0xFFFD, reg);
  __rt_timervar.store(5);
  ay_Write(0xBFFD, value);
}

// Writes the music, calling eachFrame at every frame's start.
inline void writeMusic(const std::function<void()> &eachFrame = {}) {
  const int notes[] = {251, 223, 211, 188, 167, 158, 140, 125, 111, 99};
  for (int f = 0; f < kFrames; ++f) {
    advanceTo(f * kTicksPerFrame);
    if (eachFrame) eachFrame();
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

inline uint64_t fnv1a(const std::vector<uint16_t> &samples) {
  uint64_t h = 14695981039346656037ull;
  for (uint16_t s : samples) {
    for (int byte = 0; byte < 2; ++byte) {
      h ^= (s >> (8 * byte)) & 0xFF;
      h *= 1099511628211ull;
    }
  }
  return h;
}

// The samples' hash, checked by ear and spectrum (golden_test.cpp).
constexpr uint64_t kHash = 0xf3a4b6fab2b0e5c0ull;

}  // namespace golden

#endif

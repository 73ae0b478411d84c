// Shared set-up for the graphics tests: Allegro's system driver, a fresh
// clock and budget, and two back buffers of the screen's size filled with
// a byte that no test graphic draws, without opening a display mode.
#ifndef RTSIM_TESTS_GRAPHICS_FIXTURE_H
#define RTSIM_TESTS_GRAPHICS_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "graphics/graphics_private.h"
#include "runtime/runtime_private.h"
#include "tests/graphics/allegro_doubles.h"
#include "tests/support/allegro_fixture.h"
#include "tests/support/rest_double.h"

namespace rttest {

constexpr int kUntouched = 0xEE;  // not drawn by variant 0 or 5 of a mode-1 graphic
constexpr int32_t kOne = 65536;   // 1.0 in 16.16

// The pixel value of the test pattern at graphic column gx, row gy.
inline int patternValue(int gx, int gy) { return (gx + 3 * gy) & 15; }

// The palette index of pixel value p in variant v of a mode-1 graphic.
inline int mode1Index(int p, int v) { return (16 * v + p) ^ 0x0A; }

class GraphicsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    startAllegro();
    resetClock();
    __rt_freememory = rt::kGraphicsMemoryBytes;
    __rt_running = -1;  // graphics are made only while the library runs
    for (BITMAP *&buffer : __rt_backbuf) {
      buffer = create_bitmap(rt::kScreenWidth, rt::kScreenHeight);
      ASSERT_NE(buffer, nullptr);
      clear_to_color(buffer, kUntouched);
    }
    __rt_bufptr = 0;
    allegrodouble::reset();  // count only what the test makes
    restdouble::simulate();  // blits that charge many frames run at full speed
  }

  void TearDown() override {
    for (BITMAP *&buffer : __rt_backbuf) {
      if (buffer) destroy_bitmap(buffer);
      buffer = nullptr;
    }
  }

  // A mode-1 graphic (one pixel a byte) of the test pattern.
  static rt_Graphic *uploadPattern(int w, int h, int32_t key = 0) {
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h);
    for (int gy = 0; gy < h; ++gy) {
      for (int gx = 0; gx < w; ++gx)
        pixels[static_cast<size_t>(gy) * w + gx] = static_cast<uint8_t>(patternValue(gx, gy));
    }
    return rt_UploadGraphic(1, pixels.data(), 1, w, h, key);
  }

  // The cycles that f charges.
  template <typename F>
  static uint32_t cyclesOf(F f) {
    const uint32_t before = __rt_TotalCycles;
    f();
    return __rt_TotalCycles - before;
  }

  static int pixel(int col, int row) { return __rt_backbuf[__rt_bufptr]->line[row][col]; }
};

}  // namespace rttest

#endif

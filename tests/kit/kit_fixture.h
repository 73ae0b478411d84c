// The kit's drawing tests share this: the library started offline (real
// Allegro memory back buffers, no desktop), the back buffer filled with a
// known colour, the picture read back as colour bytes, and the cycles a
// call charged.
#ifndef RTSIM_TESTS_KIT_FIXTURE_H
#define RTSIM_TESTS_KIT_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include <rtsim/rtsim_kit.h>

#include "graphics/graphics.h"
#include "runtime/runtime_private.h"

namespace kittest {

constexpr int kW = RT_SCREEN_WIDTH, kH = RT_SCREEN_HEIGHT;
// What the screen holds before a test draws: no colour the tests draw in.
constexpr uint8_t kGround = RT_TINTED(3, RT_TINT_JADE);

class KitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("DISPLAY");
    ASSERT_EQ(rtSim_InitOffline(), -1);
    fill(kGround);
  }
  void TearDown() override {
    rtk_Close();
    rt_Exit();
  }

  static BITMAP *screen() { return __rt_backbuf[__rt_bufptr]; }
  // The colour byte at (x, y) of the picture being drawn.
  static uint8_t at(int x, int y) { return screen()->line[y][x] ^ RT_BLACK; }
  static void fill(uint8_t colour) {
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) screen()->line[y][x] = colour ^ RT_BLACK;
  }
  static std::vector<uint8_t> picture() {
    std::vector<uint8_t> out;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) out.push_back(at(x, y));
    return out;
  }
  // The pixels of colour c, as (x, y) pairs, in reading order.
  static std::vector<std::pair<int, int>> pixelsOf(uint8_t c) {
    std::vector<std::pair<int, int>> out;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        if (at(x, y) == c) out.emplace_back(x, y);
    return out;
  }
  // The cycles that `call` charges.
  template <typename F>
  static uint32_t cycles(F call) {
    const uint32_t before = __rt_TotalCycles;
    call();
    return __rt_TotalCycles - before;
  }
};

}  // namespace kittest

#endif

// rtsim-play's screen: the time field (elapsed and length) is drawn whole
// and stays clear of the loop field beside it, however long the music.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

#include "tests/kit/kit_fixture.h"
#include "tests/support/case_names.h"

extern "C" {
#include "screen.h"
}

namespace {

constexpr uint8_t kTimeInk = RT_TINTED(15, RT_TINT_GREY), kLoopInk = RT_TINTED(5, RT_TINT_GREY);
// The rows of the second line, the time's and the loop's.
constexpr int kTop = 12, kBottom = 28;
// The screen's left margin, where each line of text starts.
constexpr int kLeft = 8;
constexpr uint32_t kMinute = 60 * RT_FRAMES_PER_SECOND;

struct Times {
  uint32_t elapsed, length;
  const char *text;  // as the field shows them
  friend void PrintTo(const Times &t, std::ostream *os) { *os << t.elapsed << " of " << t.length; }
};

class TimeField : public kittest::KitTest, public ::testing::WithParamInterface<Times> {};

TEST_P(TimeField, IsDrawnWholeAndClearOfTheLoopField) {
  const Times &t = GetParam();
  const ScreenState state = {1, 1, "song.psg", t.elapsed, t.length, 1, 1, 7, 0, 0, nullptr};
  screen_draw(&state);
  screen_free();
  int timeRight = -1, loopLeft = INT_MAX;
  for (int y = kTop; y < kBottom; ++y)
    for (int x = 0; x < kittest::kW; ++x) {
      if (at(x, y) == kTimeInk) timeRight = std::max(timeRight, x);
      if (at(x, y) == kLoopInk) loopLeft = std::min(loopLeft, x);
    }
  ASSERT_LT(timeRight, loopLeft) << "the time ends before the loop field starts";
  // The last character, a 0 or a 5, inks its glyph's last column.
  const int width = timeRight + 1 - kLeft;
  EXPECT_TRUE(width == rtk_TextWidth(t.text, 2) || width == rtk_TextWidth(t.text, 1))
      << "\"" << t.text << "\" drawn whole: " << width << " pixels across";
}

INSTANTIATE_TEST_SUITE_P(Lengths, TimeField,
                         ::testing::Values(Times{0, 0, "00:00/00:00"},
                                           Times{99 * kMinute, 99 * kMinute + 59 * 50, "99:00/99:59"},
                                           Times{5 * kMinute, 100 * kMinute, "05:00/100:00"},
                                           Times{999 * kMinute, 999 * kMinute, "999:00/999:00"},
                                           Times{1000 * kMinute, 1000 * kMinute, "1000:00/1000:00"},
                                           Times{UINT32_MAX, UINT32_MAX, "1431655:45/1431655:45"}),
                         rttest::PrintedName());

}  // namespace

// The key matrix read from Allegro's key array: active low, 11 rows, one
// cycle a read whatever the row; and the presses latched from Allegro's
// keyboard handler, which a tap between two reads leaves behind.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include <rtsim/rtsim_kit.h>

#include "input/input.h"
#include "runtime/runtime_private.h"
// Allegro's own entry for its keyboard drivers, after allegro.h.
#include <allegro/internal/aintern.h>
#include "tests/support/allegro_fixture.h"
#include "tests/support/case_names.h"
#include "tests/support/rest_double.h"

namespace {

class KeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Presses latched by an earlier test are read away.
    for (int row = 0; row < RT_KEY_ROWS; ++row) rt_ReadKeyboard(row);
    rttest::resetClock();
  }
};

struct Case {
  std::vector<int> down;
  int row;
  int expected;
};

// "row 4 A S": the row read and the keys held down.
void PrintTo(const Case &c, std::ostream *os) {
  *os << "row " << c.row;
  for (int code : c.down) {
#define RT_KEY_NAME_(name, row, bit) \
  if (code == KEY_##name) *os << " KEY_" #name;
    RT_KEY_MATRIX(RT_KEY_NAME_)
#undef RT_KEY_NAME_
  }
}

class KeyMatrixTest : public KeyboardTest, public ::testing::WithParamInterface<Case> {};

TEST_P(KeyMatrixTest, RowReadsActiveLow) {
  const Case &c = GetParam();
  for (int code : c.down) key[code] = 1;
  EXPECT_EQ(rt_ReadKeyboard(c.row), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyMatrixTest,
                         ::testing::Values(Case{{KEY_ESC}, 0, 0xFD}, Case{{KEY_6}, 0, 0x7F}, Case{{KEY_1}, 0, 0xFB},
                                           Case{{KEY_A}, 4, 0xFB}, Case{{KEY_SPACE}, 8, 0x7F},
                                           Case{{KEY_LEFT}, 10, 0xEF}, Case{{KEY_RIGHT}, 10, 0x7F},
                                           Case{{KEY_LSHIFT, KEY_Z}, 6, 0xF5}, Case{{KEY_ENTER}, 3, 0xFD},
                                           Case{{KEY_BACKSPACE, KEY_7}, 1, 0x7D},
                                           Case{{KEY_RCONTROL, KEY_ALTGR}, 9, 0x3F}, Case{{KEY_ALT}, 8, 0xBF},
                                           Case{{KEY_ESC}, 1, 0xFF},  // another row's key
                                           Case{{KEY_A, KEY_S, KEY_D, KEY_F, KEY_G, KEY_H}, 4, 0x03}),
                         rttest::PrintedName());

TEST_F(KeyboardTest, NoKeyDownReadsAllOnes) {
  for (int row = 0; row <= 10; ++row) EXPECT_EQ(rt_ReadKeyboard(row), 0xFF) << "row " << row;
}

TEST_F(KeyboardTest, UnusedBitsStayHighWhateverIsPressed) {
  for (int code = 1; code < KEY_MAX; ++code) key[code] = 1;
  const int expected[11] = {0x01, 0x01, 0x01, 0x01, 0x03, 0x03, 0x01, 0x03, 0x1F, 0x3F, 0x0F};
  for (int row = 0; row <= 10; ++row) EXPECT_EQ(rt_ReadKeyboard(row), expected[row]) << "row " << row;
}

// Every key code alone: a mapped key clears exactly one bit of one row, any
// other key (function keys, the keypad, ...) clears none.
TEST_F(KeyboardTest, EachKeyReachesAtMostOneBit) {
  int mapped = 0;
  for (int code = 1; code < KEY_MAX; ++code) {
    key[code] = 1;
    int cleared = 0;
    for (int row = 0; row <= 10; ++row) cleared += __builtin_popcount(~rt_ReadKeyboard(row) & 0xFF);
    key[code] = 0;
    EXPECT_LE(cleared, 1) << "key code " << code;
    mapped += cleared;
  }
  EXPECT_EQ(mapped, 62);
  for (int code : {KEY_F1, KEY_F12, KEY_0_PAD, KEY_ENTER_PAD, KEY_DEL, KEY_CAPSLOCK}) {
    key[code] = 1;
    for (int row = 0; row <= 10; ++row) EXPECT_EQ(rt_ReadKeyboard(row), 0xFF) << "key code " << code;
    key[code] = 0;
  }
}

TEST_F(KeyboardTest, RowsOutsideTheMatrixReadAllOnesAndCostACycle) {
  for (int code = 1; code < KEY_MAX; ++code) key[code] = 1;
  uint32_t charged = 0;
  for (int row : {11, 255, -1, 1 << 30}) {
    EXPECT_EQ(rt_ReadKeyboard(row), 0xFF) << "row " << row;
    EXPECT_EQ(__rt_TotalCycles, ++charged) << "row " << row;
  }
  for (int row = 0; row <= 10; ++row) {
    rt_ReadKeyboard(row);
    EXPECT_EQ(__rt_TotalCycles, ++charged) << "row " << row;
  }
}

// The desktop keys outside the matrix, each alone: its own constant reads
// -1 and every other reads 0, at no charge.
TEST_F(KeyboardTest, EachDesktopKeyReadsAsItsOwnConstant) {
  const std::pair<int, int> keys[] = {
      {RT_DESKTOP_KEY_PGUP, KEY_PGUP}, {RT_DESKTOP_KEY_PGDN, KEY_PGDN},     {RT_DESKTOP_KEY_HOME, KEY_HOME},
      {RT_DESKTOP_KEY_END, KEY_END},   {RT_DESKTOP_KEY_INSERT, KEY_INSERT}, {RT_DESKTOP_KEY_DELETE, KEY_DEL},
      {RT_DESKTOP_KEY_F1, KEY_F1},     {RT_DESKTOP_KEY_F2, KEY_F2},         {RT_DESKTOP_KEY_F3, KEY_F3},
      {RT_DESKTOP_KEY_F4, KEY_F4},     {RT_DESKTOP_KEY_F5, KEY_F5},         {RT_DESKTOP_KEY_F6, KEY_F6},
      {RT_DESKTOP_KEY_F7, KEY_F7},     {RT_DESKTOP_KEY_F8, KEY_F8},         {RT_DESKTOP_KEY_F9, KEY_F9},
      {RT_DESKTOP_KEY_F10, KEY_F10},   {RT_DESKTOP_KEY_F11, KEY_F11},       {RT_DESKTOP_KEY_F12, KEY_F12}};
  for (const auto &[desktopKey, code] : keys) {
    key[code] = 1;
    for (const auto &[other, otherCode] : keys) {
      EXPECT_EQ(rtSim_DesktopKeyDown(other), other == desktopKey ? -1 : 0)
          << "Allegro key code " << code << " down, desktop key " << other << " read";
    }
    key[code] = 0;
  }
  EXPECT_EQ(__rt_TotalCycles, 0u) << "no charge";
}

TEST_F(KeyboardTest, NoOtherNumberIsADesktopKey) {
  for (int code = 1; code < KEY_MAX; ++code) key[code] = 1;
  for (int number : {0, -1, RT_DESKTOP_KEY_F12 + 1, 255, static_cast<int>(RT_KEY_SPACE), 1 << 30}) {
    EXPECT_EQ(rtSim_DesktopKeyDown(number), 0) << "number " << number;
  }
}

// The matrix's keys are no desktop keys: a program for the machine and a
// desktop tool never see the same key.
TEST_F(KeyboardTest, MatrixKeysAreNoDesktopKeys) {
  for (int code = 1; code < KEY_MAX; ++code) key[code] = 1;
  for (int code : {KEY_PGUP, KEY_PGDN, KEY_HOME, KEY_END, KEY_INSERT, KEY_DEL, KEY_F1, KEY_F2, KEY_F3, KEY_F4, KEY_F5,
                   KEY_F6, KEY_F7, KEY_F8, KEY_F9, KEY_F10, KEY_F11, KEY_F12}) {
    key[code] = 0;
  }
  for (int desktopKey = RT_DESKTOP_KEY_PGUP; desktopKey <= RT_DESKTOP_KEY_F12; ++desktopKey) {
    EXPECT_EQ(rtSim_DesktopKeyDown(desktopKey), 0) << "desktop key " << desktopKey;
  }
}

TEST_F(KeyboardTest, KeysAreReadAfterTheChargeCompletesAFrame) {
  restdouble::simulate();
  __rt_paced = -1;
  __rt_expendedcycles = rt::kCyclesPerFrame - 1;
  __rt_timervar.store(4);
  key[KEY_SPACE] = 1;
  // The key goes up while the clock waits for the fifth tick.
  restdouble::during = [](unsigned) { key[KEY_SPACE] = 0; };
  EXPECT_EQ(rt_ReadKeyboard(8), 0xFF);
  restdouble::forward();
  EXPECT_FALSE(restdouble::sleeps.empty()) << "the charge waited for the frame";
  EXPECT_EQ(__rt_expendedcycles, 0);
}

// Presses and releases as Allegro's X keyboard driver hands them to
// Allegro's keyboard handler: its key array and its low-level callback,
// which the start-up hooks.
class TapTest : public KeyboardTest {
 protected:
  void SetUp() override {
    rttest::startDesktop();
    __rt_StartInput();
    KeyboardTest::SetUp();
  }
  static void press(int code) { _handle_key_press(0, code); }
  static void release(int code) { _handle_key_release(code); }
};

// A key down and up again between two reads of its row reads as down at
// the row's next read, once, whichever rows were read meanwhile.
TEST_F(TapTest, ATapBetweenReadsShowsAtTheRowsNextReadOnce) {
  const std::pair<int, int> keys[] = {{KEY_SPACE, RT_KEY_SPACE},
                                      {KEY_ESC, RT_KEY_ESC},
                                      {KEY_LEFT, RT_KEY_LEFT},
                                      {KEY_A, RT_KEY_A},
                                      {KEY_ENTER, RT_KEY_ENTER}};
  for (const auto &[code, place] : keys) {
    const int row = RT_KEY_ROW(place);
    press(code);
    release(code);
    ASSERT_EQ(key[code], 0) << "the key array no longer holds it";
    for (int other = 0; other < RT_KEY_ROWS; ++other) {
      if (other == row) continue;
      EXPECT_EQ(rt_ReadKeyboard(other), 0xFF) << "key code " << code << ", row " << other;
    }
    EXPECT_EQ(rt_ReadKeyboard(row), 0xFF & ~RT_KEY_MASK(place)) << "key code " << code;
    EXPECT_EQ(rt_ReadKeyboard(row), 0xFF) << "key code " << code << ", read again";
  }
}

TEST_F(TapTest, TapsOfOneRowShowTogetherWithHeldKeys) {
  press(KEY_LSHIFT);
  press(KEY_Z);
  release(KEY_Z);
  press(KEY_X);
  release(KEY_X);
  EXPECT_EQ(rt_ReadKeyboard(6), 0xFF & ~(RT_KEY_MASK(RT_KEY_LSHIFT) | RT_KEY_MASK(RT_KEY_Z) | RT_KEY_MASK(RT_KEY_X)));
  EXPECT_EQ(rt_ReadKeyboard(6), 0xFF & ~RT_KEY_MASK(RT_KEY_LSHIFT));
  release(KEY_LSHIFT);
}

// A held key reads down at every read until its release, and up after it:
// the latch adds nothing to a key the array shows.
TEST_F(TapTest, HoldingIsUnchanged) {
  press(KEY_UP);
  for (int read = 0; read < 3; ++read) EXPECT_EQ(rt_ReadKeyboard(10), 0xBF) << "read " << read;
  release(KEY_UP);
  EXPECT_EQ(rt_ReadKeyboard(10), 0xFF);
  EXPECT_EQ(rt_ReadKeyboard(10), 0xFF);
}

// The kit polls the matrix once a frame: a tap of a millisecond between two
// polls is its press at the next one, and its release at the one after.
TEST_F(TapTest, AShortTapIsTheKitsPress) {
  rtk_PollKeys();
  press(KEY_SPACE);
  release(KEY_SPACE);
  rtk_PollKeys();
  EXPECT_EQ(rtk_KeyPressed(RT_KEY_SPACE), -1);
  EXPECT_EQ(rtk_AnyKeyPressed(), RT_KEY_SPACE);
  rtk_PollKeys();
  EXPECT_EQ(rtk_KeyPressed(RT_KEY_SPACE), 0);
  EXPECT_EQ(rtk_KeyReleased(RT_KEY_SPACE), -1);
}

TEST_F(TapTest, TapsOutsideTheMatrixShowNowhere) {
  for (int code : {KEY_F1, KEY_PGUP, KEY_0_PAD, KEY_CAPSLOCK, KEY_MENU}) {
    press(code);
    release(code);
  }
  for (int row = 0; row < RT_KEY_ROWS; ++row) EXPECT_EQ(rt_ReadKeyboard(row), 0xFF) << "row " << row;
}

}  // namespace

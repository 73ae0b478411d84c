// The key matrix read from Allegro's key array: active low, 11 rows, one
// cycle a read whatever the row.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "runtime/runtime_private.h"
#include "tests/support/allegro_fixture.h"
#include "tests/support/case_names.h"
#include "tests/support/rest_double.h"

namespace {

class KeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override { rttest::resetClock(); }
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

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyMatrixTest,
    ::testing::Values(Case{{KEY_ESC}, 0, 0xFD}, Case{{KEY_6}, 0, 0x7F}, Case{{KEY_1}, 0, 0xFB},
                      Case{{KEY_A}, 4, 0xFB}, Case{{KEY_SPACE}, 8, 0x7F}, Case{{KEY_LEFT}, 10, 0xEF},
                      Case{{KEY_RIGHT}, 10, 0x7F}, Case{{KEY_LSHIFT, KEY_Z}, 6, 0xF5},
                      Case{{KEY_ENTER}, 3, 0xFD}, Case{{KEY_BACKSPACE, KEY_7}, 1, 0x7D},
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
  for (int code : {KEY_PGUP, KEY_PGDN, KEY_HOME, KEY_END, KEY_INSERT, KEY_DEL, KEY_F1, KEY_F2, KEY_F3, KEY_F4,
                   KEY_F5, KEY_F6, KEY_F7, KEY_F8, KEY_F9, KEY_F10, KEY_F11, KEY_F12}) {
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

}  // namespace

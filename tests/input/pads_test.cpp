// Pads merged into the key matrix, fed through Allegro's real Linux
// joystick driver (the pads are FIFOs: tests/input/pad_double.h): the
// default map of the standard layout, two pads at once, a map of the
// program's own, the sticks' half travel, the taps between reads and a
// pad pulled out while held. The pads are polled at the timer's ticks,
// which the tests give by calling the timer's callback.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <rtsim/rtsim.h>

#include "input/input.h"
#include "runtime/runtime_private.h"
#include "tests/input/pad_double.h"
#include "tests/support/allegro_fixture.h"

namespace {

constexpr int kFull = 32767;
constexpr uint32_t kFramesATest = 200;

class PadsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    rttest::startDesktop();
    // Pad 0 a standard pad, pad 1 one of four buttons and one stick.
    const int axes[] = {4, 2}, buttons[] = {17, 4};
    paddouble::plug(axes, buttons, 2);
    __rt_StartInput();
    ASSERT_EQ(num_joysticks, 2) << "Allegro's Linux driver found both pads";
  }
  void SetUp() override {
    rttest::resetClock();
    // Each test's frames are new to the pads' poll, which polls once a frame.
    static uint32_t tests;
    __rt_TotalCycles = ++tests * kFramesATest * RT_CYCLES_PER_FRAME;
    nextFrame();
    rows();  // what an earlier test left latched is read away
  }
  void TearDown() override {
    rtSim_MapPadButton(RT_PAD_SOUTH, RT_KEY_SPACE);
    rtSim_MapPadButton(RT_PAD_START, RT_KEY_ENTER);
    rtSim_MapPadAxis(RT_PAD_LEFT_X, RT_KEY_LEFT, RT_KEY_RIGHT);
  }
  // The reads look after the pads (gone, plugged in) once a frame; the
  // timer's ticks poll them.
  static void nextFrame() { rt_WaitCycles(RT_CYCLES_PER_FRAME); }
  static void tick() { __rt_timerfunc(); }
  static std::vector<int> rows() {
    std::vector<int> r;
    for (int row = 0; row < RT_KEY_ROWS; ++row) r.push_back(rt_ReadKeyboard(row));
    return r;
  }
  // The matrix with these keys down and no other.
  static std::vector<int> with(std::initializer_list<int> keys) {
    std::vector<int> r(RT_KEY_ROWS, 0xFF);
    for (int k : keys) r[RT_KEY_ROW(k)] &= ~RT_KEY_MASK(k);
    return r;
  }
  static std::vector<int> afterFrame() {
    nextFrame();
    tick();
    return rows();
  }
};

struct Control {
  const char *name;
  bool isAxis;
  int number, value;
  int key;  // 0: none
};

TEST_F(PadsTest, TheDefaultMapIsTheStandardLayouts) {
  const Control controls[] = {
      {"south (A)", false, RT_PAD_SOUTH, 1, RT_KEY_SPACE},
      {"east (B)", false, RT_PAD_EAST, 1, RT_KEY_LCONTROL},
      {"west (X)", false, RT_PAD_WEST, 1, RT_KEY_Z},
      {"north (Y)", false, RT_PAD_NORTH, 1, RT_KEY_X},
      {"start", false, RT_PAD_START, 1, RT_KEY_ENTER},
      {"back", false, RT_PAD_BACK, 1, 0},
      {"left bumper", false, RT_PAD_LEFT_BUMPER, 1, 0},
      {"home", false, RT_PAD_HOME, 1, 0},
      {"d-pad up", false, RT_PAD_UP, 1, RT_KEY_UP},
      {"d-pad down", false, RT_PAD_DOWN, 1, RT_KEY_DOWN},
      {"d-pad left", false, RT_PAD_LEFT, 1, RT_KEY_LEFT},
      {"d-pad right", false, RT_PAD_RIGHT, 1, RT_KEY_RIGHT},
      {"stick left", true, RT_PAD_LEFT_X, -kFull, RT_KEY_LEFT},
      {"stick right", true, RT_PAD_LEFT_X, kFull, RT_KEY_RIGHT},
      {"stick up", true, RT_PAD_LEFT_Y, -kFull, RT_KEY_UP},
      {"stick down", true, RT_PAD_LEFT_Y, kFull, RT_KEY_DOWN},
      {"stick a little right", true, RT_PAD_LEFT_X, kFull / 3, 0},
      {"right stick", true, RT_PAD_RIGHT_X, kFull, 0},
  };
  for (const Control &c : controls) {
    if (c.isAxis) {
      paddouble::axis(0, c.number, c.value);
    } else {
      paddouble::button(0, c.number, true);
    }
    const std::vector<int> down = c.key ? with({c.key}) : with({});
    EXPECT_EQ(afterFrame(), down) << c.name << " held";
    EXPECT_EQ(afterFrame(), down) << c.name << " held a frame more";
    if (c.isAxis) {
      paddouble::axis(0, c.number, 0);
    } else {
      paddouble::button(0, c.number, false);
    }
    EXPECT_EQ(afterFrame(), with({})) << c.name << " let go";
  }
}

TEST_F(PadsTest, PadsAreMergedAndWithTheKeyboard) {
  paddouble::button(0, RT_PAD_SOUTH, true);
  paddouble::axis(1, RT_PAD_LEFT_X, -kFull);
  key[KEY_A] = 1;
  EXPECT_EQ(afterFrame(), with({RT_KEY_SPACE, RT_KEY_LEFT, RT_KEY_A}));
  paddouble::button(1, RT_PAD_SOUTH, true);
  paddouble::button(0, RT_PAD_SOUTH, false);
  EXPECT_EQ(afterFrame(), with({RT_KEY_SPACE, RT_KEY_LEFT, RT_KEY_A})) << "the other pad holds Space";
  paddouble::button(1, RT_PAD_SOUTH, false);
  paddouble::axis(1, RT_PAD_LEFT_X, 0);
  key[KEY_A] = 0;
  EXPECT_EQ(afterFrame(), with({}));
}

TEST_F(PadsTest, AMapOfTheProgramsOwn) {
  EXPECT_EQ(rtSim_MapPadButton(RT_PAD_SOUTH, RT_KEY_A), -1);
  EXPECT_EQ(rtSim_MapPadButton(RT_PAD_START, 0), -1) << "unmapped";
  EXPECT_EQ(rtSim_MapPadAxis(RT_PAD_LEFT_X, RT_KEY_O, RT_KEY_P), -1);
  paddouble::button(0, RT_PAD_SOUTH, true);
  paddouble::button(0, RT_PAD_START, true);
  paddouble::axis(0, RT_PAD_LEFT_X, kFull);
  EXPECT_EQ(afterFrame(), with({RT_KEY_A, RT_KEY_P}));
  // A change of the map while held moves the press at the next poll.
  EXPECT_EQ(rtSim_MapPadButton(RT_PAD_SOUTH, RT_KEY_SPACE), -1);
  EXPECT_EQ(afterFrame(), with({RT_KEY_SPACE, RT_KEY_P}));
  paddouble::button(0, RT_PAD_SOUTH, false);
  paddouble::button(0, RT_PAD_START, false);
  paddouble::axis(0, RT_PAD_LEFT_X, 0);
  EXPECT_EQ(afterFrame(), with({}));
}

TEST_F(PadsTest, AMapOfNoKeyOrNoButtonIsRefused) {
  for (int button : {-1, int{RT_PAD_BUTTONS}, 1 << 30}) EXPECT_EQ(rtSim_MapPadButton(button, RT_KEY_A), 0) << button;
  for (int axis : {-1, int{RT_PAD_AXES}}) EXPECT_EQ(rtSim_MapPadAxis(axis, RT_KEY_A, RT_KEY_B), 0) << axis;
  // Two keys, rows outside the matrix, bits that no key has.
  const int notKeys[] = {RT_KEY_A | RT_KEY_S, 11 << 8 | 1, -1, 0x01, 8 << 8 | 0x10, 1 << 20};
  for (int notKey : notKeys) {
    EXPECT_EQ(rtSim_MapPadButton(RT_PAD_SOUTH, notKey), 0) << notKey;
    EXPECT_EQ(rtSim_MapPadAxis(RT_PAD_LEFT_X, RT_KEY_LEFT, notKey), 0) << notKey;
  }
  paddouble::button(0, RT_PAD_SOUTH, true);
  paddouble::axis(0, RT_PAD_LEFT_X, kFull);
  EXPECT_EQ(afterFrame(), with({RT_KEY_SPACE, RT_KEY_RIGHT})) << "the map as it was";
  paddouble::button(0, RT_PAD_SOUTH, false);
  paddouble::axis(0, RT_PAD_LEFT_X, 0);
  EXPECT_EQ(afterFrame(), with({}));
}

// Pressed beyond half the travel, held until back within three eighths.
TEST_F(PadsTest, AStickPressesBeyondHalfItsTravelAndLetsGoWithinThreeEighths) {
  const struct {
    int value;
    bool right;
  } steps[] = {{kFull * 7 / 16, false}, {kFull * 9 / 16, true}, {kFull * 7 / 16, true}, {kFull * 5 / 16, false},
               {kFull * 7 / 16, false}, {kFull, true},          {-kFull, false},        {0, false}};
  for (const auto &step : steps) {
    paddouble::axis(0, RT_PAD_LEFT_X, step.value);
    const std::vector<int> want = step.right                ? with({RT_KEY_RIGHT})
                                  : step.value < -kFull / 2 ? with({RT_KEY_LEFT})
                                                            : with({});
    EXPECT_EQ(afterFrame(), want) << "at " << step.value;
  }
}

void change(const Control &c, bool down) {
  if (c.isAxis) {
    paddouble::axis(0, c.number, down ? c.value : 0);
  } else {
    paddouble::button(0, c.number, down);
  }
}

// A control down at one tick's poll and up at the next, its row not read
// between them, reads as down at the row's next read, once, whichever rows
// were read meanwhile; a read alone polls no pad (only the timer's thread
// calls the driver).
TEST_F(PadsTest, ATapBetweenReadsShowsAtTheRowsNextReadOnce) {
  const Control taps[] = {
      {"south (A)", false, RT_PAD_SOUTH, 1, RT_KEY_SPACE},  {"start", false, RT_PAD_START, 1, RT_KEY_ENTER},
      {"d-pad left", false, RT_PAD_LEFT, 1, RT_KEY_LEFT},   {"stick right", true, RT_PAD_LEFT_X, kFull, RT_KEY_RIGHT},
      {"stick up", true, RT_PAD_LEFT_Y, -kFull, RT_KEY_UP},
  };
  for (const Control &c : taps) {
    const int row = RT_KEY_ROW(c.key);
    change(c, true);
    EXPECT_EQ(rows(), with({})) << c.name << ": no tick, no poll";
    tick();
    change(c, false);
    tick();
    tick();
    for (int other = 0; other < RT_KEY_ROWS; ++other) {
      if (other == row) continue;
      EXPECT_EQ(rt_ReadKeyboard(other), 0xFF) << c.name << ", row " << other;
    }
    EXPECT_EQ(rt_ReadKeyboard(row), 0xFF & ~RT_KEY_MASK(c.key)) << c.name;
    EXPECT_EQ(rt_ReadKeyboard(row), 0xFF) << c.name << ", read again";
    EXPECT_EQ(afterFrame(), with({})) << c.name << ", the frame after";
  }
}

// Held across ticks and reads, a control reads as down at every read and
// up from the poll after its release: the latch adds nothing to it.
TEST_F(PadsTest, HoldingIsUnchanged) {
  paddouble::button(0, RT_PAD_SOUTH, true);
  tick();
  for (int read = 0; read < 3; ++read) {
    EXPECT_EQ(rt_ReadKeyboard(8), 0x7F) << "read " << read;
    tick();
  }
  paddouble::button(0, RT_PAD_SOUTH, false);
  tick();
  EXPECT_EQ(rt_ReadKeyboard(8), 0xFF);
  EXPECT_EQ(rt_ReadKeyboard(8), 0xFF);
}

// The pad of four buttons and one stick works with the map of a standard
// one, and none of what it lacks reads as down.
TEST_F(PadsTest, APadWithFewerButtonsAndAxesThanTheMap) {
  EXPECT_EQ(afterFrame(), with({}));
  paddouble::button(1, RT_PAD_NORTH, true);
  paddouble::axis(1, RT_PAD_LEFT_Y, kFull);
  EXPECT_EQ(afterFrame(), with({RT_KEY_X, RT_KEY_DOWN}));
  paddouble::button(1, RT_PAD_NORTH, false);
  paddouble::axis(1, RT_PAD_LEFT_Y, 0);
  EXPECT_EQ(afterFrame(), with({}));
}

// Last, as it leaves pad 1 gone for the rest of the process.
TEST_F(PadsTest, APadPulledOutWhileHeldLetsItsKeysGo) {
  paddouble::button(1, RT_PAD_NORTH, true);
  EXPECT_EQ(afterFrame(), with({RT_KEY_X}));
  paddouble::unplug(1);
  int frames = 0;
  while (afterFrame() != with({}) && frames < 2 * RT_FRAMES_PER_SECOND) ++frames;
  EXPECT_LE(frames, RT_FRAMES_PER_SECOND) << "X let go within a second of polls";
  paddouble::button(0, RT_PAD_SOUTH, true);
  EXPECT_EQ(afterFrame(), with({RT_KEY_SPACE})) << "the other pad plays on";
  paddouble::button(0, RT_PAD_SOUTH, false);
  EXPECT_EQ(afterFrame(), with({}));
}

TEST_F(PadsTest, NoConfigurationFileIsWritten) {
  struct stat s;
  EXPECT_NE(stat("allegro.cfg", &s), 0) << "Allegro was named the pads in memory only";
}

}  // namespace

// The cycle clock: charges, the hand-off to the sound side in whole ticks,
// frame boundaries with their waits and dropped ticks, and the counter wrap.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "runtime/runtime_private.h"
#include "sound/sound_private.h"
#include "tests/support/allegro_fixture.h"
#include "tests/support/case_names.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

class ClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rttest::startAllegro();
    rttest::resetClock();
    __ay_TotalTime = 0;
  }
};

TEST_F(ClockTest, ChargeOfZeroChangesNothing) {
  __rt_TotalCycles = 10;
  __rt_expendedcycles = 10;
  __rt_AYOffset = 4;
  rt_WaitCycles(0);
  EXPECT_EQ(__rt_TotalCycles, 10u);
  EXPECT_EQ(__rt_expendedcycles, 10);
  EXPECT_EQ(__rt_AYOffset, 4u);
  EXPECT_EQ(__ay_TotalTime, 0u);
}

TEST_F(ClockTest, CyclesReachTheSoundSideInWholeTicks) {
  rt_WaitCycles(5);
  EXPECT_EQ(__ay_TotalTime, 0u);
  EXPECT_EQ(__rt_AYOffset, 5u);
  rt_WaitCycles(1);
  EXPECT_EQ(__ay_TotalTime, 1u);
  EXPECT_EQ(__rt_AYOffset, 0u);
  rt_WaitCycles(6 * 1000 + 3);
  EXPECT_EQ(__ay_TotalTime, 1001u);
  EXPECT_EQ(__rt_AYOffset, 3u);
  EXPECT_EQ(__rt_TotalCycles, 6009u);
}

struct EventCase {
  int kind;
  int32_t expended;
  uint32_t charged;
};

void PrintTo(const EventCase &c, std::ostream *os) {
  *os << (c.kind == 0 ? "line" : c.kind == 1 ? "frame" : "kind " + std::to_string(c.kind)) << " from " << c.expended;
}

class WaitEventTest : public ClockTest, public ::testing::WithParamInterface<EventCase> {};

TEST_P(WaitEventTest, ChargesUpToTheNextBoundary) {
  const EventCase c = GetParam();
  __rt_expendedcycles = c.expended;
  __rt_timervar.store(5);  // a frame boundary, if crossed, need not wait
  rt_WaitEvent(c.kind);
  EXPECT_EQ(__rt_TotalCycles, c.charged);
  EXPECT_EQ(__rt_expendedcycles, static_cast<int32_t>((c.expended + c.charged) % rt::kCyclesPerFrame));
}

INSTANTIATE_TEST_SUITE_P(Boundaries, WaitEventTest,
                         ::testing::Values(EventCase{0, 0, 1368}, EventCase{0, 1368, 1368},
                                           EventCase{0, 1369, 1367}, EventCase{0, 425447, 1},
                                           EventCase{0, 424080, 1368}, EventCase{1, 0, 425448},
                                           EventCase{1, 1, 425447}, EventCase{1, 425000, 448},
                                           EventCase{2, 1000, 0}, EventCase{-1, 1000, 0},
                                           EventCase{99, 0, 0}),
                         rttest::PrintedName());

TEST_F(ClockTest, LateProgramDoesNotWaitAndDropsTicks) {
  for (int ticks : {7, 5}) {
    __rt_timervar.store(ticks);
    __rt_expendedcycles = rt::kCyclesPerFrame - 10;
    const auto start = Clock::now();
    rt_WaitCycles(10);
    EXPECT_LT(msSince(start), 3.0) << ticks << " ticks";
    EXPECT_EQ(__rt_timervar.load(), 0) << ticks << " ticks";
    EXPECT_EQ(__rt_expendedcycles, 0);
  }
}

TEST_F(ClockTest, FourTicksWaitForTheFifthThenSpendFive) {
  __rt_timervar.store(4);
  __rt_expendedcycles = rt::kCyclesPerFrame - 1;
  std::thread timer([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    __rt_timervar.fetch_add(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    __rt_timervar.fetch_add(1);  // arrives while the clock is already gone
  });
  const auto start = Clock::now();
  rt_WaitCycles(1);
  const double waited = msSince(start);
  timer.join();
  EXPECT_GE(waited, 28.0);
  EXPECT_LT(waited, 50.0);
  EXPECT_EQ(__rt_timervar.load(), 1) << "a tick beyond the fifth counts toward the next frame";
}

TEST_F(ClockTest, EarlyProgramFirstSleepsOneTickShortOfTheFrame) {
  // With no ticks counted the clock first sleeps 16 ms without looking;
  // ticks that are already there when it wakes end the wait at once.
  __rt_expendedcycles = rt::kCyclesPerFrame - 1;
  std::thread late([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    __rt_timervar.store(6);
  });
  const auto start = Clock::now();
  rt_WaitCycles(1);
  const double waited = msSince(start);
  late.join();
  EXPECT_GE(waited, 15.0);
  EXPECT_LT(waited, 30.0);
  EXPECT_EQ(__rt_timervar.load(), 1);
}

TEST_F(ClockTest, OneChargeOfThreeFramesWaitsForEachInTurn) {
  ASSERT_EQ(install_int_ex(__rt_timerfunc, BPS_TO_TIMER(rt::kTimerHz)), 0);
  // The timer thread starts late and delivers its first ticks in a burst;
  // two frames bring the clock in step with it.
  rt_WaitCycles(2 * rt::kCyclesPerFrame);
  const auto start = Clock::now();
  rt_WaitCycles(3 * rt::kCyclesPerFrame);
  const double waited = msSince(start);
  remove_int(__rt_timerfunc);
  EXPECT_EQ(__rt_expendedcycles, 0);
  // Three frames of 20 ms; Allegro's timer thread jitters by a tick or two.
  EXPECT_GT(waited, 48.0);
  EXPECT_LT(waited, 80.0);
}

TEST_F(ClockTest, ExactFrameFromAFreshClockCrossesOneBoundary) {
  __rt_timervar.store(12);
  rt_WaitCycles(rt::kCyclesPerFrame);
  EXPECT_EQ(__rt_expendedcycles, 0);
  EXPECT_EQ(__rt_timervar.load(), 0) << "one frame spent, the surplus dropped";
  EXPECT_EQ(__rt_TotalCycles, static_cast<uint32_t>(rt::kCyclesPerFrame));
}

TEST_F(ClockTest, TotalCycleWrapLeavesPacingAlone) {
  __rt_TotalCycles = 4294967295u - 99;
  __rt_AYOffset = (4294967295u - 99) % 6;
  __rt_expendedcycles = rt::kCyclesPerFrame - 100;
  __rt_timervar.store(5);
  rt_WaitCycles(99);
  EXPECT_EQ(__rt_TotalCycles, 4294967295u);
  EXPECT_EQ(__rt_expendedcycles, rt::kCyclesPerFrame - 1);
  rt_WaitCycles(2);
  EXPECT_EQ(__rt_TotalCycles, 1u);
  EXPECT_EQ(__rt_expendedcycles, 1);
  EXPECT_EQ(__rt_timervar.load(), 0) << "exactly one frame boundary was crossed";
  rt_WaitEvent(0);
  EXPECT_EQ(__rt_expendedcycles, rt::kCyclesPerLine);
}

}  // namespace

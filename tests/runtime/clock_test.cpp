// The cycle clock: charges, the hand-off to the sound side in whole ticks,
// frame boundaries with their waits and dropped ticks, and the counter wrap.
#include <gtest/gtest.h>

#include <vector>

#include "runtime/runtime_private.h"
#include "sound/sound_private.h"
#include "tests/support/allegro_fixture.h"
#include "tests/support/case_names.h"
#include "tests/support/rest_double.h"

namespace {

class ClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rttest::resetClock();
    __rt_paced = -1;  // as once the library has installed its timer
    restdouble::simulate();
    __ay_TotalTime = 0;
  }
  void TearDown() override { restdouble::forward(); }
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
    rt_WaitCycles(10);
    EXPECT_TRUE(restdouble::sleeps.empty()) << ticks << " ticks";
    EXPECT_EQ(__rt_timervar.load(), 0) << ticks << " ticks";
    EXPECT_EQ(__rt_expendedcycles, 0);
  }
}

struct PlanCase {
  int ticks;                    // counted when the frame boundary is reached
  std::vector<unsigned> sleeps; // what the clock asks for, in ms
};

void PrintTo(const PlanCase &c, std::ostream *os) { *os << c.ticks << " ticks counted"; }

class SleepPlanTest : public ClockTest, public ::testing::WithParamInterface<PlanCase> {};

// An early program sleeps one long rest, one tick short of the time left,
// then in 1 ms steps until the fifth tick; the timer's next tick is 4 ms
// away when the frame boundary is reached.
TEST_P(SleepPlanTest, SleepsOneTickShortThenInMillisecondSteps) {
  const PlanCase &c = GetParam();
  __rt_timervar.store(c.ticks);
  __rt_expendedcycles = rt::kCyclesPerFrame - 1;
  rt_WaitCycles(1);
  EXPECT_EQ(restdouble::sleeps, c.sleeps);
  EXPECT_EQ(__rt_timervar.load(), 0);
  EXPECT_EQ(__rt_expendedcycles, 0);
}

INSTANTIATE_TEST_SUITE_P(Ticks, SleepPlanTest,
                         ::testing::Values(PlanCase{0, {16, 1, 1, 1, 1}}, PlanCase{1, {12, 1, 1, 1, 1}},
                                           PlanCase{2, {8, 1, 1, 1, 1}}, PlanCase{3, {4, 1, 1, 1, 1}},
                                           PlanCase{4, {1, 1, 1, 1}}),
                         rttest::PrintedName());

TEST_F(ClockTest, TicksBeyondTheFifthCountTowardTheNextFrame) {
  __rt_timervar.store(4);
  __rt_expendedcycles = rt::kCyclesPerFrame - 1;
  // Allegro's timer thread may deliver several ticks at once.
  restdouble::during = [](unsigned) { __rt_timervar.fetch_add(2); };
  rt_WaitCycles(1);
  EXPECT_EQ(restdouble::sleeps, (std::vector<unsigned>{1}));
  EXPECT_EQ(__rt_timervar.load(), 1);
}

TEST_F(ClockTest, TicksThatCameDuringTheLongSleepEndTheWaitAtOnce) {
  __rt_expendedcycles = rt::kCyclesPerFrame - 1;
  restdouble::during = [](unsigned) { __rt_timervar.store(6); };
  rt_WaitCycles(1);
  EXPECT_EQ(restdouble::sleeps, (std::vector<unsigned>{16}));
  EXPECT_EQ(__rt_timervar.load(), 1);
}

TEST_F(ClockTest, OneChargeOfThreeFramesWaitsForEachInTurn) {
  rt_WaitCycles(3 * rt::kCyclesPerFrame);
  const std::vector<unsigned> frame{16, 1, 1, 1, 1};
  std::vector<unsigned> three;
  for (int k = 0; k < 3; ++k) three.insert(three.end(), frame.begin(), frame.end());
  EXPECT_EQ(restdouble::sleeps, three);
  EXPECT_EQ(__rt_expendedcycles, 0);
  EXPECT_EQ(__rt_timervar.load(), 0);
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

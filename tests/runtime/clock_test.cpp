// The cycle clock: charges, the hand-off to the sound side in whole ticks,
// frame boundaries with their waits and dropped ticks, the counter wrap,
// and batched charges, which go in one only where that changes nothing
// that a frame boundary or the sound side's looks at its stream would see.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/runtime_private.h"
#include "sound/output_private.h"
#include "tests/support/allegro_fixture.h"
#include "tests/support/case_names.h"
#include "tests/support/rest_double.h"
#include "tests/support/stream_double.h"

namespace {

class ClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rttest::resetClock();
    __rt_paced = -1;  // as once the library has installed its timer
    restdouble::simulate();
    rttest::resetSound();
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
                         ::testing::Values(EventCase{0, 0, 1368}, EventCase{0, 1368, 1368}, EventCase{0, 1369, 1367},
                                           EventCase{0, 425447, 1}, EventCase{0, 424080, 1368}, EventCase{1, 0, 425448},
                                           EventCase{1, 1, 425447}, EventCase{1, 425000, 448}, EventCase{2, 1000, 0},
                                           EventCase{-1, 1000, 0}, EventCase{99, 0, 0}),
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
  int ticks;                     // counted when the frame boundary is reached
  unsigned firstTickUs;          // until the timer's next tick
  unsigned lastTickAgoUs;        // since its last one, where it runs late
  std::vector<unsigned> sleeps;  // what the clock asks for, in microseconds
};

void PrintTo(const PlanCase &c, std::ostream *os) {
  *os << c.ticks << " ticks counted, the next " << c.firstTickUs << " us away";
  if (c.lastTickAgoUs) *os << ", the last " << c.lastTickAgoUs << " us ago";
}

class SleepPlanTest : public ClockTest, public ::testing::WithParamInterface<PlanCase> {};

// An early program sleeps once, to the moment of the frame's fifth tick:
// the ticks still to come after the last one's time. A tick that is not in
// by its moment (the timer's thread ran late) is waited for in steps of
// 250 us.
TEST_P(SleepPlanTest, SleepsOnceToTheFifthTickThenInShortSteps) {
  const PlanCase &c = GetParam();
  restdouble::simulate(c.firstTickUs, c.lastTickAgoUs);
  __rt_timervar.store(c.ticks);
  __rt_expendedcycles = rt::kCyclesPerFrame - 1;
  rt_WaitCycles(1);
  EXPECT_EQ(restdouble::sleeps, c.sleeps);
  EXPECT_EQ(__rt_timervar.load(), 0);
  EXPECT_EQ(__rt_expendedcycles, 0);
}

constexpr unsigned kTick = rt::kTimerTickMicroseconds;

INSTANTIATE_TEST_SUITE_P(
    Ticks, SleepPlanTest,
    ::testing::Values(PlanCase{0, kTick, 0, {5 * kTick}}, PlanCase{1, kTick, 0, {4 * kTick}},
                      PlanCase{3, kTick, 0, {2 * kTick}}, PlanCase{4, kTick, 0, {kTick}},
                      PlanCase{4, 1000, 0, {1000}},  // the last tick was 3 ms ago
                      PlanCase{4, 4499, 1000, {kTick - 1000, 250, 250, 250, 250, 250, 250}},  // 1.5 ms late
                      PlanCase{2, 500, 3 * kTick, {250, 250, 2 * kTick}}),  // the last tick's moment long past
    rttest::PrintedName());

TEST_F(ClockTest, TicksBeyondTheFifthCountTowardTheNextFrame) {
  __rt_timervar.store(4);
  __rt_expendedcycles = rt::kCyclesPerFrame - 1;
  // Allegro's timer thread may deliver several ticks at once.
  restdouble::during = [](unsigned) { __rt_timervar.fetch_add(2); };
  rt_WaitCycles(1);
  EXPECT_EQ(restdouble::sleeps, (std::vector<unsigned>{kTick}));
  EXPECT_EQ(__rt_timervar.load(), 2);
}

// A frame's fifth tick 2 ms late makes that frame late; the next frame's
// wait keeps to the timer's grid, an eighth of the lateness behind it.
TEST_F(ClockTest, ALateTickLeavesTheNextFramesWaitOnTheTimersGrid) {
  restdouble::delayTick(5, 2000);
  rt_WaitCycles(2 * rt::kCyclesPerFrame);
  const std::vector<unsigned> late(8, 250);
  std::vector<unsigned> want{5 * kTick};
  want.insert(want.end(), late.begin(), late.end());
  want.push_back(5 * kTick + 250 - 2000);
  EXPECT_EQ(restdouble::sleeps, want);
}

TEST_F(ClockTest, OneChargeOfThreeFramesWaitsForEachInTurn) {
  rt_WaitCycles(3 * rt::kCyclesPerFrame);
  EXPECT_EQ(restdouble::sleeps, (std::vector<unsigned>{5 * kTick, 5 * kTick, 5 * kTick}));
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

struct BatchCase {
  const char *name;
  int32_t expended;  // where the clock stands in its frame
  int32_t parts, cycles;
  std::vector<int32_t> charged;  // what each call charges of the parts left
};

void PrintTo(const BatchCase &c, std::ostream *os) { *os << c.name; }

class BatchTest : public ClockTest, public ::testing::WithParamInterface<BatchCase> {};

// Each call charges its parts and only them, and the counts end as the
// parts' charges one by one leave them.
TEST_P(BatchTest, ChargesAtOnceOnlyWhatReachesNoFrameBoundary) {
  const BatchCase &c = GetParam();
  __rt_expendedcycles = c.expended;
  __rt_timervar.store(5);  // a frame boundary, if crossed, need not wait
  std::vector<int32_t> charged;
  int32_t left = c.parts;
  while (left > 0 && charged.size() < c.charged.size() + 1) {
    const int32_t n = __rt_WaitCyclesEach(left, c.cycles);
    left -= n;
    charged.push_back(n);
    EXPECT_EQ(__rt_TotalCycles, static_cast<uint32_t>((c.parts - left) * c.cycles)) << "after part " << c.parts - left;
  }
  EXPECT_EQ(charged, c.charged);
  const int64_t all = int64_t{c.parts} * c.cycles;
  EXPECT_EQ(__rt_expendedcycles, static_cast<int32_t>((c.expended + all) % rt::kCyclesPerFrame));
  EXPECT_EQ(__ay_TotalTime, static_cast<uint32_t>(all / 6));
  EXPECT_EQ(__rt_AYOffset, static_cast<uint32_t>(all % 6));
}

constexpr int32_t kFrame = rt::kCyclesPerFrame;

INSTANTIATE_TEST_SUITE_P(
    Batches, BatchTest,
    ::testing::Values(BatchCase{"Quiet", 0, 4, 31, {4}},
                      BatchCase{"EndingJustShortOfTheBoundary", kFrame - 125, 4, 31, {4}},
                      BatchCase{"EndingOnTheBoundary", kFrame - 124, 4, 31, {1, 1, 1, 1}},
                      BatchCase{"QuietAgainOnceTheBoundaryIsPassed", kFrame - 40, 6, 31, {1, 1, 4}},
                      BatchCase{"OnePart", kFrame - 10, 1, 31, {1}}, BatchCase{"PartsOfNoCycles", 7, 5, 0, {5}}),
    rttest::PrintedName());

// With the sound live: its stream is looked at once a quarter of a buffer
// of emulated time has passed since the last look.
class SoundClockTest : public ClockTest {
 protected:
  void SetUp() override {
    ClockTest::SetUp();
    streamdouble::reset();
  }
  static void startWithStream() {
    __ay_Init();
    ASSERT_EQ(__ay_AudioEnabled, -1);
  }
};

// A charge is quiet (can be made at once or in parts alike) while it
// reaches neither the next look at the stream nor a frame boundary.
TEST_F(SoundClockTest, AChargeIsQuietUntilItWouldReachALookOrAFrameBoundary) {
  startWithStream();  // the next look is due 10291 ticks from now
  EXPECT_TRUE(__rt_ChargeIsQuiet(10290 * 6 + 5));
  EXPECT_FALSE(__rt_ChargeIsQuiet(10291 * 6));
  rt_WaitCycles(5);  // five cycles held back, no tick yet
  EXPECT_TRUE(__rt_ChargeIsQuiet(10290 * 6));
  EXPECT_FALSE(__rt_ChargeIsQuiet(10290 * 6 + 1));
  __ay_FrameUpdate(0);  // looked: the next look is a quarter buffer away again
  __rt_expendedcycles = rt::kCyclesPerFrame - 100;
  EXPECT_TRUE(__rt_ChargeIsQuiet(99));
  EXPECT_FALSE(__rt_ChargeIsQuiet(100)) << "reaches the frame boundary";
}

TEST_F(SoundClockTest, SilentChargesAreQuietUpToTheFrameBoundary) {
  streamdouble::installResult = -1;
  __ay_Init();
  EXPECT_TRUE(__rt_ChargeIsQuiet(rt::kCyclesPerFrame - 1));
  EXPECT_FALSE(__rt_ChargeIsQuiet(rt::kCyclesPerFrame));
}

// The stream's look falls after the same part, batched or not: 12 parts of
// 7000 cycles reach the look (10291 ticks away) with the ninth, so the
// batch goes part by part up to it, and the three parts after it at once.
TEST_F(SoundClockTest, ABatchThatReachesALookGoesPartByPartUpToIt) {
  constexpr int32_t kParts = 12, kCycles = 7000;
  // The buffer requests made up to the end of each part.
  auto requestsByPart = [](bool batched, std::vector<int32_t> &charged) {
    rttest::resetClock();
    rttest::resetSound();
    streamdouble::reset();
    startWithStream();
    std::vector<size_t> requests;
    for (int32_t left = kParts; left > 0;) {
      const int32_t n = batched ? __rt_WaitCyclesEach(left, kCycles) : (rt_WaitCycles(kCycles), 1);
      left -= n;
      charged.push_back(n);
      requests.insert(requests.end(), static_cast<size_t>(n), streamdouble::bufferRequests());
    }
    return requests;
  };
  std::vector<int32_t> oneByOne, batched;
  const std::vector<size_t> plain = requestsByPart(false, oneByOne);
  ASSERT_EQ(plain.size(), static_cast<size_t>(kParts));
  EXPECT_EQ(plain[7], 0u);
  EXPECT_EQ(plain[8], 1u) << "the ninth part reaches the look";
  EXPECT_EQ(requestsByPart(true, batched), plain);
  EXPECT_EQ(batched, (std::vector<int32_t>{1, 1, 1, 1, 1, 1, 1, 1, 1, 3}));
}

// With the stream live, the wait also wakes when its voice reaches the
// end of the half it plays, where the next buffer is due, and serves it:
// 256 samples (5804 us) left of a half of 512 at the frame boundary, then
// a whole half (11609 us), then the frame's fifth tick.
TEST_F(SoundClockTest, TheWaitWakesWhenTheStreamsNextBufferIsDue) {
  startWithStream();
  ASSERT_EQ(streamdouble::live()->len, 512);
  streamdouble::voicePosition = 256;
  // Where the voice plays after each sleep: into the second half, the
  // first again, and on.
  const std::vector<int> positions{512, 0, 256};
  size_t woken = 0;
  // cppcheck-suppress danglingLifetime ; the double forgets its hook when the test ends
  restdouble::during = [&](unsigned) {
    streamdouble::voicePosition = positions.at(woken++);
    streamdouble::buffersDue = 1;
  };
  __rt_expendedcycles = rt::kCyclesPerFrame - 6;
  const uint64_t before = streamdouble::samplesPlayed;
  rt_WaitCycles(6);
  EXPECT_EQ(restdouble::sleeps, (std::vector<unsigned>{5804, 11609, 5 * kTick - 5804 - 11609}));
  EXPECT_EQ(streamdouble::samplesPlayed - before, 2u * 512) << "a buffer served at each wake for it";
  EXPECT_EQ(__rt_timervar.load(), 0);
}

}  // namespace

// The timed write queue: delays in whole samples with the carried
// remainder, the ring's wrap, the wrap of the tick count, the adjustment of
// the synthesis position for an empty queue, a full ring and long gaps.
#include <gtest/gtest.h>

#include "tests/sound/chip_fixture.h"

namespace {

using chiptest::pending;

class QueueTest : public chiptest::ChipTest {
 protected:
  __ay_AudioEvent &at(uint32_t i) { return __ay_AudioBuffer[i & ay::kRingMask]; }
};

TEST_F(QueueTest, FirstEventCountsFromTickZero) {
  __ay_WriteAudioEvent(0, 1, 1000);
  EXPECT_EQ(at(0).delay, 12u);
  EXPECT_EQ(at(0).remainder, 5184u) << "147000 = 12 x 11818 + 5184";
  EXPECT_EQ(at(0).time, 1000u);
  EXPECT_EQ(__ay_AudioWritePtr, 1u);
  EXPECT_EQ(__ay_AudioReadPtr, 0u);
}

TEST_F(QueueTest, RemainderIsCarriedSoDelaysAddUpToTheTicks) {
  for (uint32_t t = 100; t <= 500; t += 100) __ay_WriteAudioEvent(0, 0, t);
  const uint32_t delays[] = {1, 1, 1, 1, 2};
  const uint32_t remainders[] = {2882, 5764, 8646, 11528, 2592};
  uint32_t total = 0;
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(at(i).delay, delays[i]) << "event " << i;
    EXPECT_EQ(at(i).remainder, remainders[i]) << "event " << i;
    total += at(i).delay;
  }
  EXPECT_EQ(total, 6u) << "500 ticks hold 6 whole samples";
}

TEST_F(QueueTest, EventsOfTheSameTickGetDelayZero) {
  __ay_WriteAudioEvent(ay::kTimeMarkerEvent, 0, 7000);
  __ay_WriteAudioEvent(8, 15, 7000);
  EXPECT_EQ(at(1).delay, 0u);
  EXPECT_EQ(at(1).remainder, at(0).remainder);
}

TEST_F(QueueTest, IndexAfter65535IsZeroAndCountsFromIt) {
  __ay_AudioWritePtr = __ay_AudioReadPtr = 65534;
  at(65533).time = 50000;
  at(65533).remainder = 0;
  __ay_WriteAudioEvent(0, 1, 50100);
  __ay_WriteAudioEvent(0, 2, 50200);
  EXPECT_EQ(__ay_AudioWritePtr, 0u);
  __ay_WriteAudioEvent(0, 3, 50300);
  EXPECT_EQ(__ay_AudioWritePtr, 1u);
  EXPECT_EQ(at(65535).delay, 1u);
  EXPECT_EQ(at(0).delay, 1u) << "counted from record 65535";
  EXPECT_EQ(at(0).remainder, 8646u);
  EXPECT_EQ(pending(), 3u);
}

TEST_F(QueueTest, TickCountWrapGivesThePlainDifference) {
  at(65535).time = 4294967280u;  // 2^32 - 16
  __ay_WriteAudioEvent(0, 0, 16);
  EXPECT_EQ(at(0).delay, 32u * 147 / 11818);
  EXPECT_EQ(at(0).remainder, 32u * 147 % 11818);
}

TEST_F(QueueTest, GapOfABillionTicksIsExact) {
  __ay_WriteAudioEvent(0, 0, 0);
  __ay_WriteAudioEvent(0, 0, 1000000000);
  EXPECT_EQ(at(1).delay, 12438652u) << "147e9 / 11818";
  EXPECT_EQ(at(1).remainder, 10664u);
  // The widest gap: the whole 32-bit range.
  __ay_WriteAudioEvent(0, 0, 999999999);
  EXPECT_EQ(at(2).delay, static_cast<uint32_t>((4294967295ull * 147 + 10664) / 11818));
}

TEST_F(QueueTest, LateEventOnAnEmptyQueueFallsDueAtTheNextSample) {
  // Sounding when enacted: channel A at volume 15, tone and noise off.
  chiptest::enact(7, 0x3F);
  __ay_AudioProcessTime = 500;
  __ay_WriteAudioEvent(8, 15, 120 * 11818 / 147 + 1);  // delay 120
  ASSERT_EQ(at(1).delay, 120u);
  EXPECT_EQ(__ay_AudioProcessTime, 120u);
  const std::vector<uint16_t> first = chiptest::synthesise(1);
  EXPECT_EQ(first[0], 16383) << "enacted before the very next sample";
  EXPECT_EQ(pending(), 0u);
  EXPECT_EQ(__ay_AudioProcessTime, 1u) << "0 at the enactment, then one sample";
}

TEST_F(QueueTest, EarlyEventOnAnEmptyQueueWaitsForTheDifference) {
  chiptest::enact(7, 0x3F);
  __ay_AudioProcessTime = 500;
  __ay_WriteAudioEvent(8, 15, 700 * 11818 / 147 + 1);  // delay 700
  ASSERT_EQ(at(1).delay, 700u);
  EXPECT_EQ(__ay_AudioProcessTime, 500u);
  const std::vector<uint16_t> samples = chiptest::synthesise(201);
  EXPECT_EQ(samples[199], 0);
  EXPECT_EQ(samples[200], 16383) << "200 samples later";
}

TEST_F(QueueTest, AppendToAQueueWithEventsPendingLeavesThePositionAlone) {
  __ay_WriteAudioEvent(0, 0, 100000);
  __ay_AudioProcessTime = 300;
  __ay_WriteAudioEvent(0, 0, 100000);
  ASSERT_EQ(at(1).delay, 0u);
  EXPECT_EQ(__ay_AudioProcessTime, 300u);
}

TEST_F(QueueTest, FullRingEnactsTheOldestAndLosesNothing) {
  // 65535 pending events, one a sample apart in effect; channel A's period
  // low byte tells which was enacted last.
  uint32_t t = 0;
  for (uint32_t i = 0; i < 65535; ++i) __ay_WriteAudioEvent(0, static_cast<uint8_t>(i), t += 100);
  ASSERT_EQ(pending(), 65535u);
  EXPECT_EQ(__ay_Channels[0].period, 0u) << "nothing enacted yet";
  const uint32_t firstDelay = at(0).delay, secondDelay = at(1).delay;

  __ay_WriteAudioEvent(0, 0xAB, t += 100);  // the 65536th
  EXPECT_EQ(pending(), 65535u) << "not read as empty";
  EXPECT_EQ(__ay_AudioReadPtr, 1u);
  EXPECT_EQ(__ay_AudioWritePtr, 0u);
  EXPECT_EQ(__ay_Channels[0].period, 0u) << "event 0 carried value 0";
  EXPECT_EQ(at(1).delay, firstDelay + secondDelay) << "event 1 keeps its due point";
  EXPECT_EQ(__ay_AudioProcessTime, 0u);

  for (uint32_t i = 1; i <= 10; ++i) {
    __ay_WriteAudioEvent(0, 0xCD, t += 100);
    EXPECT_EQ(__ay_Channels[0].period, i) << "events are enacted in order";
  }
  EXPECT_EQ(pending(), 65535u);
  // Synthesis then plays the rest in order: the last event written is the
  // last enacted.
  std::vector<uint16_t> samples(4096);
  while (pending() > 0) __ay_AudioUpdateFunction(samples.data(), 4096);
  EXPECT_EQ(__ay_Channels[0].period, 0xCDu);
}

TEST_F(QueueTest, FullRingKeepsLaterDueSamplesWhileTheOldestIsAhead) {
  // The synthesis has played 3 of the head's 10 samples when the ring fills:
  // the 7 not played move to the next event.
  __ay_WriteAudioEvent(0, 1, 10 * 11818 / 147 + 1);
  ASSERT_EQ(at(0).delay, 10u);
  std::vector<uint16_t> samples(3);
  __ay_AudioUpdateFunction(samples.data(), 3);
  ASSERT_EQ(__ay_AudioProcessTime, 3u);
  uint32_t t = at(0).time;
  for (uint32_t i = 1; i < 65535; ++i) __ay_WriteAudioEvent(0, 2, t += 1000);
  const uint32_t secondDelay = at(1).delay;
  __ay_WriteAudioEvent(0, 3, t += 1000);
  EXPECT_EQ(__ay_Channels[0].period, 1u);
  EXPECT_EQ(at(1).delay, secondDelay + 7);
  EXPECT_EQ(__ay_AudioProcessTime, 0u);
}

}  // namespace

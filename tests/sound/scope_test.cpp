// The scope tap: it costs nothing until the first read, then each channel's
// samples are exactly the outputs that the synthesis added up (their sum is
// the mixed sample, for tones, noise and the envelope, across events and
// the ring's wrap), read oldest first; and the misuses.
#include <gtest/gtest.h>

#include <vector>

#include "tests/sound/chip_fixture.h"

namespace {

using chiptest::enact;
using chiptest::synthesise;

class ScopeTest : public chiptest::ChipTest {
 protected:
  static std::vector<uint16_t> scope(int channel, int count) {
    std::vector<uint16_t> out(count, 0xBEEF);
    EXPECT_EQ(rtSim_ReadScope(channel, out.data(), count), count);
    return out;
  }

  // Music that uses everything: A a tone, B noise and tone, C a tone on the
  // looping envelope, with writes that fall inside the blocks.
  static void music() {
    enact(0, 100);
    enact(2, 37);
    enact(4, 251);
    enact(6, 5);
    enact(7, 0x28);  // tones on all, noise on B
    enact(8, 15);
    enact(9, 11);
    enact(10, 0x10);
    enact(11, 30);
    enact(13, 10);
    __ay_WriteAudioEvent(8, 6, 30000);
    __ay_WriteAudioEvent(2, 200, 90000);
    __ay_WriteAudioEvent(9, 0x10, 150000);
  }
};

TEST_F(ScopeTest, NobodyReadingKeepsNothing) {
  music();
  synthesise(3000);
  EXPECT_EQ(__ay_ScopePos, 0u) << "no scope writes while the tap is off";
  for (int c = 0; c < 3; ++c)
    for (uint16_t s : scope(c, 4096)) ASSERT_EQ(s, 0) << "what played before the first read reads as silence";
  EXPECT_NE(__ay_ScopeTapOn, 0) << "the read turned the tap on";
}

TEST_F(ScopeTest, ChannelsAddUpToTheMixSampleForSample) {
  rtSim_ReadScope(0, nullptr, 0);  // turns the tap on
  music();
  std::vector<uint16_t> mixed;
  // Blocks of odd sizes: runs end inside chunks and inside groups of four.
  for (int n : {1, 3, 64, 65, 127, 512, 1000, 2000, 333, 7}) {
    const std::vector<uint16_t> block = synthesise(n);
    mixed.insert(mixed.end(), block.begin(), block.end());
  }
  ASSERT_GT(mixed.size(), 4096u) << "the ring has wrapped";
  const std::vector<uint16_t> a = scope(0, 4096), b = scope(1, 4096), c = scope(2, 4096);
  const size_t first = mixed.size() - 4096;
  const size_t bToEnvelope = ay::ticksToSamples(uint32_t{150000}) - first;
  int aLevels = 0, bLevels = 0, cSteps = 0;
  bool bOnEnvelope = false;
  for (size_t i = 0; i < 4096; ++i) {
    ASSERT_EQ(a[i] + b[i] + c[i], mixed[first + i]) << "sample " << first + i;
    ASSERT_TRUE(a[i] == 0 || a[i] == __ay_Levels[15] || a[i] == __ay_Levels[6]) << a[i];
    aLevels |= a[i] == __ay_Levels[15] ? 1 : a[i] == __ay_Levels[6] ? 2 : 0;
    if (i < bToEnvelope) {
      ASSERT_TRUE(b[i] == 0 || b[i] == __ay_Levels[11]) << "B is gated by its tone and noise: " << b[i];
      bLevels |= b[i] == 0 ? 1 : 2;
    } else {
      bOnEnvelope |= b[i] != 0 && b[i] != __ay_Levels[11];
    }
    cSteps += i > 0 && c[i] != 0 && c[i - 1] != 0 && c[i] != c[i - 1];
  }
  EXPECT_EQ(aLevels, 3) << "A at volume 15, then 6";
  EXPECT_EQ(bLevels, 3) << "B both off and on before it takes the envelope";
  EXPECT_TRUE(bOnEnvelope) << "then B follows the envelope";
  EXPECT_GT(cSteps, 10) << "C follows the envelope";
}

TEST_F(ScopeTest, ReadsTheLatestOldestFirst) {
  rtSim_ReadScope(0, nullptr, 0);
  enact(7, 0x3F);  // constants: a volume write shows as a step
  enact(8, 15);
  synthesise(5000);
  enact(8, 7);
  synthesise(10);
  const std::vector<uint16_t> last = scope(0, 25);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(last[i], 16383) << i;
  for (int i = 15; i < 25; ++i) EXPECT_EQ(last[i], 2243) << i;
}

TEST_F(ScopeTest, MisusesReadNothing) {
  std::vector<uint16_t> out(5000, 0xBEEF);
  EXPECT_EQ(rtSim_ReadScope(3, out.data(), 10), 0);
  EXPECT_EQ(rtSim_ReadScope(-1, out.data(), 10), 0);
  EXPECT_EQ(rtSim_ReadScope(0, out.data(), 0), 0);
  EXPECT_EQ(rtSim_ReadScope(0, out.data(), -3), 0);
  EXPECT_EQ(rtSim_ReadScope(0, nullptr, 10), 0);
  EXPECT_EQ(out[0], 0xBEEF);
  EXPECT_EQ(rtSim_ReadScope(2, out.data(), 5000), 4096) << "no more than the ring holds";
  EXPECT_EQ(out[4096], 0xBEEF);
}

}  // namespace

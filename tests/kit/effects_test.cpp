// The kit's effects over music: each step written to the effect's channel
// after the music's frame, the music kept off that channel (and off the
// noise period for an effect with noise) while it plays, the channel set
// back as the music has it when it ends, and the charges of a step.
#include <gtest/gtest.h>

#include <rtsim/rtsim_kit.h>

#include "psg/psg_private.h"
#include "runtime/runtime_private.h"
#include "tests/psg/player_fixture.h"

namespace {

using playertest::psg;
using playertest::Writes;

// Music that writes all three channels, the noise period and the mixer
// every frame: A, B and C at tone periods 0x111, 0x222, 0x333, volumes 9,
// 10, 11, noise period 5, tones on and noise off.
const playertest::Bytes kMusic = psg({0x00, 0x11, 0x01, 0x01, 0x02, 0x22, 0x03, 0x02, 0x04, 0x33, 0x05, 0x03,
                                      0x06, 0x05, 0x07, 0x38, 0x08, 0x09, 0x09, 0x0A, 0x0A, 0x0B, 0xFF});

class EffectsTest : public playertest::PlayerTest {
 protected:
  void SetUp() override {
    unsetenv("DISPLAY");
    ASSERT_EQ(rtSim_InitOffline(), -1);
    playertest::PlayerTest::SetUp();
    rtk_SetEffectChannel(2);
  }
  void TearDown() override {
    rtk_StopEffect();
    rt_Exit();
    playertest::PlayerTest::TearDown();
  }
  static int reg(int r) { return __ay_Registers[r]; }
  static uint16_t tone(int channel) { return static_cast<uint16_t>(reg(2 * channel) | reg(2 * channel + 1) << 8); }
};

TEST_F(EffectsTest, TheBlipPlaysOnChannelCOverTheMusicAndGivesItBack) {
  open(kMusic, 1);
  ASSERT_EQ(rtk_UpdateSound(), -1) << "the music's result";
  writes();
  rtk_PlayEffect(&rtk_Blip);
  EXPECT_EQ(rtk_EffectPlaying(), -1);
  EXPECT_EQ(psg_TakeChannels(0), PSG_CHANNEL_C) << "a tone alone: the channel, not the noise";
  for (int i = 0; i < rtk_Blip.count; ++i) {
    ASSERT_EQ(rtk_UpdateSound(), -1);
    const rtk_Step &step = rtk_Blip.steps[i];
    // The music's frame first, without C, then the step: the last writes.
    const Writes frame = writes();
    ASSERT_GE(frame.size(), 4u);
    const Writes last(frame.end() - 4, frame.end());
    EXPECT_EQ(last, (Writes{{4, step.tone & 0xFF}, {5, step.tone >> 8}, {7, (0x38 & ~0x04) | 0x20}, {10, step.volume}}))
        << "step " << i;
    for (auto it = frame.begin(); it != frame.end() - 4; ++it)
      EXPECT_TRUE(it->first != 4 && it->first != 5 && it->first != 10) << "the music wrote C's register " << it->first;
    EXPECT_EQ(tone(0), 0x111) << "A is the music's";
    EXPECT_EQ(rtk_EffectPlaying(), -1);
  }
  ASSERT_EQ(rtk_UpdateSound(), -1);
  EXPECT_EQ(rtk_EffectPlaying(), 0) << "the update after the last step ends it";
  EXPECT_EQ(psg_TakeChannels(0), 0);
  EXPECT_EQ(tone(2), 0x333);
  EXPECT_EQ(reg(AY_VOLUME_C), 11);
  EXPECT_EQ(reg(AY_MIXER), 0x38) << "C's tone on, its noise off, as the music has them";
}

TEST_F(EffectsTest, AnEffectWithNoiseTakesTheNoisePeriodToo) {
  open(kMusic, 1);
  rtk_PlayEffect(&rtk_Explosion);
  EXPECT_EQ(psg_TakeChannels(0), PSG_CHANNEL_C | PSG_NOISE);
  ASSERT_EQ(rtk_UpdateSound(), -1);
  EXPECT_EQ(reg(AY_NOISE_PERIOD), rtk_Explosion.steps[0].noise);
  EXPECT_EQ(reg(AY_MIXER), (0x38 & ~0x20) | 0x04) << "C: tone off, noise on";
  for (int i = 1; i < rtk_Explosion.count; ++i) ASSERT_EQ(rtk_UpdateSound(), -1);
  EXPECT_EQ(reg(AY_NOISE_PERIOD), rtk_Explosion.steps[rtk_Explosion.count - 1].noise)
      << "the music's noise period did not reach the chip meanwhile";
  rtk_UpdateSound();
  EXPECT_EQ(rtk_EffectPlaying(), 0);
  EXPECT_EQ(reg(AY_NOISE_PERIOD), 5) << "the music's again";
}

TEST_F(EffectsTest, AnotherEffectCutsTheFirstShortAndTakesOnlyWhatItNeeds) {
  open(kMusic, 1);
  rtk_PlayEffect(&rtk_Explosion);
  rtk_UpdateSound();
  rtk_UpdateSound();
  rtk_PlayEffect(&rtk_Jump);
  EXPECT_EQ(psg_TakeChannels(0), PSG_CHANNEL_C) << "the noise period back to the music";
  EXPECT_EQ(reg(AY_NOISE_PERIOD), 5);
  rtk_UpdateSound();
  EXPECT_EQ(tone(2), rtk_Jump.steps[0].tone) << "from its first step";
  rtk_PlayEffect(nullptr);
  EXPECT_EQ(rtk_EffectPlaying(), 0) << "a null effect stops it";
  EXPECT_EQ(psg_TakeChannels(0), 0);
  const rtk_Effect none = {rtk_Blip.steps, 0};
  rtk_PlayEffect(&rtk_Blip);
  rtk_PlayEffect(&none);
  EXPECT_EQ(rtk_EffectPlaying(), 0) << "so does one of no steps";
}

TEST_F(EffectsTest, AChannelTheProgramTookItselfStaysTheProgramsAfterAnEffect) {
  open(kMusic, 1);
  psg_TakeChannels(PSG_CHANNEL_C);
  rtk_PlayEffect(&rtk_Blip);
  for (int i = 0; i <= rtk_Blip.count; ++i) rtk_UpdateSound();
  EXPECT_EQ(rtk_EffectPlaying(), 0);
  EXPECT_EQ(psg_TakeChannels(0), PSG_CHANNEL_C);
  psg_GiveChannels(PSG_ALL);
}

TEST_F(EffectsTest, EffectsPlayOnTheChannelChosen) {
  open(kMusic, 1);
  rtk_SetEffectChannel(0);
  rtk_SetEffectChannel(3);  // no channel: nothing changes
  rtk_PlayEffect(&rtk_Jump);
  EXPECT_EQ(psg_TakeChannels(0), PSG_CHANNEL_A);
  rtk_UpdateSound();
  EXPECT_EQ(tone(0), rtk_Jump.steps[0].tone);
  EXPECT_EQ(tone(2), 0x333) << "C is the music's";
  rtk_SetEffectChannel(1);
  EXPECT_EQ(rtk_EffectPlaying(), 0) << "a change of channel ends the effect";
  EXPECT_EQ(tone(0), 0x111) << "and A is the music's again";
}

TEST_F(EffectsTest, WithoutMusicAnEffectEndsInSilence) {
  rtk_PlayEffect(&rtk_Blip);
  for (int i = 0; i < rtk_Blip.count; ++i) EXPECT_EQ(rtk_UpdateSound(), 0) << "no music";
  EXPECT_EQ(reg(AY_VOLUME_C), rtk_Blip.steps[rtk_Blip.count - 1].volume);
  rtk_UpdateSound();
  EXPECT_EQ(reg(AY_VOLUME_C), 0);
  EXPECT_EQ(reg(AY_MIXER) & 0x24, 0x24) << "C's tone and noise off";
}

// A step writes the mixer (read back first: 18) and the volume (12), and
// its tone (24) or its noise period (12); the clock stands on a multiple of
// 6 after the music's frame, so nothing more.
TEST_F(EffectsTest, NothingPlaysAfterTheLibrarysExit) {
  open(kMusic, 1);
  rtk_PlayEffect(&rtk_Explosion);
  rtk_UpdateSound();
  ASSERT_EQ(rtk_EffectPlaying(), -1);
  rt_Exit();
  EXPECT_EQ(rtk_EffectPlaying(), 0);
}

TEST_F(EffectsTest, AStepChargesItsWrites) {
  open(psg({0xFF}), 1);
  for (const auto &[effect, step] : {std::pair{&rtk_Blip, 18u + 12 + 24}, std::pair{&rtk_Explosion, 18u + 12 + 12}}) {
    rtk_PlayEffect(effect);
    rtk_UpdateSound();  // aligns the clock
    const uint32_t before = __rt_TotalCycles;
    rtk_UpdateSound();
    EXPECT_EQ(__rt_TotalCycles - before, step);
  }
}

TEST_F(EffectsTest, TheBuiltInEffectsAreWhatTheirCommentsSay) {
  EXPECT_EQ(rtk_Blip.count, 4);
  EXPECT_EQ(rtk_Jump.count, 12);
  EXPECT_EQ(rtk_Explosion.count, 30);
  for (int i = 1; i < rtk_Jump.count; ++i) EXPECT_LT(rtk_Jump.steps[i].tone, rtk_Jump.steps[i - 1].tone) << "it rises";
  for (int i = 0; i < rtk_Explosion.count; ++i) {
    EXPECT_EQ(rtk_Explosion.steps[i].tone, 0) << "noise alone";
    EXPECT_GT(rtk_Explosion.steps[i].noise, 0);
    if (i) {
      EXPECT_LE(rtk_Explosion.steps[i].volume, rtk_Explosion.steps[i - 1].volume) << "dying away";
    }
  }
  for (int i = 0; i < rtk_Blip.count; ++i) EXPECT_GT(110793.7 / rtk_Blip.steps[i].tone, 1500.0) << "high";
}

}  // namespace

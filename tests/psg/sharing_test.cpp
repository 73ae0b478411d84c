// The PSG player sharing the chip with the program: channels taken from the
// music get none of its writes and keep the program's mixer bits, and come
// back as the music has them; the pause fades the music's channels out and
// in without a click and keeps its place.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "psg/psg_private.h"
#include "runtime/runtime_private.h"
#include "sound/sound_private.h"
#include "tests/psg/player_fixture.h"
#include "tests/support/case_names.h"

namespace {

using playertest::Bytes;
using playertest::psg;
using playertest::Writes;

class SharingTest : public playertest::PlayerTest {
 protected:
  // The program's own write, as a game writes its effect.
  void programWrites(int reg, int value) {
    ay_Write(AY_SELECT_PORT, reg);
    ay_Write(AY_DATA_PORT, value);
    writes();
  }
};

// One frame of music that sets every register of channels A and C, the
// noise period and the mixer (tones on, noise off), then a second frame.
const Bytes kFrames = psg({0x00, 0x11, 0x01, 0x02, 0x04, 0x33, 0x05, 0x04, 0x06, 0x05, 0x07, 0x38,
                           0x08, 0x0E, 0x0A, 0x0F, 0xFF, 0x04, 0x44, 0x0A, 0x0C, 0x07, 0x30, 0xFF});

TEST_F(SharingTest, ATakenChannelGetsNoneOfTheMusicsWritesAndKeepsItsMixerBits) {
  open(kFrames, 0);
  EXPECT_EQ(psg_TakeChannels(PSG_CHANNEL_C), PSG_CHANNEL_C);
  programWrites(AY_MIXER, 0x04);  // the program's C: tone off, noise on (A and B as they were)
  ASSERT_EQ(psg_Update(), -1);
  // 0x38 for A and B, C's bits (tone 0x04, noise 0x20) as the program set them.
  EXPECT_EQ(writes(), (Writes{{0, 0x11}, {1, 0x02}, {6, 0x05}, {7, 0x1C}, {8, 0x0E}}));
  EXPECT_EQ(__ay_Registers[AY_TONE_C_LOW], 0) << "never written";
  EXPECT_EQ(__ay_Registers[AY_VOLUME_C], 0) << "never written";
}

TEST_F(SharingTest, TheNoisePeriodIsTakenOnItsOwn) {
  open(kFrames, 0);
  EXPECT_EQ(psg_TakeChannels(PSG_NOISE), PSG_NOISE);
  ASSERT_EQ(psg_Update(), -1);
  EXPECT_EQ(writes(), (Writes{{0, 0x11}, {1, 0x02}, {4, 0x33}, {5, 0x04}, {7, 0x38}, {8, 0x0E}, {10, 0x0F}}))
      << "every write but the noise period's; the mixer whole";
}

TEST_F(SharingTest, MasksAddUpAndComeBackPartByPart) {
  EXPECT_EQ(psg_TakeChannels(PSG_CHANNEL_A), PSG_CHANNEL_A);
  EXPECT_EQ(psg_TakeChannels(PSG_CHANNEL_C | PSG_NOISE | 0x70), PSG_CHANNEL_A | PSG_CHANNEL_C | PSG_NOISE)
      << "bits beyond the channels and noise are no part of a mask";
  EXPECT_EQ(psg_TakeChannels(0), PSG_CHANNEL_A | PSG_CHANNEL_C | PSG_NOISE);
  EXPECT_EQ(psg_GiveChannels(PSG_CHANNEL_A | PSG_CHANNEL_B), PSG_CHANNEL_C | PSG_NOISE);
  EXPECT_EQ(psg_GiveChannels(PSG_ALL), 0);
  EXPECT_EQ(writes(), (Writes{{7, 0x09}, {7, 0x2D}}))
      << "no music was open: each channel comes back with its tone and noise off";
}

// With a mask, the mixer is read back before each of the music's mixer
// writes: one ay_Read, 6 cycles, more than without.
TEST_F(SharingTest, AMixerWriteOfTheMusicCostsOneReadMoreWithChannelsTaken) {
  const Bytes oneMixerWrite = psg({0x07, 0x38, 0xFF, 0x07, 0x38, 0xFF});
  open(oneMixerWrite, 0);
  uint32_t before = __rt_TotalCycles;
  ASSERT_EQ(psg_Update(), -1);
  const uint32_t untaken = __rt_TotalCycles - before;
  psg_TakeChannels(PSG_CHANNEL_B);
  before = __rt_TotalCycles;
  ASSERT_EQ(psg_Update(), -1);
  EXPECT_EQ(untaken % 6, 0u);
  EXPECT_EQ(__rt_TotalCycles - before, untaken + 6);
}

TEST_F(SharingTest, TheSilencingKeepsTheTakenChannelsOutputs) {
  open(kFrames, 0);
  psg_TakeChannels(PSG_CHANNEL_C);
  programWrites(AY_MIXER, 0x04);
  psg_CloseFile();
  EXPECT_EQ(writes(), (Writes{{7, 0xDF}})) << "all off but C's tone and noise bits, 0x04 of 0x24";
  EXPECT_EQ(psg_TakeChannels(0), PSG_CHANNEL_C) << "the mask outlives the file";
  EXPECT_EQ(psg_OpenFile(file(kFrames).c_str(), 0), -1);
  EXPECT_EQ(writes(), (Writes{{7, 0xDF}})) << "and the next file's silencing keeps C's bits too";
}

TEST_F(SharingTest, AChannelGivenBackSoundsAsTheMusicHasItByThen) {
  open(kFrames, 0);
  psg_TakeChannels(PSG_CHANNEL_C);
  ASSERT_EQ(psg_Update(), -1);
  ASSERT_EQ(psg_Update(), -1);  // C's tone low and volume again, the mixer 0x30
  programWrites(AY_TONE_C_LOW, 0x99);
  programWrites(AY_VOLUME_C, 0x03);
  programWrites(AY_MIXER, 0x3C);  // the program's C: tone off, noise on
  writes();
  EXPECT_EQ(psg_GiveChannels(PSG_CHANNEL_C), 0);
  // Tone (as the music last wrote it), the mixer (the chip's A and B, the
  // music's C: 0x30 has C's tone on and its noise off), the volume.
  EXPECT_EQ(writes(), (Writes{{4, 0x44}, {5, 0x04}, {7, 0x38}, {10, 0x0C}}));
}

TEST_F(SharingTest, WhatTheMusicHasNotWrittenSinceItsFileOpenedStaysAsItIs) {
  open(kFrames, 0);
  ASSERT_EQ(psg_Update(), -1);
  writes();
  psg_TakeChannels(PSG_CHANNEL_A | PSG_NOISE);
  // A new file forgets the old music's.
  EXPECT_EQ(psg_OpenFile(file(psg({0x08, 0x07, 0xFF})).c_str(), 0), -1);
  EXPECT_EQ(writes(), (Writes{{7, 0xFE}})) << "silenced, A's bits as the chip had them";
  ASSERT_EQ(psg_Update(), -1);
  EXPECT_EQ(writes(), Writes{}) << "its one write is to A, which is taken";
  psg_GiveChannels(PSG_ALL);
  EXPECT_EQ(writes(), (Writes{{7, 0xFF}, {8, 0x07}}))
      << "A's mixer bits off after the open's silencing, its volume the new music's; no tone, no noise";
}

TEST_F(SharingTest, WithNoChannelTakenTheMusicWritesAsBefore) {
  open(kFrames, 0);
  psg_TakeChannels(PSG_CHANNEL_B);
  psg_GiveChannels(PSG_CHANNEL_B);
  writes();
  const uint32_t before = __rt_TotalCycles;
  ASSERT_EQ(psg_Update(), -1);
  EXPECT_EQ(writes(),
            (Writes{{0, 0x11}, {1, 0x02}, {4, 0x33}, {5, 0x04}, {6, 0x05}, {7, 0x38}, {8, 0x0E}, {10, 0x0F}}));
  EXPECT_EQ(__rt_TotalCycles - before, 8u * 12) << "two port writes each, already aligned";
}

// ---- The pause ------------------------------------------------------------

struct VolumeWrite {
  int channel, value;
  uint32_t time;  // sound ticks
};

class PauseTest : public SharingTest {
 protected:
  // The volume writes queued since the last look, with their times; with
  // `only`, any other register written is a fault.
  std::vector<VolumeWrite> volumeWrites(bool only = true) {
    std::vector<VolumeWrite> out;
    for (; seen_ != __ay_AudioWritePtr; seen_ = (seen_ + 1) & ay::kRingMask) {
      const __ay_AudioEvent &e = __ay_AudioBuffer[seen_];
      if (e.reg >= AY_VOLUME_A && e.reg <= AY_VOLUME_C) {
        out.push_back({e.reg - AY_VOLUME_A, e.value, e.time});
      } else if (only && e.reg < ay::kRegisterCount) {
        ADD_FAILURE() << "the fade writes register " << int(e.reg);
      }
    }
    return out;
  }
  void skipWrites() { seen_ = __ay_AudioWritePtr; }
};

// Volumes 15, 9 and 4 on A, B and C: the fade steps them to 0 a level at a
// time, the loudest first, evenly over half a frame, and back.
const Bytes kVolumes = psg({0x08, 0x0F, 0x09, 0x09, 0x0A, 0x04, 0xFF, 0x00, 0x01, 0xFF, 0x00, 0x02, 0xFF});

TEST_F(PauseTest, TheVolumesFadeOutALevelAtATimeOverTenMillisecondsAndBack) {
  open(kVolumes, 0);
  ASSERT_EQ(psg_Update(), -1);
  skipWrites();
  for (const bool out : {true, false}) {
    const uint32_t before = __rt_TotalCycles;
    out ? psg_Pause() : psg_Resume();
    const uint32_t cycles = __rt_TotalCycles - before;
    const std::vector<VolumeWrite> steps = volumeWrites();
    ASSERT_EQ(steps.size(), 15u + 9 + 4);
    int level[AY_CHANNELS] = {15, 9, 4};
    if (!out) level[0] = level[1] = level[2] = 0;
    const int goal[AY_CHANNELS] = {out ? 0 : 15, out ? 0 : 9, out ? 0 : 4};
    for (size_t i = 0; i < steps.size(); ++i) {
      const VolumeWrite &w = steps[i];
      EXPECT_EQ(w.value - level[w.channel], out ? -1 : 1) << "step " << i << ": one level of one channel";
      level[w.channel] = w.value;
      if (i > 0) {
        // The fade's even share of half a frame, and the write's 12 cycles.
        const uint32_t gap = w.time - steps[i - 1].time;
        EXPECT_NEAR(gap, (212724 / 28 + 12) / 6.0, 1.5) << "step " << i << ": evenly spread, in sound ticks";
      }
    }
    EXPECT_EQ(level[0], goal[0]);
    EXPECT_EQ(level[1], goal[1]);
    EXPECT_EQ(level[2], goal[2]);
    const uint32_t reads = out ? 3 * 12 : 0;
    EXPECT_GE(cycles, 212724u - 28 + reads) << "half a frame of waits";
    // Each write after a wait of 7597 cycles aligns by 5 first.
    EXPECT_LE(cycles, 212724u + 28 * (12 + 5) + reads) << "and the writes among them";
  }
}

TEST_F(PauseTest, WhilePausedTheMusicPlaysNothingAndThenGoesOnFromItsPlace) {
  open(kVolumes, 0);
  ASSERT_EQ(psg_Update(), -1);
  psg_Pause();
  psg_Pause();  // already paused: nothing
  skipWrites();
  for (int frame = 0; frame < 5; ++frame) EXPECT_EQ(psg_Update(), -1) << "paused, and still playing";
  EXPECT_TRUE(volumeWrites().empty()) << "and no write at all";
  psg_Resume();
  psg_Resume();  // no longer paused: nothing
  skipWrites();
  ASSERT_EQ(psg_Update(), -1);
  EXPECT_EQ(writes(), (Writes{{0, 0x01}})) << "the music's second frame";
}

TEST_F(PauseTest, ATakenChannelSoundsOnThroughThePause) {
  open(kVolumes, 0);
  ASSERT_EQ(psg_Update(), -1);
  psg_TakeChannels(PSG_CHANNEL_A);
  skipWrites();
  psg_Pause();
  std::vector<VolumeWrite> steps = volumeWrites();
  EXPECT_EQ(steps.size(), 9u + 4);
  for (const VolumeWrite &w : steps) EXPECT_NE(w.channel, 0) << "A is the program's";
  psg_Resume();
  steps = volumeWrites();
  EXPECT_EQ(steps.size(), 9u + 4);
  for (const VolumeWrite &w : steps) EXPECT_NE(w.channel, 0);
}

TEST_F(PauseTest, AChannelGivenBackWhilePausedComesInWithTheOthersAtTheResume) {
  open(kVolumes, 0);
  psg_TakeChannels(PSG_CHANNEL_A);
  ASSERT_EQ(psg_Update(), -1);  // the music's 15 on A goes nowhere
  programWrites(AY_VOLUME_A, 6);
  psg_Pause();
  skipWrites();
  psg_GiveChannels(PSG_CHANNEL_A);
  std::vector<VolumeWrite> steps = volumeWrites(false);  // the mixer too
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(steps[0].channel, 0);
  EXPECT_EQ(steps[0].value, 0) << "silent while paused";
  psg_Resume();
  int level[AY_CHANNELS] = {};
  for (const VolumeWrite &w : volumeWrites()) level[w.channel] = w.value;
  EXPECT_EQ(level[0], 15) << "the music's own volume for A";
  EXPECT_EQ(level[1], 9);
  EXPECT_EQ(level[2], 4);
}

// The envelope's level is not known: its channel is faded to the handover
// volume 11 with the others, handed over, and faded from there.
TEST_F(PauseTest, AChannelThatFollowsTheEnvelopeIsHandedOverOnTheWay) {
  open(psg({0x08, 0x1F, 0x09, 0x0F, 0xFF}), 0);
  ASSERT_EQ(psg_Update(), -1);
  skipWrites();
  psg_Pause();
  const std::vector<VolumeWrite> out = volumeWrites();
  ASSERT_EQ(out.size(), 4u + 1 + 11 + 11);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(out[i].channel, 1) << "B down to 11 first";
  EXPECT_EQ(out[4].channel, 0);
  EXPECT_EQ(out[4].value, 11) << "then A from the envelope to the fixed 11";
  psg_Resume();
  const std::vector<VolumeWrite> in = volumeWrites();
  ASSERT_EQ(in.size(), 11u + 11 + 1 + 4);
  EXPECT_EQ(in[22].channel, 0);
  EXPECT_EQ(in[22].value, 0x1F) << "A back to the envelope at 11";
  EXPECT_EQ(in.back().channel, 1);
  EXPECT_EQ(in.back().value, 15);
}

// The resume is the pause backwards: each step up stands beside the same
// levels of the other channels as its step down, so that with another
// channel's edge at the same moment the resume steps by no more than the
// pause. From 11 to 15 and 14 the furthest first brought A to 15 and then
// stepped B from 13 to 14 beside it: with A's edge, 1.16 full-volume edges.
TEST_F(PauseTest, TheResumeStepsThroughThePausesLevelsBackwards) {
  const uint8_t kCases[][AY_CHANNELS] = {{15, 14, 0x10}, {15, 9, 4}, {15, 15, 15}, {0x1F, 15, 0}, {3, 12, 13}};
  for (const auto &volumes : kCases) {
    SCOPED_TRACE(::testing::Message() << "volumes " << int(volumes[0]) << " " << int(volumes[1]) << " "
                                      << int(volumes[2]));
    open(psg({0x08, volumes[0], 0x09, volumes[1], 0x0A, volumes[2], 0xFF}), 0);
    ASSERT_EQ(psg_Update(), -1);
    // The registers' values after each write of a fade, from where it began.
    auto levelsThrough = [this](std::vector<int> levels) {
      std::vector<std::vector<int>> seen{levels};
      for (const VolumeWrite &w : volumeWrites()) {
        levels[w.channel] = w.value;
        seen.push_back(levels);
      }
      return seen;
    };
    skipWrites();
    psg_Pause();
    std::vector<std::vector<int>> down = levelsThrough({volumes[0], volumes[1], volumes[2]});
    psg_Resume();
    const std::vector<std::vector<int>> up = levelsThrough({0, 0, 0});
    ASSERT_EQ(down.back(), (std::vector<int>{0, 0, 0}));
    std::reverse(down.begin(), down.end());
    EXPECT_EQ(up, down);
  }
}

TEST_F(PauseTest, OpeningOrClosingAFileEndsThePauseWithoutAFade) {
  for (const bool reopen : {true, false}) {
    skipWrites();
    open(kVolumes, 0);
    ASSERT_EQ(psg_Update(), -1);
    psg_Pause();
    skipWrites();
    if (reopen) {
      open(kVolumes, 0);
    } else {
      psg_CloseFile();
      writes();
    }
    EXPECT_TRUE(volumeWrites().empty());
    EXPECT_EQ(__psg_paused, 0);
    psg_Resume();
    EXPECT_TRUE(volumeWrites().empty()) << "no longer paused: the resume does nothing";
    if (reopen) {
      EXPECT_EQ(psg_Update(), -1);
    }
  }
}

TEST_F(PauseTest, SilentMusicPausesAtNoCostButItsReads) {
  open(psg({0xFF}), 1);
  const uint32_t before = __rt_TotalCycles;
  psg_Pause();
  EXPECT_EQ(__rt_TotalCycles - before, 3u * 12) << "three volumes read back, nothing to fade";
  psg_Resume();
  EXPECT_EQ(__rt_TotalCycles - before, 3u * 12);
}

}  // namespace

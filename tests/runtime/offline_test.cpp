// Offline mode: the start-up without a desktop, frames that never wait, and
// the pull of samples against the emulated time: how many are due, that
// pulling in pieces as the time passes gives the very samples of the paced
// synthesis (the golden music's hash), that each write is heard at its
// exact sample, also past the wrap of the 32-bit sound time, and the
// misuses. Each test needs a process of its own (ctest runs them so),
// since start-up happens once per program.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "graphics/graphics_private.h"
#include "runtime/runtime_private.h"
#include "sound/output_private.h"
#include "tests/sound/golden_music.h"

namespace {

constexpr int kSamplesPerFrame = 882;

class OfflineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (system_driver) GTEST_SKIP() << "Allegro already started in this process; run each test on its own";
    // Offline needs no desktop at all.
    unsetenv("DISPLAY");
    ASSERT_EQ(rtSim_InitOffline(), -1);
  }
  void TearDown() override {
    if (__rt_offline) rt_Exit();
  }

  // Pulls every due sample, in pieces of at most `piece`, onto `into`.
  static void pullAll(std::vector<uint16_t> &into, int piece = 4096) {
    std::vector<uint16_t> buffer(piece);
    for (int n; (n = rtSim_RenderSamples(buffer.data(), piece)) > 0;)
      into.insert(into.end(), buffer.begin(), buffer.begin() + n);
  }

  static void write(int reg, int value) {
    ay_Write(0xFFFD, reg);
    ay_Write(0xBFFD, value);
  }
};

TEST_F(OfflineTest, StartsWithoutWindowSoundKeyboardOrStartUpFrames) {
  EXPECT_EQ(gfx_driver, nullptr) << "no display mode";
  EXPECT_EQ(__ay_audiostream, nullptr) << "no audio stream";
  EXPECT_EQ(__ay_AudioEnabled, 0);
  EXPECT_EQ(rtSim_SoundActive(), 0) << "nothing is heard: the program takes the samples";
  EXPECT_EQ(__ay_AudioNumerator, ay::kAudioNumerator) << "the generators run for the program";
  EXPECT_EQ(__rt_TotalCycles, 0u) << "no start-up frames";
  EXPECT_EQ(__rt_freememory, rt::kGraphicsMemoryBytes);
  for (BITMAP *b : __rt_backbuf) {
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->w, 320);
    EXPECT_EQ(b->h, 240);
    EXPECT_EQ(getpixel(b, 160, 120), 0);
  }
  EXPECT_EQ(__rt_bufptr, 0);
  for (int row = 0; row < 11; ++row) EXPECT_EQ(rt_ReadKeyboard(row), 0xFF) << "no key down in row " << row;
  rtSim_SetWindowTitle("no window");
  EXPECT_EQ(rtSim_QuitWanted(), 0);

  // Graphics upload and draw into the back buffers as usual.
  const uint8_t white = 15;
  rt_Graphic *dot = rt_UploadGraphic(0, &white, 1, 1, 1, 0);
  ASSERT_NE(dot, nullptr);
  rt_Blit(dot, 0, 10 << 16, 20 << 16, 1 << 16, 1 << 16, 0, 0);
  EXPECT_NE(getpixel(__rt_backbuf[0], 10, 20), 0);
  rt_Flip();
  EXPECT_EQ(__rt_bufptr, 1);
  rt_FreeGraphic(dot);

  EXPECT_EQ(rtSim_InitOffline(), -1) << "while running offline nothing changes";
  EXPECT_EQ(rt_Init(), 0) << "nor the paced one after it";
}

TEST_F(OfflineTest, FramesPassWithoutWaitingForRealTime) {
  const auto started = std::chrono::steady_clock::now();
  for (int frame = 0; frame < 500; ++frame) {  // 10 s at the paced rate
    rt_Flip();
    ASSERT_EQ(__rt_expendedcycles, 0);
  }
  rt_WaitCycles(3 * rt::kCyclesPerFrame + 100);  // three boundaries in one charge
  EXPECT_EQ(__rt_expendedcycles, 100);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_LT(seconds, 0.5);
  EXPECT_EQ(__rt_TotalCycles, 503u * rt::kCyclesPerFrame + 100);
  EXPECT_EQ(__rt_timervar.load(), 0) << "no timer runs";
}

// The two pulls, exact and band-limited, count the due samples alike.
enum class Pull { kExact, kBandLimited };

int pullInto(Pull pull, int count) {
  static std::vector<uint16_t> exact(100000);
  static std::vector<float> band(100000);
  return pull == Pull::kExact ? rtSim_RenderSamples(exact.data(), count) : rtSim_RenderBandLimited(band.data(), count);
}

class OfflinePullTest : public OfflineTest, public ::testing::WithParamInterface<Pull> {};

TEST_P(OfflinePullTest, TheChargedTimeDecidesHowManySamplesAreDue) {
  struct Step {
    int cycles;    // charged before the pull
    int count;     // asked for
    int expected;  // handed out
  };
  // Cumulative: ticks t give floor(t * 147 / 11818) samples in all.
  const Step steps[] = {
      {0, 100, 0},                                                // nothing charged, nothing due
      {5, 100, 0},                                                // not even a sound tick
      {1 + 80 * 6, 100, 1},                                       // 81 ticks: 1.0075 samples
      {rt::kCyclesPerFrame - 486, 100000, 881},                   // a whole frame: 882 in all
      {rt::kCyclesPerFrame, 100, 100},                            // a pull hands out no more than asked
      {0, 100000, 782},                                           // and the rest on the next
      {48 * rt::kCyclesPerFrame, 100000, 48 * kSamplesPerFrame},  // a second in all
  };
  int total = 0;
  for (const Step &s : steps) {
    rt_WaitCycles(s.cycles);
    const int n = pullInto(GetParam(), s.count);
    EXPECT_EQ(n, s.expected) << "after " << __rt_TotalCycles << " cycles";
    total += n;
  }
  EXPECT_EQ(total, 44100);
  EXPECT_EQ(pullInto(GetParam(), 100000), 0) << "all handed out";
}

TEST_P(OfflinePullTest, MisusesHandOutNothing) {
  rt_WaitEvent(1);
  std::vector<uint16_t> exact(1000, 0xBEEF);
  std::vector<float> band(1000, -1);
  if (GetParam() == Pull::kExact) {
    EXPECT_EQ(rtSim_RenderSamples(nullptr, 1000), 0);
    EXPECT_EQ(rtSim_RenderSamples(exact.data(), 0), 0);
    EXPECT_EQ(rtSim_RenderSamples(exact.data(), -5), 0);
  } else {
    EXPECT_EQ(rtSim_RenderBandLimited(nullptr, 1000), 0);
    EXPECT_EQ(rtSim_RenderBandLimited(band.data(), 0), 0);
    EXPECT_EQ(rtSim_RenderBandLimited(band.data(), -5), 0);
  }
  EXPECT_EQ(exact[0], 0xBEEF);
  EXPECT_EQ(band[0], -1);
  EXPECT_EQ(pullInto(GetParam(), 1000), kSamplesPerFrame) << "the due samples are still there";
}

INSTANTIATE_TEST_SUITE_P(BothPulls, OfflinePullTest, ::testing::Values(Pull::kExact, Pull::kBandLimited),
                         [](const ::testing::TestParamInfo<Pull> &info) {
                           return info.param == Pull::kExact ? "exact" : "bandLimited";
                         });

// The golden music pulled band-limited in pieces of odd sizes at every
// frame while it is written, and pulled whole after all the writes in a
// second run: the same sound, to the bit, and as many samples as the exact
// pulls give.
TEST_F(OfflineTest, BandLimitedPullsInPiecesGiveTheSameSound) {
  const auto pullAllBandLimited = [](std::vector<float> &into, int piece) {
    std::vector<float> buffer(piece);
    for (int n; (n = rtSim_RenderBandLimited(buffer.data(), piece)) > 0;)
      into.insert(into.end(), buffer.begin(), buffer.begin() + n);
  };
  std::vector<float> pieces, whole;
  // What no start-up resets (the noise's position and step, the envelope's
  // mask, period and level), for the second run to start from it too.
  const uint32_t noise[] = {__ay_NoisePos, __ay_NoiseAdd},
                 envelope[] = {__ay_EnvelopeMask, __ay_EnvelopePitch, __ay_EnvelopeVolume};
  int piece = 1;
  golden::writeMusic([&] {
    pullAllBandLimited(pieces, piece);
    piece = piece * 7 % 1000 + 1;
  });
  golden::advanceTo(golden::kFrames * golden::kTicksPerFrame);
  pullAllBandLimited(pieces, 333);
  rt_Exit();
  __ay_NoisePos = noise[0];
  __ay_NoiseAdd = noise[1];
  __ay_EnvelopeMask = envelope[0];
  __ay_EnvelopePitch = envelope[1];
  __ay_EnvelopeVolume = envelope[2];
  ASSERT_EQ(rtSim_InitOffline(), -1);
  golden::writeMusic();
  golden::advanceTo(golden::kFrames * golden::kTicksPerFrame);
  pullAllBandLimited(whole, 1 << 20);
  ASSERT_EQ(pieces.size(), golden::kSamples);
  EXPECT_TRUE(pieces == whole);
}

TEST_F(OfflineTest, PullsAsTheTimePassesGiveThePacedSynthesisExactly) {
  // The golden music, pulled in pieces of odd sizes at every frame while it
  // is written: the same samples as synthesised after all the writes.
  std::vector<uint16_t> samples;
  int piece = 1;
  golden::writeMusic([&] {
    pullAll(samples, piece);
    piece = piece * 7 % 1000 + 1;
  });
  golden::advanceTo(golden::kFrames * golden::kTicksPerFrame);
  pullAll(samples, 333);
  ASSERT_EQ(samples.size(), golden::kSamples);
  EXPECT_EQ(golden::fnv1a(samples), golden::kHash);
}

TEST_F(OfflineTest, EachWriteIsHeardAtTheSampleOfItsCycle) {
  // Channel A with tone and noise off sounds its volume as a constant, so a
  // volume write shows as a step at its sample.
  write(7, 0x3F);
  std::vector<uint16_t> samples;
  const uint32_t ticks[] = {1000, 70908 * 3 + 5, 70908 * 3 + 81, 500000, 1234567};
  int volume = 15;
  for (uint32_t tick : ticks) {
    rt_WaitCycles(static_cast<int>(tick * 6 - __rt_TotalCycles) - 12);  // the select, then the data write
    write(8, volume);
    ASSERT_EQ(__ay_TotalTime, tick);
    pullAll(samples, 97);
    volume = volume == 15 ? 7 : 15;
  }
  rt_WaitEvent(1);
  pullAll(samples);
  volume = 15;
  for (uint32_t tick : ticks) {
    const size_t at = ay::ticksToSamples(tick);
    ASSERT_LT(at, samples.size());
    EXPECT_EQ(samples[at], __ay_Levels[volume]) << "tick " << tick << ": the new volume from sample " << at;
    EXPECT_NE(samples[at - 1], __ay_Levels[volume]) << "tick " << tick << ": the old one up to the sample before";
    volume = volume == 15 ? 7 : 15;
  }
}

TEST_F(OfflineTest, StaysInTimePastTheWrapOfTheSoundTime) {
  // 21 minutes of silence pulled a second at a time: past 2^32 sound ticks,
  // where the 32-bit sound time wraps. A write then still lands at the
  // sample of its cycle, counted from the start.
  write(7, 0x3F);
  std::vector<uint16_t> second(44100);
  uint64_t pulled = 0;
  for (int s = 0; s < 21 * 60; ++s) {
    rt_WaitCycles(50 * rt::kCyclesPerFrame);
    pulled += static_cast<uint64_t>(rtSim_RenderSamples(second.data(), 44100));
  }
  ASSERT_EQ(pulled, 21ull * 60 * 44100);
  ASSERT_LT(uint64_t{__ay_TotalTime}, 21ull * 60 * 3545400) << "the sound time wrapped";
  rt_WaitCycles(1000 * 6 - 12);
  write(8, 15);  // at 21 minutes and 1000 ticks
  rt_WaitEvent(1);
  const int n = rtSim_RenderSamples(second.data(), 44100);
  const int at = static_cast<int>(ay::ticksToSamples(uint32_t{1000}));
  ASSERT_GT(n, at);
  EXPECT_EQ(second[at - 1], 0);
  EXPECT_EQ(second[at], 16383);
}

// The time charged before the offline start-up (the player's open, which
// silences the chip, is the usual one: a program checks its music before
// it starts) does not count: each run starts at 0, and its frames make
// exactly 882 samples each.
TEST(OfflineStart, TheTimeStartsAt0WhateverWasChargedBefore) {
  if (system_driver) GTEST_SKIP() << "Allegro already started in this process; run each test on its own";
  unsetenv("DISPLAY");
  const std::string music = ::testing::TempDir() + "offline-start.psg";
  FILE *f = std::fopen(music.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  const unsigned char file[] = {'P', 'S', 'G', 0x1A, 0x08, 0x0F, 0x07, 0x3E, 0xFF};
  std::fwrite(file, 1, sizeof file, f);
  std::fclose(f);
  struct Before {
    const char *what;
    void (*charge)();
  };
  const Before cases[] = {
      {"psg_OpenFile",
       [] { ASSERT_EQ(psg_OpenFile(::testing::TempDir().append("offline-start.psg").c_str(), 1), -1); }},
      {"5 cycles", [] { rt_WaitCycles(5); }},
      {"half a frame and a line", [] { rt_WaitCycles(rt::kCyclesPerFrame / 2 + rt::kCyclesPerLine); }},
      {"3 frames and 1 cycle", [] { rt_WaitCycles(3 * rt::kCyclesPerFrame + 1); }},
  };
  for (const Before &before : cases) {
    SCOPED_TRACE(before.what);
    before.charge();
    ASSERT_EQ(rtSim_InitOffline(), -1);
    EXPECT_EQ(__rt_TotalCycles, 0u);
    std::vector<uint16_t> samples(4096);
    long total = 0;
    for (int frame = 0; frame < 100; ++frame) {
      psg_Update();
      rt_Flip();
      for (int n; (n = rtSim_RenderSamples(samples.data(), 4096)) > 0;) total += n;
    }
    EXPECT_EQ(total, 88200) << "100 frames";
    psg_CloseFile();
    rt_Exit();
  }
  std::remove(music.c_str());
}

TEST(OutsideOfflineMode, RenderSamplesHandsOutNothing) {
  // Before any start-up, as after the paced one, the pull must not take
  // the stream's events.
  std::vector<uint16_t> buffer(100, 0xBEEF);
  std::vector<float> band(100, -1);
  rt_WaitCycles(rt::kCyclesPerLine);
  EXPECT_EQ(rtSim_RenderSamples(buffer.data(), 100), 0);
  EXPECT_EQ(rtSim_RenderBandLimited(band.data(), 100), 0);
  EXPECT_EQ(buffer[0], 0xBEEF);
  EXPECT_EQ(band[0], -1);
}

}  // namespace

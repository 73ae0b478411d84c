// The PSG player on small files written here: the signature, each command,
// waits, the end of the music with and without looping, and streams cut
// short; and the scan of a file's length against the player. What reaches the chip is read from its register file and
// from the queue of timed writes (the sound output is off, so nothing consumes it).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "psg/psg_private.h"
#include "runtime/runtime_private.h"
#include "sound/sound_private.h"
#include "tests/psg/player_fixture.h"

namespace {

using playertest::Bytes;
using playertest::kSignature;
using playertest::kSilence;
using playertest::PlayerTest;
using playertest::psg;
using playertest::Writes;

struct SignatureCase {
  const char *name;
  Bytes bytes;
  int result;
};

class SignatureTest : public PlayerTest, public ::testing::WithParamInterface<SignatureCase> {};

TEST_P(SignatureTest, OnlyTheFullSignatureOpens) {
  const SignatureCase &c = GetParam();
  EXPECT_EQ(psg_OpenFile(file(c.bytes).c_str(), 1), c.result);
  EXPECT_EQ(writes(), kSilence) << "the chip is silenced first, whatever the file";
  EXPECT_EQ(__psg_file != nullptr, c.result != 0);
  EXPECT_EQ(__psg_loop, 1);
  EXPECT_EQ(__psg_framewait, 0);
}

INSTANTIATE_TEST_SUITE_P(Files, SignatureTest,
                         ::testing::Values(SignatureCase{"Signature", {'P', 'S', 'G', 0x1A}, -1},
                                           SignatureCase{"LongerHeader", {'P', 'S', 'G', 0x1A, 0x10, 0, 0, 0}, -1},
                                           SignatureCase{"WrongFourthByte", {'P', 'S', 'G', 0x1B, 0xFF}, 0},
                                           SignatureCase{"WrongLetter", {'p', 'S', 'G', 0x1A}, 0},
                                           SignatureCase{"ThreeBytes", {'P', 'S', 'G'}, 0},
                                           SignatureCase{"Empty", {}, 0}),
                         [](const ::testing::TestParamInfo<SignatureCase> &info) {
                           return std::string(info.param.name);
                         });

TEST_F(PlayerTest, RegisterWritesOfOneFrameGoOutTogether) {
  open(psg({0x00, 0xFE, 0x17, 0x38, 0x1D, 0xFF, 0xFC, 0x12, 0x08, 0x1F, 0xFF, 0x01, 0x0F}), 0);
  EXPECT_EQ(psg_Update(), -1);
  // 0x17 selects R7, 0x1D R13 (masked to 4 bits), 0xFC R12.
  EXPECT_EQ(writes(), (Writes{{0, 0xFE}, {7, 0x38}, {13, 0x0F}, {12, 0x12}, {8, 0x1F}}));
  EXPECT_EQ(__ay_Registers[13], 0x0F);
  EXPECT_EQ(__ay_Registers[7], 0x38);
  EXPECT_EQ(psg_Update(), 0);
  EXPECT_EQ(writes(), (Writes{{1, 0x0F}, {7, 255}})) << "the end of the file ends the music and silences the chip";
  EXPECT_EQ(__psg_file, nullptr);
}

TEST_F(PlayerTest, WaitOfZeroEndsTheFrameLikeEndOfFrame) {
  open(psg({0x00, 0x01, 0xFE, 0x00, 0x00, 0x02, 0xFF}), 1);
  EXPECT_EQ(psg_Update(), -1);
  EXPECT_EQ(writes(), (Writes{{0, 1}}));
  EXPECT_EQ(psg_Update(), -1);
  EXPECT_EQ(writes(), (Writes{{0, 2}}));
}

TEST_F(PlayerTest, WaitOfThreeLetsThreeFramesPass) {
  open(psg({0x00, 0x01, 0xFE, 0x03, 0x00, 0x02, 0xFF}), 0);
  EXPECT_EQ(psg_Update(), -1);
  EXPECT_EQ(writes(), (Writes{{0, 1}}));
  EXPECT_EQ(__psg_framewait, 3);
  for (int frame = 0; frame < 3; ++frame) {
    EXPECT_EQ(psg_Update(), -1);
    EXPECT_TRUE(writes().empty()) << "waiting frame " << frame;
  }
  EXPECT_EQ(psg_Update(), -1);
  EXPECT_EQ(writes(), (Writes{{0, 2}}));
}

TEST_F(PlayerTest, EndOfMusicWithoutLoopingSilencesAndStops) {
  for (const Bytes &end : {Bytes{0x00, 0x05, 0xFD, 0x00, 0x06, 0xFF}, Bytes{0x00, 0x05}}) {
    open(psg(end), 0);
    EXPECT_EQ(psg_Update(), 0);
    EXPECT_EQ(writes(), (Writes{{0, 5}, {7, 255}}));
    EXPECT_EQ(__psg_file, nullptr);
    EXPECT_EQ(psg_Update(), 0);
    EXPECT_TRUE(writes().empty());
  }
}

TEST_F(PlayerTest, EndOfMusicWhenLoopingRewindsWithinTheCall) {
  for (const Bytes &end :
       {Bytes{0x00, 0x11, 0xFF, 0x01, 0x02, 0xFD, 0x03, 0x04}, Bytes{0x00, 0x11, 0xFF, 0x01, 0x02}}) {
    open(psg(end), 1);
    EXPECT_EQ(psg_Update(), -1);
    EXPECT_EQ(writes(), (Writes{{0, 0x11}}));
    EXPECT_EQ(psg_Update(), -1);
    EXPECT_EQ(writes(), (Writes{{1, 2}, {0, 0x11}})) << "the last frame and the first go out together";
    EXPECT_EQ(psg_Update(), -1);
    EXPECT_EQ(writes(), (Writes{{1, 2}, {0, 0x11}}));
  }
}

TEST_F(PlayerTest, LoopingFileWithNoCommandsPlaysSilentFrames) {
  open(kSignature, 1);
  for (int frame = 0; frame < 5; ++frame) {
    EXPECT_EQ(psg_Update(), -1);
    EXPECT_TRUE(writes().empty());
  }
}

TEST_F(PlayerTest, EndOfMusicRightAfterTheRewindIsARegisterWrite) {
  open(psg({0xFD, 0x05, 0xFF}), 1);
  EXPECT_EQ(psg_Update(), -1);
  EXPECT_EQ(writes(), (Writes{{13, 5}}));
}

TEST_F(PlayerTest, LoopingStreamThatNeverEndsAFrameReturnsAtTheSecondRewind) {
  open(psg({0x00, 0x05, 0x02, 0x07}), 1);
  for (int call = 0; call < 3; ++call) {
    EXPECT_EQ(psg_Update(), -1);
    EXPECT_EQ(writes(), (Writes{{0, 5}, {2, 7}, {0, 5}, {2, 7}})) << "call " << call;
  }
}

TEST_F(PlayerTest, FrameOfMoreThan4096WritesEndsThereAndGoesOnInTheNextCall) {
  Bytes commands;
  for (int k = 0; k < 4096 + 5; ++k)
    commands.insert(commands.end(), {static_cast<uint8_t>((k & 1) * 2), static_cast<uint8_t>(k)});
  commands.insert(commands.end(), {0x04, 0x77, 0xFF, 0x03, 0x01});
  open(psg(commands), 0);
  EXPECT_EQ(psg_Update(), -1);
  const Writes first = writes();
  ASSERT_EQ(first.size(), 4096u);
  EXPECT_EQ(first.back(), std::make_pair(2, 4095 & 0xFF));
  EXPECT_EQ(psg_Update(), -1);
  EXPECT_EQ(writes(), (Writes{{0, 0}, {2, 1}, {0, 2}, {2, 3}, {0, 4}, {4, 0x77}}))
      << "the next call goes on with the command after the last one written, up to the frame's end";
  EXPECT_EQ(psg_Update(), 0);
  EXPECT_EQ(writes(), (Writes{{3, 1}, {7, 255}}));
}

TEST_F(PlayerTest, FileOfZerosPlaysInFramesOf4096Writes) {
  const std::string path = open(kSignature, 1);
  ASSERT_EQ(truncate(path.c_str(), 64 << 20), 0);  // sparse: 32 Mi writes of 0 to R0
  for (int call = 0; call < 3; ++call) {
    const uint32_t cycles = __rt_TotalCycles;
    EXPECT_EQ(psg_Update(), -1);
    EXPECT_EQ(writes(), Writes(4096, {0, 0})) << "call " << call;
    EXPECT_LE(__rt_TotalCycles - cycles, 4096u * 12 + 5) << "a ninth of a frame of chip writes";
  }
}

TEST_F(PlayerTest, CommandCutShortEndsTheMusicUndone) {
  for (const Bytes &cut : {Bytes{0x00, 0x05, 0xFE}, Bytes{0x00, 0x05, 0x03}}) {
    open(psg(cut), 0);
    EXPECT_EQ(psg_Update(), 0);
    EXPECT_EQ(writes(), (Writes{{0, 5}, {7, 255}}));
    EXPECT_EQ(__psg_framewait, 0);
    EXPECT_EQ(__ay_CReg, 7) << "the cut register was not even selected";

    open(psg(cut), 1);
    EXPECT_EQ(psg_Update(), -1);
    EXPECT_EQ(writes(), (Writes{{0, 5}, {0, 5}}));
    EXPECT_EQ(__psg_framewait, 0);
  }
}

// The file is larger than a read buffer, so the cut is met where it lies.
TEST_F(PlayerTest, FileCutWhilePlayingEndsTheMusicAtTheCut) {
  constexpr int kFrames = 10000, kCutFrame = 5000;
  Bytes commands;
  for (int k = 0; k < kFrames; ++k) commands.insert(commands.end(), {0x00, static_cast<uint8_t>(k), 0xFF});
  const std::string path = open(psg(commands), 0);
  for (int k = 0; k < 10; ++k) EXPECT_EQ(psg_Update(), -1);
  // Cut inside frame 5000: its register number stays, its value goes.
  ASSERT_EQ(truncate(path.c_str(), kSignature.size() + 3 * kCutFrame + 1), 0);
  int frames = 10;
  while (psg_Update() == -1) ASSERT_LT(++frames, kFrames);
  EXPECT_EQ(frames, kCutFrame);
  const Writes played = writes();
  ASSERT_GE(played.size(), 2u);
  EXPECT_EQ(played[played.size() - 2], std::make_pair(0, (kCutFrame - 1) & 0xFF));
  EXPECT_EQ(played.back(), kSilence[0]);
  EXPECT_EQ(psg_Update(), 0);
}

TEST_F(PlayerTest, SecondOpenClosesTheFirst) {
  open(psg({0x00, 0x01, 0xFF}), 1);
  open(psg({0x02, 0x09, 0xFF}), 1);
  EXPECT_EQ(psg_Update(), -1);
  EXPECT_EQ(writes(), (Writes{{2, 9}}));

  EXPECT_EQ(psg_OpenFile((::testing::TempDir() + "no-such-file.psg").c_str(), 1), 0);
  EXPECT_EQ(writes(), kSilence);
  EXPECT_EQ(__psg_file, nullptr);
  EXPECT_EQ(psg_Update(), 0);
  EXPECT_TRUE(writes().empty());
}

TEST_F(PlayerTest, CloseSilencesWithOrWithoutAFile) {
  psg_CloseFile();
  EXPECT_EQ(writes(), kSilence);
  open(psg({0x00, 0x01, 0xFF}), 0);
  psg_CloseFile();
  EXPECT_EQ(writes(), kSilence);
  EXPECT_EQ(__psg_file, nullptr);
  EXPECT_EQ(psg_Update(), 0);
}

// n register writes to R0, then `end`.
Bytes writesThenEnd(int n, const Bytes &end) {
  Bytes commands;
  for (int k = 0; k < n; ++k) commands.insert(commands.end(), {0x00, static_cast<uint8_t>(k)});
  commands.insert(commands.end(), end.begin(), end.end());
  return commands;
}

struct ScanCase {
  const char *name;
  Bytes commands;
  uint32_t frames;
  // Whether looping comes round every `frames` calls: not for a stream
  // whose writes run on past the end of the file without ending a frame,
  // as the rewind then falls inside a frame of 4096 writes.
  bool loopsInStep = true;
};

class ScanTest : public PlayerTest, public ::testing::WithParamInterface<ScanCase> {};

// The scan's count is the player's: playing once gives that many frames, and
// looping comes round every that many (for music that ends its frames).
TEST_P(ScanTest, CountsTheFramesThatThePlayerPlays) {
  const ScanCase &c = GetParam();
  const std::string path = file(psg(c.commands));
  uint32_t frames = 12345;
  ASSERT_EQ(rtSim_ScanPsgFile(path.c_str(), &frames), -1);
  EXPECT_EQ(frames, c.frames);
  EXPECT_EQ(__rt_TotalCycles, 0u) << "the scan charges nothing";
  EXPECT_EQ(writes(), Writes{}) << "and writes nothing";

  open(psg(c.commands), 0);
  uint32_t played = 0;
  while (psg_Update() == -1) ASSERT_LE(++played, c.frames) << "played once";
  EXPECT_EQ(played, c.frames);
  writes();

  if (c.frames < 2 || !c.loopsInStep) return;
  open(psg(c.commands), 1);
  std::vector<Writes> calls;
  for (uint32_t k = 0; k < 2 * c.frames; ++k) {
    EXPECT_EQ(psg_Update(), -1);
    calls.push_back(writes());
  }
  // The call after the last frame also sends the writes before the end.
  for (uint32_t k = 1; k < c.frames; ++k) EXPECT_EQ(calls[k + c.frames], calls[k]) << "looped frame " << k;
}

INSTANTIATE_TEST_SUITE_P(
    Files, ScanTest,
    ::testing::Values(ScanCase{"NoCommands", {}, 0}, ScanCase{"OneFrame", {0x00, 0x01, 0xFF}, 1},
                      ScanCase{"WritesThatEndNoFrame", {0x00, 0x01, 0x08, 0x0F}, 0},
                      ScanCase{"WritesAfterTheLastFrame", {0x00, 0x01, 0xFF, 0x00, 0x02, 0xFF, 0x00, 0x03}, 2},
                      ScanCase{"WaitOfThree", {0x00, 0x01, 0xFE, 0x03, 0x00, 0x02, 0xFF}, 5},
                      ScanCase{"WaitOfZero", {0x00, 0x01, 0xFE, 0x00, 0x00, 0x02, 0xFF}, 2},
                      ScanCase{"LongestWait", {0x08, 0x0F, 0xFE, 0xFF, 0x08, 0x00, 0xFF}, 257},
                      ScanCase{"EndOfMusicBeforeTheEndOfTheFile", {0xFF, 0x00, 0x07, 0xFF, 0xFD, 0xFF, 0xFF}, 2},
                      ScanCase{"EndOfMusicFirst", {0xFD, 0x05, 0xFF}, 0},
                      ScanCase{"WaitCutShort", {0x00, 0x01, 0xFF, 0xFF, 0xFE}, 2},
                      ScanCase{"WriteCutShort", {0x00, 0x01, 0xFF, 0x03}, 1},
                      ScanCase{"ValueBytesThatLookLikeCommands", {0x00, 0xFF, 0x01, 0xFD, 0x02, 0xFE, 0xFF}, 1},
                      ScanCase{"FrameOfMoreThan4096Writes", writesThenEnd(5000, {0xFF}), 2},
                      ScanCase{"FrameOfExactly4096Writes", writesThenEnd(4096, {0xFF}), 2},
                      ScanCase{"WritesOnlyPast4096", writesThenEnd(8192 + 3, {}), 2, false},
                      ScanCase{"CutShortAfter4095Writes", writesThenEnd(4095, {0x00}), 0}),
    [](const ::testing::TestParamInfo<ScanCase> &info) { return std::string(info.param.name); });

// A FIFO's open would wait for a writer for ever; a device's data may never
// end. Both are refused at once (a wait would hang the test), and so is a
// folder; the chip is silenced all the same.
TEST_F(PlayerTest, WhatIsNoRegularFileIsRefusedWithoutWaiting) {
  const std::string fifo = ::testing::TempDir() + "psg-fifo-" + std::to_string(getpid());
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  uint32_t frames = 12345;
  for (const std::string &path : {fifo, std::string("/dev/zero"), ::testing::TempDir()}) {
    EXPECT_EQ(psg_OpenFile(path.c_str(), 1), 0) << path;
    EXPECT_EQ(writes(), kSilence) << path;
    EXPECT_EQ(__psg_file, nullptr) << path;
    EXPECT_EQ(rtSim_ScanPsgFile(path.c_str(), &frames), 0) << path;
  }
  EXPECT_EQ(frames, 12345u);
  unlink(fifo.c_str());
}

// What the player reads after the open is an ordinary blocking stream.
TEST_F(PlayerTest, OpenedFileReadsAsUsual) {
  open(psg({0x00, 0x01, 0xFF}), 0);
  ASSERT_NE(__psg_file, nullptr);
  EXPECT_EQ(fcntl(fileno(__psg_file), F_GETFL) & O_NONBLOCK, 0);
  EXPECT_EQ(psg_Update(), -1);
  EXPECT_EQ(writes(), (Writes{{0, 1}}));
}

TEST_F(PlayerTest, ScanRefusesWhatThePlayerRefuses) {
  uint32_t frames = 12345;
  EXPECT_EQ(rtSim_ScanPsgFile((::testing::TempDir() + "no-such-file.psg").c_str(), &frames), 0);
  EXPECT_EQ(rtSim_ScanPsgFile(file({'P', 'S', 'G', 0x1B, 0xFF}).c_str(), &frames), 0);
  EXPECT_EQ(rtSim_ScanPsgFile(file({'P', 'S', 'G'}).c_str(), &frames), 0);
  EXPECT_EQ(rtSim_ScanPsgFile(::testing::TempDir().c_str(), &frames), 0) << "a folder";
  EXPECT_EQ(rtSim_ScanPsgFile(nullptr, &frames), 0);
  EXPECT_EQ(frames, 12345u) << "left alone";
  EXPECT_EQ(rtSim_ScanPsgFile(file(psg({0xFF})).c_str(), nullptr), 0);
}

// A file of zeros after its signature (a sparse file: it takes no disk) is
// one register write after another; past 64 MiB the scan stops, unknown.
TEST_F(PlayerTest, ScanOfAStreamThatRunsOnPast64MiBGivesNoLength) {
  const std::string path = file(kSignature);
  for (const off_t size : {off_t{64} << 20, (off_t{64} << 20) + 4 + 2}) {
    ASSERT_EQ(truncate(path.c_str(), size), 0);
    uint32_t frames = 12345;
    const int scanned = rtSim_ScanPsgFile(path.c_str(), &frames);
    if (size == off_t{64} << 20) {
      EXPECT_EQ(scanned, -1) << "just within the limit";
      EXPECT_EQ(frames, ((size - 4) / 2) / 4096);
    } else {
      EXPECT_EQ(scanned, 0);
      EXPECT_EQ(frames, 12345u);
    }
  }
}

TEST_F(PlayerTest, ChargesOnlyItsChipWrites) {
  __rt_TotalCycles = 1000;  // remainder 4: the first write aligns by 2 cycles
  __rt_AYOffset = 4;
  const std::string path = file(psg({0x00, 0x01, 0x02, 0x03, 0xFE, 0x01}));
  EXPECT_EQ(psg_OpenFile(path.c_str(), 0), -1);
  EXPECT_EQ(__rt_TotalCycles, 1000u + 2 + 6 + 6);
  EXPECT_EQ(psg_Update(), -1);
  EXPECT_EQ(__rt_TotalCycles, 1014u + 4 * 6) << "two register writes, two port accesses each";
  EXPECT_EQ(psg_Update(), -1);
  EXPECT_EQ(__rt_TotalCycles, 1038u) << "a waiting frame costs nothing";
  psg_CloseFile();
  EXPECT_EQ(__rt_TotalCycles, 1038u + 12);
}

}  // namespace

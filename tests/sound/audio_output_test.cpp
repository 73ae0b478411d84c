// The audio output's device part against a double of Allegro's stream
// calls and of the monotonic clock: start-up with and without a stream,
// the device buffer asked of Allegro, the Silent state, the looks at the
// stream, the time marker, filling, a failed re-creation and its retry, a
// resize without a stream, a stalled stream and the restart of the sound
// output, whether the sound is heard, and the display switch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/runtime_private.h"
#include "sound/output_private.h"
#include "tests/sound/chip_fixture.h"
#include "tests/sound/output_fixture.h"
#include "tests/support/allegro_fixture.h"
#include "tests/support/gfx_double.h"
#include "tests/support/stream_double.h"

namespace {

using outputtest::AudioOutputTest;
using outputtest::Calls;
using outputtest::kPlay512;
using outputtest::kTicksPerFrame;
using outputtest::play;

// The charge's update looks at the stream only once a quarter of a buffer
// of emulated time (128 samples, 10291 ticks, at 512) has passed since the
// last look; the update at a frame boundary always looks. Between looks
// nothing but the two tick counters changes.
TEST_F(AudioOutputTest, LooksAtTheStreamOnlyWhenABufferCanBeDue) {
  startWithStream();
  streamdouble::buffersDue = 1;
  __ay_Update(6000);
  __ay_Update(4290);
  EXPECT_EQ(streamdouble::calls.size(), mark_) << "no call at all";
  EXPECT_EQ(__ay_AudioWritePtr, 0u) << "no marker either";
  EXPECT_EQ(__ay_TotalTime, 10290u);
  EXPECT_EQ(__ay_SampleComparitor, 10290u);
  __ay_Update(1);
  EXPECT_EQ(streamdouble::bufferRequests(), 2u) << "a buffer filled, then none due";
  EXPECT_EQ(streamdouble::samplesPlayed, 512u);
  EXPECT_EQ(__ay_AudioWritePtr, 1u);

  __ay_Update(10290);
  EXPECT_EQ(streamdouble::bufferRequests(), 2u);
  __ay_FrameUpdate(0);
  EXPECT_EQ(streamdouble::bufferRequests(), 3u) << "a frame boundary looks at once";
  __ay_Update(10290);
  EXPECT_EQ(streamdouble::bufferRequests(), 3u) << "the quarter counts from the last look";
  __ay_Update(1);
  EXPECT_EQ(streamdouble::bufferRequests(), 4u);

  __ay_DoubleBufferSize();  // a quarter of 1024 samples is 20582 ticks
  __ay_Update(20581);
  EXPECT_EQ(streamdouble::bufferRequests(), 4u);
  __ay_Update(1);
  EXPECT_EQ(streamdouble::bufferRequests(), 5u);
}

TEST_F(AudioOutputTest, StartUpOpensTheStreamAndResetsTheSoundSide) {
  __ay_CReg = 9;
  __ay_TotalTime = 777;
  __ay_WrittenSamples = __ay_SampleComparitor = 55;
  __ay_AudioWritePtr = __ay_AudioReadPtr = 300;
  __ay_AudioBuffer[65535].time = 99;
  __ay_Channels[1].period = 123;
  __ay_Init();
  EXPECT_EQ(streamdouble::calls, (Calls{"reserve_voices 1 0", "install_sound -1 0 null", kPlay512}));
  EXPECT_EQ(__ay_audiostream, streamdouble::live());
  EXPECT_NE(__ay_audiostream, nullptr);
  EXPECT_EQ(__ay_AudioEnabled, -1);
  EXPECT_EQ(__ay_CurrentBufferSize, 512u);
  EXPECT_EQ(__ay_AudioNumerator, 21074950u);
  EXPECT_EQ(__ay_CReg, 0);
  EXPECT_EQ(__ay_TotalTime, 0u);
  EXPECT_EQ(__ay_WrittenSamples, 0u);
  EXPECT_EQ(__ay_SampleComparitor, 0u);
  EXPECT_EQ(__ay_AudioWritePtr, 0u);
  EXPECT_EQ(__ay_AudioReadPtr, 0u);
  EXPECT_EQ(__ay_AudioProcessTime, 0u);
  EXPECT_EQ(__ay_AudioBuffer[65535].time, 0u);
  EXPECT_EQ(__ay_Channels[1].period, 0u) << "channels reset";
  EXPECT_EQ(__ay_EnvelopePattern, __ay_EnvelopePatterns[0]) << "tables built";
  __ay_Exit();
  EXPECT_EQ(streamdouble::controlCallsSince(3), (Calls{"stop_audio_stream", "remove_sound"}));
  EXPECT_EQ(__ay_audiostream, nullptr);
}

TEST_F(AudioOutputTest, NoStreamAtStartUpLeavesTheOutputSilent) {
  streamdouble::refusals = 1;
  __ay_Channels[1].period = 123;
  __ay_Init();
  EXPECT_EQ(streamdouble::calls, (Calls{"reserve_voices 1 0", "install_sound -1 0 null", kPlay512}));
  EXPECT_EQ(__ay_AudioEnabled, 0);
  EXPECT_EQ(__ay_audiostream, nullptr);
  EXPECT_EQ(__ay_AudioNumerator, 0u);
  EXPECT_EQ(__ay_Channels[1].period, 123u) << "channels not reset";
  __ay_Exit();
  EXPECT_EQ(streamdouble::calls.back(), "remove_sound");
  EXPECT_EQ(streamdouble::calls.size(), 4u) << "no stop without a stream";
}

TEST_F(AudioOutputTest, NoSoundDriverLeavesTheOutputSilentWithoutAStream) {
  streamdouble::installResult = -1;
  __ay_Init();
  EXPECT_EQ(streamdouble::calls, (Calls{"reserve_voices 1 0", "install_sound -1 0 null"}));
  EXPECT_EQ(__ay_AudioEnabled, 0);
  EXPECT_EQ(__ay_audiostream, nullptr);
}

// Allegro's ALSA driver gets fragments of 512 frames, two of them, for the
// start of the sound system, where neither the user's configuration nor
// the program chose any; the override ends with the start.
TEST_F(AudioOutputTest, AsksForASmallDeviceBufferWhereNobodyChoseOne) {
  __ay_Init();
  EXPECT_EQ(streamdouble::overrideAtInstall, "[sound]\nalsa_fragsize = 512\nalsa_numfrags = 2\n");
  EXPECT_EQ(streamdouble::overrides.back(), "") << "the override is ended after install_sound";
}

// What the user chose stays, but fragments too short for the driver to
// keep up with, which are raised to 512 frames for the start.
TEST_F(AudioOutputTest, KeepsTheDeviceBufferThatTheUserChoseWhereItKeepsUp) {
  const struct {
    const char *setting, *value, *override;
  } cases[] = {
      {"sound/alsa_numfrags", "4", ""},
      {"sound/alsa_fragsize", "441", ""},
      {"sound/alsa_fragsize", "1024", ""},
      {"sound/alsa_fragsize", "440", "[sound]\nalsa_fragsize = 512\n"},
      {"sound/alsa_fragsize", "256", "[sound]\nalsa_fragsize = 512\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.setting) + " = " + c.value);
    streamdouble::reset();
    rttest::resetSound();
    streamdouble::configuration[c.setting] = c.value;
    __ay_Init();
    EXPECT_EQ(streamdouble::overrideAtInstall, c.override);
    EXPECT_EQ(streamdouble::overrides.empty(), !*c.override);
    if (*c.override) {
      EXPECT_EQ(streamdouble::overrides.back(), "") << "the override is ended after install_sound";
    }
    EXPECT_EQ(__ay_AudioEnabled, -1);
  }
}

TEST_F(AudioOutputTest, SilentUpdatesAdvanceOnlyTheTwoTickCounters) {
  rttest::resetClock();
  streamdouble::installResult = -1;
  __ay_Init();
  mark();
  streamdouble::buffersDue = 5;
  ay_Write(0xFFFD, 8);
  ay_Write(0xBFFD, 15);
  for (int i = 0; i < 1000; ++i) __ay_Update(kTicksPerFrame * 10);
  EXPECT_EQ(__ay_TotalTime, 2u + 1000 * kTicksPerFrame * 10);
  EXPECT_EQ(__ay_SampleComparitor, __ay_TotalTime) << "never reset or rebased";
  EXPECT_EQ(__ay_WrittenSamples, 0u);
  EXPECT_EQ(__ay_AudioWritePtr, 1u) << "the write was queued";
  EXPECT_EQ(__ay_AudioReadPtr, 0u) << "and never consumed";
  EXPECT_EQ(__ay_CurrentBufferSize, 512u);
  EXPECT_TRUE(controlCalls().empty());
  EXPECT_EQ(streamdouble::calls.size(), mark_) << "no buffer asked for";
}

TEST_F(AudioOutputTest, FrameUpdateOfZeroTicksAppendsOneMarkerAndFillsDueBuffers) {
  startWithStream();
  __ay_FrameUpdate(0);
  EXPECT_EQ(__ay_AudioWritePtr, 1u);
  EXPECT_EQ(__ay_AudioBuffer[0].reg, ay::kTimeMarkerEvent);
  EXPECT_EQ(__ay_AudioBuffer[0].time, 0u);
  __ay_FrameUpdate(0);
  EXPECT_EQ(__ay_AudioWritePtr, 1u) << "one marker waits at most";

  streamdouble::buffersDue = 2;
  __ay_FrameUpdate(0);
  EXPECT_EQ(streamdouble::samplesPlayed, 1024u);
  EXPECT_EQ(__ay_WrittenSamples, 1024u);
  EXPECT_EQ(__ay_AudioReadPtr, 0u) << "held: the buffers played time that the emulation has not reached";
  streamdouble::buffersDue = 1;
  __ay_FrameUpdate(80395);  // 1000 samples
  EXPECT_EQ(__ay_AudioReadPtr, 1u) << "the marker was enacted";
  __ay_FrameUpdate(0);
  EXPECT_EQ(__ay_AudioWritePtr, 2u) << "a new marker for the queue that ran empty";
}

TEST_F(AudioOutputTest, BuffersCarryTheSynthesisedSamples) {
  startWithStream();
  __ay_WriteAudioEvent(7, 0x3F, 0);
  __ay_WriteAudioEvent(8, 15, 0);
  __ay_WriteAudioEvent(9, 9, 0);
  streamdouble::buffersDue = 1;
  __ay_FrameUpdate(kTicksPerFrame);
  EXPECT_EQ(streamdouble::lastBuffer, std::vector<uint16_t>(512, 16383 + 4336));
}

TEST_F(AudioOutputTest, FailedRecreationIsRetriedOnceASecond) {
  startWithStream();
  for (int i = 0; i < 6; ++i) __ay_DoubleBufferSize();  // at the cap no lag resizes
  ASSERT_EQ(__ay_CurrentBufferSize, 32768u);
  streamdouble::refusals = 2;
  __ay_Pause();
  __ay_Unpause();
  ASSERT_EQ(__ay_audiostream, nullptr);
  EXPECT_EQ(__ay_AudioEnabled, -1) << "still enabled";
  mark();
  streamdouble::buffersDue = 3;
  __ay_FrameUpdate(3545399);  // a tick short of a second since the attempt
  EXPECT_TRUE(streamdouble::calls.size() == mark_) << "no call at all, no null handed to Allegro";
  __ay_FrameUpdate(1);
  EXPECT_EQ(controlCalls(), (Calls{play(32768)}));
  EXPECT_EQ(__ay_audiostream, nullptr) << "refused again";
  __ay_Update(3545400);
  EXPECT_EQ(controlCalls(), (Calls{play(32768), play(32768)}));
  EXPECT_EQ(__ay_audiostream, streamdouble::live());
  EXPECT_EQ(streamdouble::samplesPlayed, 3u * 32768) << "filled in the same update";
}

TEST_F(AudioOutputTest, ResizeWithoutALiveStreamSkipsTheStop) {
  startWithStream();
  streamdouble::refusals = 1;
  lagUntilResized();
  ASSERT_EQ(__ay_CurrentBufferSize, 1024u);
  ASSERT_EQ(__ay_audiostream, nullptr);
  __ay_DoubleBufferSize();
  EXPECT_EQ(__ay_CurrentBufferSize, 2048u);
  EXPECT_EQ(controlCalls(), (Calls{"stop_audio_stream", play(1024), play(2048)}));
  EXPECT_EQ(__ay_audiostream, streamdouble::live());
}

const Calls kRestart512{"stop_audio_stream", "remove_sound", "reserve_voices 1 0", "install_sound -1 0 null", kPlay512};

// A second of emulated time is exactly 50 frames.
constexpr int kFramesToASecond = 50;

TEST_F(AudioOutputTest, StreamStalledForASecondRestartsTheOutputAtTheFirstLength) {
  startWithStream();
  lagUntilResized();
  ASSERT_EQ(__ay_CurrentBufferSize, 1024u);
  runStarved(60);  // the new stream's start-up, and some buffers
  streamdouble::buffersDue = 1;
  __ay_FrameUpdate(0);  // the last buffer it hands out
  __ay_WriteAudioEvent(0, 9, __ay_TotalTime + 10);
  __ay_Channels[1].period = 123;
  const uint32_t written = __ay_AudioWritePtr, read = __ay_AudioReadPtr;
  mark();
  runStalled(kFramesToASecond - 1);
  EXPECT_EQ(controlCalls(), Calls{}) << "a quiet stream is not enlarged, and not yet stalled";
  runStalled(1);
  EXPECT_EQ(controlCalls(), kRestart512);
  EXPECT_EQ(__ay_audiostream, streamdouble::live());
  EXPECT_EQ(__ay_CurrentBufferSize, 512u);
  EXPECT_EQ(__ay_SampleComparitor, 0u);
  EXPECT_EQ(__ay_WrittenSamples, 0u);
  EXPECT_EQ(__ay_AudioWritePtr, written) << "the queued writes are kept";
  EXPECT_EQ(__ay_AudioReadPtr, read);
  EXPECT_EQ(__ay_Channels[1].period, 123u) << "the chip is kept";
  EXPECT_EQ(__ay_AudioEnabled, -1);
}

// The program may ask whether it is heard: from the start-up with a stream,
// not without one, not once the stream has taken nothing for a second, nor
// while a stream made anew takes nothing, and again once it does.
TEST_F(AudioOutputTest, SoundIsActiveWhileALiveStreamTakesTheSamples) {
  EXPECT_EQ(rtSim_SoundActive(), 0) << "before the start-up";
  startWithSettledStream();
  EXPECT_EQ(rtSim_SoundActive(), -1);
  runKeepingUp(3 * kFramesToASecond);
  EXPECT_EQ(rtSim_SoundActive(), -1) << "a stream that keeps up";
  runStalled(kFramesToASecond - 1);
  EXPECT_EQ(rtSim_SoundActive(), -1) << "quiet for less than a second";
  runStalled(1);
  ASSERT_EQ(controlCalls().back(), kPlay512) << "restarted";
  EXPECT_EQ(rtSim_SoundActive(), 0) << "a second without a buffer, and a new stream that has handed out none";
  runStalled(kFramesToASecond / 2);
  EXPECT_EQ(rtSim_SoundActive(), 0);
  streamdouble::buffersDue = 1;
  __ay_FrameUpdate(0);
  EXPECT_EQ(rtSim_SoundActive(), -1) << "the server is back: the new stream takes samples";
  __ay_Exit();
  EXPECT_EQ(rtSim_SoundActive(), 0) << "after the shut-down";
}

TEST_F(AudioOutputTest, NoSoundIsActiveWithoutADriverOrAStream) {
  for (const bool driver : {false, true}) {
    rttest::resetSound();
    streamdouble::reset();
    if (driver) {
      streamdouble::refusals = 1;
    } else {
      streamdouble::installResult = -1;
    }
    __ay_Init();
    EXPECT_EQ(rtSim_SoundActive(), 0) << (driver ? "no stream" : "no sound driver");
    __ay_Exit();
  }
}

TEST_F(AudioOutputTest, RestartedOutputCatchesUpWithWhatWasWrittenMeanwhile) {
  startWithSettledStream();
  constexpr int kFrames = kFramesToASecond + 10;
  for (int f = 0; f < kFrames; ++f) {
    __ay_WriteAudioEvent(0, static_cast<uint8_t>(f), __ay_TotalTime);
    runStalled(1);
  }
  ASSERT_EQ(controlCalls(), kRestart512);
  streamdouble::buffersDue = 4;
  __ay_FrameUpdate(0);
  EXPECT_EQ(__ay_Channels[0].period, kFrames - 1u) << "the music goes on where it is";
  EXPECT_EQ(chiptest::pending(), 1u) << "all written is enacted: only a marker for the present waits";
  EXPECT_EQ(streamdouble::samplesPlayed, 4u * 512);
}

TEST_F(AudioOutputTest, OutputStaysStalledIsRestartedOnceASecond) {
  startWithSettledStream();
  runStalled(kFramesToASecond);
  ASSERT_EQ(controlCalls(), kRestart512);
  // The new stream hands out its first buffers and then nothing, like a
  // stream of a sound system whose server is gone.
  streamdouble::buffersDue = 4;
  __ay_FrameUpdate(0);
  mark();
  runStalled(kFramesToASecond - 1);
  EXPECT_TRUE(controlCalls().empty());
  runStalled(1);
  EXPECT_EQ(controlCalls(), kRestart512);
  EXPECT_EQ(__ay_CurrentBufferSize, 512u);
}

TEST_F(AudioOutputTest, SoundSystemThatCannotStartIsTriedAgainOnceASecond) {
  startWithSettledStream();
  streamdouble::installResult = -1;
  runStalled(kFramesToASecond);
  EXPECT_EQ(controlCalls(),
            (Calls{"stop_audio_stream", "remove_sound", "reserve_voices 1 0", "install_sound -1 0 null"}));
  EXPECT_EQ(__ay_audiostream, nullptr);
  EXPECT_EQ(__ay_AudioEnabled, -1) << "still enabled";
  // Nothing reaches Allegro's streams while the sound system is down: not
  // the retry of a stream, not a resize, not a display switch.
  mark();
  runStalled(kFramesToASecond - 1);
  __ay_Pause();
  __ay_Unpause();
  EXPECT_TRUE(controlCalls().empty());
  EXPECT_EQ(__ay_CurrentBufferSize, 512u) << "no stream, no lag to mend";
  runStalled(1);
  EXPECT_EQ(controlCalls(), (Calls{"remove_sound", "reserve_voices 1 0", "install_sound -1 0 null"}));
  // The server is back.
  streamdouble::installResult = 0;
  mark();
  runStalled(kFramesToASecond);
  EXPECT_EQ(controlCalls(), (Calls{"remove_sound", "reserve_voices 1 0", "install_sound -1 0 null", kPlay512}));
  streamdouble::buffersDue = 4;
  __ay_FrameUpdate(0);
  EXPECT_EQ(streamdouble::samplesPlayed % 2048, 0u);
  EXPECT_EQ(streamdouble::buffersDue, 0) << "the new stream is filled";
}

// A stream of 32768 samples hands out a buffer every 0.74 s: it counts as
// stalled only after two buffers' time, 1.49 s.
TEST_F(AudioOutputTest, LongBuffersStallAfterTwoBuffersOfTime) {
  startWithStream();
  for (int i = 0; i < 6; ++i) __ay_DoubleBufferSize();
  ASSERT_EQ(__ay_CurrentBufferSize, 32768u);
  settle();
  streamdouble::buffersDue = 1;
  __ay_FrameUpdate(0);
  mark();
  runStalled(74);  // 1.48 s
  EXPECT_TRUE(controlCalls().empty());
  streamdouble::buffersDue = 1;
  __ay_FrameUpdate(0);
  runStalled(74);
  EXPECT_TRUE(controlCalls().empty()) << "a buffer every 1.48 s keeps it going";
  // Found stalled at the first look past 1.49 s: looks come a quarter of a
  // buffer of time apart, 0.19 s at this length.
  runStalled(10);
  EXPECT_EQ(controlCalls(), kRestart512);
}

class DisplaySwitchTest : public AudioOutputTest {
 protected:
  void SetUp() override {
    AudioOutputTest::SetUp();
    rttest::startAllegro();
    rttest::resetClock();
    gfxdouble::refuseAll();  // the switch itself is not looked at here
    __rt_running = -1;
  }
  void TearDown() override {
    __rt_running = 0;
    AudioOutputTest::TearDown();
  }
  // Charges up to a frame boundary with Alt+Enter held and the frame late.
  void switchDisplay() {
    key[KEY_ALT] = key[KEY_ENTER] = 1;
    __rt_timervar.store(5);
    rt_WaitEvent(1);
    key[KEY_ALT] = key[KEY_ENTER] = 0;
    __rt_timervar.store(5);
    rt_WaitEvent(1);  // the keys' release is seen here
  }
};

TEST_F(DisplaySwitchTest, TheClockLooksAtTheStreamAtEveryFrameBoundary) {
  startWithStream();
  rt_WaitCycles(rt::kCyclesPerFrame - 6);
  const size_t before = streamdouble::bufferRequests();
  ASSERT_GT(before, 0u) << "a frame of charges passes many quarters of a buffer";
  __rt_timervar.store(5);
  rt_WaitCycles(6);  // one tick, and the frame boundary
  EXPECT_EQ(streamdouble::bufferRequests(), before + 1);
  rt_WaitCycles(6);
  EXPECT_EQ(streamdouble::bufferRequests(), before + 1);
}

TEST_F(DisplaySwitchTest, StreamIsStoppedAndRestartedWithTheKeptSize) {
  startWithStream();
  lagUntilResized();
  ASSERT_EQ(__ay_CurrentBufferSize, 1024u);
  __ay_WriteAudioEvent(0, 9, __ay_TotalTime + 1000000);
  const uint32_t written = __ay_AudioWritePtr, read = __ay_AudioReadPtr;
  mark();
  switchDisplay();
  EXPECT_FALSE(gfxdouble::tried.empty());
  EXPECT_EQ(controlCalls(), (Calls{"stop_audio_stream", play(1024)}));
  EXPECT_EQ(__ay_audiostream, streamdouble::live());
  EXPECT_EQ(__ay_CurrentBufferSize, 1024u);
  EXPECT_EQ(__ay_AudioWritePtr, written);
  EXPECT_EQ(__ay_AudioReadPtr, read);
}

TEST_F(DisplaySwitchTest, SilentOutputMakesNoStreamCalls) {
  streamdouble::installResult = -1;
  __ay_Init();
  mark();
  switchDisplay();
  EXPECT_FALSE(gfxdouble::tried.empty());
  EXPECT_TRUE(controlCalls().empty());
  EXPECT_EQ(__ay_audiostream, nullptr);
}

TEST_F(DisplaySwitchTest, RestartThatFailsLeavesNoStreamAndTheNextSwitchTriesAgain) {
  startWithStream();
  streamdouble::refusals = 1;
  switchDisplay();
  EXPECT_EQ(__ay_audiostream, nullptr);
  mark();
  switchDisplay();
  EXPECT_EQ(controlCalls(), (Calls{kPlay512})) << "no stop without a stream";
  EXPECT_EQ(__ay_audiostream, streamdouble::live());
}

}  // namespace

// The audio output against a double of Allegro's stream calls and of the
// monotonic clock: start-up with and without a stream, the device buffer
// asked of Allegro, the Silent state, the time marker, filling, the hold
// and the catch-up, the latency control's doubling, halving and cap and a
// new stream's start-up, a failed re-creation and its retry, a stalled
// stream and the restart of the sound output, the display switch, and the
// wrap of the sound-tick clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "runtime/runtime_private.h"
#include "sound/output_private.h"
#include "tests/sound/chip_fixture.h"
#include "tests/support/allegro_fixture.h"
#include "tests/support/gfx_double.h"
#include "tests/support/stream_double.h"

namespace {

using Calls = std::vector<std::string>;

constexpr uint32_t kTicksPerFrame = 70908;
const std::string kPlay512 = "play_audio_stream 512 16 0 44100 128 128";

std::string play(uint32_t size) { return "play_audio_stream " + std::to_string(size) + " 16 0 44100 128 128"; }

class AudioOutputTest : public ::testing::Test {
 protected:
  // A frame of emulated time is 1/50 s of real time; a program that serves
  // its stream every 40 ms starves a ring of two 512-sample buffers (23 ms).
  static constexpr uint64_t kFrameMicroseconds = 20000;
  static constexpr uint64_t kStarvingGap = 40000;

  void SetUp() override {
    streamdouble::reset();
    gfxdouble::reset();
    // State a previous start-up could have left in this process.
    rttest::resetSound();
  }
  void TearDown() override { EXPECT_EQ(streamdouble::badHandles, 0) << "a null or dead stream reached Allegro"; }

  void startWithStream() {
    __ay_Init();
    ASSERT_EQ(__ay_AudioEnabled, -1);
    mark();
  }
  // Passes the first latency window of a new stream (16 buffers, and half
  // a second at least, of emulated time), which only starts the count: the
  // latency count restarts.
  void settle() {
    const uint64_t window = std::max<uint64_t>(16ull * __ay_CurrentBufferSize, 22050);
    __ay_SampleComparitor = static_cast<uint32_t>((window + 1) * 11818 / 147 + 1);
    __ay_FrameUpdate(0);
    ASSERT_EQ(__ay_SampleComparitor, 0u);
  }
  void startWithSettledStream() {
    startWithStream();
    settle();
    mark();
  }
  // Remembers where the calls stand, for controlCalls().
  void mark() { mark_ = streamdouble::calls.size(); }
  Calls controlCalls() { return streamdouble::controlCallsSince(mark_); }

  // Four updates a frame, as far apart in real time as in emulated time,
  // with an output that keeps up: before each update the stream offers the
  // buffers that keep the samples handed to it one buffer ahead of the
  // emulated time.
  void runKeepingUp(int frames) {
    for (int f = 0; f < 4 * frames; ++f) {
      ticks_ += kTicksPerFrame / 4;
      streamdouble::nowMicroseconds += kFrameMicroseconds / 4;
      const uint64_t emulated = ticks_ * 147 / 11818 + __ay_CurrentBufferSize;
      streamdouble::buffersDue = 0;
      if (emulated > streamdouble::samplesPlayed) {
        streamdouble::buffersDue = static_cast<int>(
            (emulated - streamdouble::samplesPlayed + __ay_CurrentBufferSize - 1) / __ay_CurrentBufferSize);
      }
      __ay_FrameUpdate(kTicksPerFrame / 4);
    }
  }

  // One update a frame of emulated time, each `gap` microseconds of real
  // time after the last: a program that serves its stream that seldom. At
  // each the stream hands out what its ring of two buffers holds; the
  // device played the rest of the time from stale buffers, so the samples
  // taken fall behind real time whenever the gap is longer than the ring.
  void runStarved(int frames, uint64_t gap = kStarvingGap) {
    for (int f = 0; f < frames; ++f) {
      streamdouble::nowMicroseconds += gap;
      streamdouble::buffersDue = 2;
      __ay_Update(kTicksPerFrame);
    }
  }

  // Updates of a starving program until the size changes.
  void lagUntilResized(uint64_t gap = kStarvingGap) {
    const uint32_t size = __ay_CurrentBufferSize;
    for (int f = 0; f < 100000 && __ay_CurrentBufferSize == size; ++f) runStarved(1, gap);
  }

  // Updates, one a frame of emulated and of real time, with no buffer due.
  static void runStalled(int frames) {
    streamdouble::buffersDue = 0;
    for (int f = 0; f < frames; ++f) {
      streamdouble::nowMicroseconds += kFrameMicroseconds;
      __ay_Update(kTicksPerFrame);
    }
  }

  size_t mark_ = 0;
  uint64_t ticks_ = 0;
};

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

// Before each buffer the synthesis must stand a buffer behind the emulated
// present; where it does not, the gap before the head grows by what is
// missing and the margin of 64 samples: the writes after it keep their
// spacing, and their order.
TEST_F(AudioOutputTest, HoldKeepsABufferAndAMarginBetweenTheSynthesisAndThePresent) {
  startWithStream();
  __ay_WriteAudioEvent(7, 0x3F, 0);
  __ay_WriteAudioEvent(8, 15, 0);
  __ay_WriteAudioEvent(8, 0, 8040);  // 100 samples later
  __ay_WriteAudioEvent(8, 15, 16080);
  streamdouble::buffersDue = 1;
  __ay_FrameUpdate(16080);  // the present: 200 samples after the first write
  // The first writes wait 512 + 64 - 200 samples, then the next plays 100
  // samples later, and the last one only after this buffer.
  std::vector<uint16_t> played(512, 0);
  std::fill(played.begin() + 376, played.begin() + 476, 16383);
  EXPECT_EQ(streamdouble::lastBuffer, played);
  EXPECT_EQ(__ay_AudioReadPtr, 3u);
}

TEST_F(AudioOutputTest, NoEventIsEnactedWhileNoBufferIsDueHoweverOld) {
  startWithSettledStream();
  __ay_WriteAudioEvent(0, 1, 0);
  __ay_WriteAudioEvent(0, 2, 10);
  __ay_Update(1000000000);
  EXPECT_EQ(__ay_AudioReadPtr, 0u);
  EXPECT_EQ(__ay_Channels[0].period, 0u);
  EXPECT_EQ(controlCalls(),
            (Calls{"stop_audio_stream", "remove_sound", "reserve_voices 1 0", "install_sound -1 0 null", kPlay512}))
      << "a stream that gave nothing for so long is stalled: the output starts anew";
}

// A lag within what bursts of buffers and a frame computed ahead need is
// played at the writes' spacing: events 20000 ticks (248.8 samples) apart,
// and one buffer due when the emulation stands at tick 110000.
TEST_F(AudioOutputTest, EventsWithinTheLargestLagAreEachPlayedAtTheirSample) {
  startWithStream();
  for (uint8_t i = 0; i < 6; ++i) __ay_WriteAudioEvent(0, i + 1, i * 20000);
  streamdouble::buffersDue = 1;
  __ay_Update(110000);
  // Due at samples 0, 248 and 497 of the buffer; the others wait.
  EXPECT_EQ(__ay_Channels[0].period, 3u);
  EXPECT_EQ(__ay_AudioReadPtr, 3u);
  EXPECT_EQ(__ay_AudioProcessTime, 512u - 497u);
}

// Beyond 8 buffers, two frames and the margin (5924 samples at 512) the
// oldest events are enacted at once, down to a buffer and the margin;
// within it (5920 samples, say) they would play in turn, as above.
TEST_F(AudioOutputTest, CatchUpEnactsWhatLagsBeyondTheLargestLag) {
  startWithStream();
  for (uint8_t i = 0; i < 6; ++i) __ay_WriteAudioEvent(0, i + 1, i * 20000);
  streamdouble::buffersDue = 1;
  __ay_Update(477000);  // the first event 5932 samples old
  EXPECT_EQ(__ay_Channels[0].period, 6u) << "every event older than a buffer and the margin";
  EXPECT_EQ(chiptest::pending(), 1u) << "all enacted; a marker for the present waits";
}

// A stream that takes its buffers 1024 samples behind the emulated present
// leaves the hold spare lag, which it shortens before later buffers. Writes
// 111 ticks (1.4 samples) apart often leave a buffer's end with the head
// due at the very next sample: a cut must then leave the head where it is,
// so that every write still changes the output once, 1 or 2 samples after
// the one before.
TEST_F(AudioOutputTest, HoldsCutsKeepEveryDenseWriteAtItsOwnSample) {
  constexpr uint32_t kTicksPerWrite = 111;
  constexpr uint64_t kBehind = 1024;
  startWithSettledStream();
  __ay_WriteAudioEvent(AY_MIXER, 0x3F, __ay_TotalTime);
  streamdouble::recording = true;
  int writes = 0;
  uint32_t nextWrite = __ay_TotalTime;
  const uint32_t start = __ay_TotalTime;
  for (int quarter = 0; quarter < 4 * 50 * 4; ++quarter) {
    const uint32_t end = __ay_TotalTime + kTicksPerFrame / 4;
    for (; static_cast<int32_t>(end - nextWrite) > 0; nextWrite += kTicksPerWrite, ++writes) {
      __ay_Update(nextWrite - __ay_TotalTime);
      __ay_WriteAudioEvent(AY_VOLUME_A, writes % 2 ? 0 : 15, __ay_TotalTime);
    }
    streamdouble::nowMicroseconds += kFrameMicroseconds / 4;
    const uint64_t emulated = uint64_t{end - start} * 147 / 11818;
    const uint64_t taken = streamdouble::recorded.size();
    streamdouble::buffersDue = emulated > taken + kBehind ? static_cast<int>((emulated - taken - kBehind) / 512) : 0;
    __ay_FrameUpdate(end - __ay_TotalTime);
  }
  std::vector<size_t> changes;
  for (size_t i = 1; i < streamdouble::recorded.size(); ++i) {
    if (streamdouble::recorded[i] != streamdouble::recorded[i - 1]) changes.push_back(i);
  }
  int uneven = 0;
  for (size_t k = 1; k < changes.size(); ++k) uneven += changes[k] - changes[k - 1] > 2;
  // The writes of the last lag still wait in the queue.
  EXPECT_GE(changes.size() + 3000 * 11818 / 147 / kTicksPerWrite, size_t(writes));
  EXPECT_LE(changes.size(), size_t(writes));
  EXPECT_LE(uneven, 10);
}

TEST_F(AudioOutputTest, Size512StaysWhenTheOutputKeepsUp) {
  startWithStream();
  runKeepingUp(50 * 30);
  EXPECT_EQ(__ay_CurrentBufferSize, 512u);
  EXPECT_TRUE(controlCalls().empty());
  EXPECT_LE(__ay_SampleComparitor, 26u * kTicksPerFrame) << "each window counts afresh";
}

// A new stream hands out its ring at once and then waits for the device:
// its first window only starts the count, whatever it took.
TEST_F(AudioOutputTest, StartUpBurstOfTheDeviceIsNoLag) {
  startWithStream();
  streamdouble::buffersDue = 8;
  for (int f = 0; f < 30; ++f) {
    streamdouble::nowMicroseconds += kStarvingGap;
    __ay_Update(kTicksPerFrame);
    streamdouble::buffersDue = 0;
  }
  EXPECT_EQ(__ay_CurrentBufferSize, 512u);
  EXPECT_LT(__ay_SampleComparitor, 6 * kTicksPerFrame) << "the count started again";
}

// A program that serves its stream every 40 ms loses sound from a ring of
// two 512-sample buffers (23 ms): the length doubles, and stays at 1024,
// whose ring (46 ms) outlasts the gap.
TEST_F(AudioOutputTest, StarvedStreamDoublesUntilItsRingOutlastsTheGaps) {
  startWithSettledStream();
  runStarved(26);
  EXPECT_EQ(__ay_CurrentBufferSize, 1024u);
  EXPECT_EQ(controlCalls(), (Calls{"stop_audio_stream", play(1024)}));
  EXPECT_EQ(__ay_audiostream, streamdouble::live());
  EXPECT_EQ(__ay_WrittenSamples, 0u);
  EXPECT_EQ(__ay_SampleComparitor, 0u);
  runStarved(50 * 60);  // a minute more of it
  EXPECT_EQ(__ay_CurrentBufferSize, 1024u);
}

// Lost sound is more than 3 buffers of samples fewer than real time played.
TEST_F(AudioOutputTest, LossOfThreeBuffersOrLessIsNoLag) {
  for (int32_t lost : {1536, 1537}) {
    streamdouble::reset();
    rttest::resetSound();
    startWithSettledStream();
    streamdouble::nowMicroseconds += 500000;  // 22050 samples of real time, one serve
    __ay_WrittenSamples = static_cast<uint32_t>(22050 - lost);
    __ay_SampleComparitor = 22051u * 11818 / 147 + 1;
    __ay_FrameUpdate(0);
    EXPECT_EQ(__ay_CurrentBufferSize, lost > 1536 ? 1024u : 512u) << lost;
  }
}

// A device that is itself slower than real time (Allegro's ALSA driver
// with fragments of 256 frames plays 25600 samples a second) loses sound
// however long the buffers: served every 5 ms, the stream never grows.
TEST_F(AudioOutputTest, DeviceSlowerThanRealTimeIsNoReasonToGrow) {
  startWithSettledStream();
  uint64_t taken = 0;
  for (int ms = 5; ms <= 10 * 60 * 1000; ms += 5) {
    streamdouble::nowMicroseconds += 5000;
    const uint64_t due = uint64_t(ms) * 25600 / 1000;
    streamdouble::buffersDue = static_cast<int>((due - taken) / 512);
    taken += uint64_t(streamdouble::buffersDue) * 512;
    __ay_Update(kTicksPerFrame / 4);
  }
  EXPECT_EQ(__ay_CurrentBufferSize, 512u);
  EXPECT_TRUE(controlCalls().empty());
}

// Served in time, a longer stream halves back to the first length, one
// step a window, and stays there.
TEST_F(AudioOutputTest, LongerStreamServedInTimeHalvesBackTo512) {
  startWithStream();
  for (int i = 0; i < 5; ++i) __ay_DoubleBufferSize();
  ASSERT_EQ(__ay_CurrentBufferSize, 16384u);
  settle();
  mark();
  runKeepingUp(50 * 60);
  EXPECT_EQ(__ay_CurrentBufferSize, 512u);
  EXPECT_EQ(controlCalls(),
            (Calls{"stop_audio_stream", play(8192), "stop_audio_stream", play(4096), "stop_audio_stream", play(2048),
                   "stop_audio_stream", play(1024), "stop_audio_stream", play(512)}));
}

TEST_F(AudioOutputTest, SizeStopsGrowingAt32768) {
  startWithStream();
  // Served every 2 s: more than any ring below 32768 samples holds.
  for (uint32_t size = 1024; size <= 32768; size *= 2) {
    lagUntilResized(2000000);
    ASSERT_EQ(__ay_CurrentBufferSize, size);
  }
  mark();
  runStarved(2000, 2000000);
  EXPECT_EQ(__ay_CurrentBufferSize, 32768u);
  EXPECT_TRUE(controlCalls().empty()) << "the stream plays on";
  EXPECT_EQ(__ay_audiostream, streamdouble::live());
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

// Runs the catch-up case with the sound-tick clock starting at `base`.
std::vector<uint32_t> catchUpFrom(uint32_t base) {
  chiptest::startChip();
  __ay_TotalTime = base;
  __ay_AudioBuffer[65535].time = base;
  for (uint8_t i = 0; i < 6; ++i) __ay_WriteAudioEvent(0, i + 1, base + i * 20000u);
  streamdouble::buffersDue = 1;
  __ay_Update(110000);
  return {__ay_AudioReadPtr, __ay_Channels[0].period, __ay_AudioProcessTime, __ay_TotalTime - base};
}

TEST_F(AudioOutputTest, TickClockPassing2To32DisturbsNoAge) {
  startWithStream();
  const std::vector<uint32_t> plain = catchUpFrom(0);
  const std::vector<uint16_t> plainSamples = streamdouble::lastBuffer;
  const std::vector<uint32_t> wrapped = catchUpFrom(4294967296u - 50000);
  EXPECT_EQ(wrapped, plain);
  EXPECT_EQ(streamdouble::lastBuffer, plainSamples);
  EXPECT_LT(__ay_TotalTime, 110000u) << "the clock did wrap";
}

}  // namespace

// The audio output's hold and latency control against a double of
// Allegro's stream calls and of the monotonic clock: the hold before each
// buffer, its cuts and the catch-up, the latency control's doubling,
// halving and cap and a new stream's start-up, and the wrap of the
// sound-tick clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sound/output_private.h"
#include "tests/sound/chip_fixture.h"
#include "tests/sound/output_fixture.h"
#include "tests/support/allegro_fixture.h"
#include "tests/support/stream_double.h"

namespace {

using outputtest::AudioOutputTest;
using outputtest::Calls;
using outputtest::kPlay512;
using outputtest::kTicksPerFrame;
using outputtest::play;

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

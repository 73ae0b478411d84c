// The audio output's tests' fixture, for the device's tests and the hold
// and latency control's: a double of Allegro's stream calls and of the
// monotonic clock, reset before each test with the state a start-up could
// have left, a start-up with a stream and one past its first latency
// window, and programs that serve the stream in time, starve it or find
// it stalled.
#ifndef RTSIM_TESTS_OUTPUT_FIXTURE_H
#define RTSIM_TESTS_OUTPUT_FIXTURE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sound/output_private.h"
#include "tests/support/allegro_fixture.h"
#include "tests/support/gfx_double.h"
#include "tests/support/stream_double.h"

namespace outputtest {

using Calls = std::vector<std::string>;

inline constexpr uint32_t kTicksPerFrame = 70908;
inline const std::string kPlay512 = "play_audio_stream 512 16 0 44100 128 128";

inline std::string play(uint32_t size) { return "play_audio_stream " + std::to_string(size) + " 16 0 44100 128 128"; }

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

}  // namespace outputtest

#endif  // RTSIM_TESTS_OUTPUT_FIXTURE_H

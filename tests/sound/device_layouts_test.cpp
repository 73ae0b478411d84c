// The latency control against Allegro's ALSA driver as it hands out stream
// buffers for each layout of the device's fragments (measured with a bare
// Allegro program through ALSA's jack plugin): fragments of F frames, 256
// at least, N of them; the driver's background thread runs every 10 ms
// and mixes one fragment whenever the device has room for one, so that
// fragments below 441 frames play slower than real time; the stream's
// ring holds two halves of F / length buffers (one at least), and a half
// is handed out once the mixer has moved into the other one; a new stream
// hands out both halves at once. A half that the mixer reaches before the
// library filled it is played stale, and lost to the library.
//
// A paced program is modelled as the clock serves the stream: each 20 ms
// frame starts with the program's work (charges of a frame of emulated
// time, in 1 ms), then waits, served tick by tick and then in 1 ms steps.
// For every layout the buffer settles at 2048 samples or less within 2 s
// and stays there for 10 minutes, and where the device keeps up with real
// time a register written every 2 ms keeps its spacing to the sample.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "sound/output_private.h"
#include "tests/sound/chip_fixture.h"
#include "tests/support/allegro_fixture.h"
#include "tests/support/case_names.h"
#include "tests/support/stream_double.h"

namespace {

constexpr uint64_t kMixerPeriodUs = 10000;
constexpr uint32_t kSmallestFragment = 256;
constexpr uint32_t kTicksPerFrame = 70908;
constexpr uint64_t kFrameUs = 20000;

struct Layout {
  uint32_t fragment, fragments;
};

void PrintTo(const Layout &l, std::ostream *os) { *os << l.fragment << "x" << l.fragments; }

// Allegro's ALSA driver and the stream's ring, in real time.
class Driver {
 public:
  Driver(uint32_t fragment, uint32_t fragments)
      : fragment_(std::max(fragment, kSmallestFragment)), room_(fragments * fragment_) {}

  // Plays the device and runs the mixer up to time t; then says how many
  // buffers the stream has for the library.
  void advanceTo(uint64_t t) {
    if (streamdouble::live() != stream_) restart();
    const uint64_t halfSamples = uint64_t{half()} * length();
    for (; nextMix_ <= t; nextMix_ += kMixerPeriodUs) {
      playTo(nextMix_);
      if (queued_ + fragment_ > room_) continue;
      // A half that the mixer reads unfilled is played stale: its buffers
      // are never handed out.
      const uint64_t filledTo = (voice_ / halfSamples + 1) * half();
      if (handed() < filledTo) skipped_ += filledTo - handed();
      queued_ += fragment_;
      voice_ += fragment_;
    }
    playTo(t);
    const uint64_t availableUpTo = (voice_ / halfSamples + 2) * half();
    streamdouble::buffersDue = static_cast<int>(availableUpTo - handed());
  }

  uint64_t lost() const { return lost_; }

 private:
  uint32_t length() const { return __ay_CurrentBufferSize; }
  uint32_t half() const { return std::max<uint32_t>(1, fragment_ / length()); }
  // Buffers of the current stream handed out or skipped.
  uint64_t handed() const { return (streamdouble::samplesPlayed - startPlayed_) / length() + skipped_; }

  void restart() {
    stream_ = streamdouble::live();
    startPlayed_ = streamdouble::samplesPlayed;
    skipped_ = 0;
    voice_ = 0;
  }

  void playTo(uint64_t t) {
    const uint64_t due = t * ay::kSampleRate / 1000000;
    const uint64_t played = std::min<uint64_t>(due - played_, queued_);
    lost_ += due - played_ - played;  // the device ran dry
    queued_ -= played;
    played_ = due;
  }

  uint32_t fragment_, room_;
  AUDIOSTREAM *stream_ = nullptr;
  uint64_t startPlayed_ = 0, skipped_ = 0, voice_ = 0, queued_ = 0, played_ = 0, lost_ = 0;
  uint64_t nextMix_ = kMixerPeriodUs;
};

class DeviceLayoutTest : public ::testing::TestWithParam<Layout> {
 protected:
  void SetUp() override {
    streamdouble::reset();
    rttest::resetSound();
    __ay_Init();
    ASSERT_EQ(__ay_AudioEnabled, -1);
  }

  void at(uint64_t t) {
    streamdouble::nowMicroseconds = t;
    driver_.advanceTo(t);
  }

  // One paced frame from time t: the work, in four charges of a quarter
  // frame each made by `charge`, then the wait.
  void frame(uint64_t t, const std::function<void(uint32_t)> &charge = __ay_Update) {
    for (int part = 0; part < 4; ++part) {
      at(t + part * 250);
      charge(kTicksPerFrame / 4);
    }
    at(t + 1000);
    __ay_FrameUpdate(0);
    for (uint64_t wait : {1000, 5000, 9000, 13000, 17000, 18000, 19000}) {
      at(t + wait);
      __ay_Idle();
    }
  }

  Driver driver_{GetParam().fragment, GetParam().fragments};
};

TEST_P(DeviceLayoutTest, BufferSettlesAt2048OrLessWithin2SecondsAndStays) {
  constexpr int kFrames = 50 * 60 * 10;
  uint32_t largestAfterSettling = 0;
  for (int f = 0; f < kFrames; ++f) {
    frame(uint64_t(f) * kFrameUs);
    if (f >= 100) largestAfterSettling = std::max(largestAfterSettling, __ay_CurrentBufferSize);
  }
  EXPECT_LE(largestAfterSettling, 2048u);
  EXPECT_EQ(streamdouble::badHandles, 0);
  // The driver as modelled: fragments below 441 frames cannot keep up.
  if (GetParam().fragment < 441) {
    EXPECT_GT(driver_.lost(), 60ull * 10 * 15000) << "the device ran dry most of the time";
  } else {
    EXPECT_LT(driver_.lost(), 44100u) << "the device played on";
  }
}

// Once settled (2 s), channel A's volume toggled every 7091 ticks (88.2
// samples) for 20 s: where the device keeps up, every write changes the
// output once, 88 or 89 samples after the one before, but for the few gaps
// where the hold set the latency (at most 10).
TEST_P(DeviceLayoutTest, WritesKeepTheirSpacingWhereTheDeviceKeepsUp) {
  if (GetParam().fragment < 441) GTEST_SKIP() << "a device slower than real time cannot play every write";
  constexpr uint32_t kTicksPerWrite = 7091;
  constexpr int kSettlingFrames = 100;  // 2 s
  for (int f = 0; f < kSettlingFrames; ++f) frame(uint64_t(f) * kFrameUs);
  __ay_WriteAudioEvent(AY_MIXER, 0x3F, __ay_TotalTime);
  int writes = 0;
  uint32_t nextWrite = __ay_TotalTime;
  const auto chargeWithWrites = [&](uint32_t ticks) {
    const uint32_t end = __ay_TotalTime + ticks;
    for (; static_cast<int32_t>(end - nextWrite) > 0; nextWrite += kTicksPerWrite, ++writes) {
      __ay_Update(nextWrite - __ay_TotalTime);
      __ay_WriteAudioEvent(AY_VOLUME_A, writes % 2 ? 0 : 15, __ay_TotalTime);
    }
    __ay_Update(end - __ay_TotalTime);
  };
  // Recorded from the first buffer after the settling, which is still
  // silent: every write lies ahead of it.
  streamdouble::recording = true;
  for (int f = kSettlingFrames; f < kSettlingFrames + 50 * 20; ++f) frame(uint64_t(f) * kFrameUs, chargeWithWrites);
  std::vector<size_t> changes;
  for (size_t i = 1; i < streamdouble::recorded.size(); ++i) {
    if (streamdouble::recorded[i] != streamdouble::recorded[i - 1]) changes.push_back(i);
  }
  int uneven = 0;
  for (size_t k = 1; k < changes.size(); ++k)
    uneven += changes[k] - changes[k - 1] != 88 && changes[k] - changes[k - 1] != 89;
  // The last writes may still wait in the queue: the latency at most.
  EXPECT_GE(changes.size() + 100, size_t(writes));
  EXPECT_LE(changes.size(), size_t(writes));
  EXPECT_LE(uneven, 10);
}

INSTANTIATE_TEST_SUITE_P(Layouts, DeviceLayoutTest,
                         ::testing::Values(Layout{128, 2}, Layout{128, 8}, Layout{256, 4}, Layout{512, 2},
                                           Layout{512, 4}, Layout{1024, 3}, Layout{1024, 8}, Layout{2048, 2},
                                           Layout{4096, 2}, Layout{4096, 8}),
                         rttest::PrintedName());

}  // namespace

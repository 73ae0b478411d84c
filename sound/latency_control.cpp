/*
 * The audio output's hold and latency control, which the device's part
 * (audio_output.cpp) asks before each buffer and after each serve of the
 * stream. The hold keeps the synthesis a fixed latency behind the emulated
 * present, so that every queued write plays at its spacing to the sample,
 * as it does offline: raised where a buffer would play time not yet
 * written, shortened where the lag stays above what the buffers need, and
 * caught up at once only beyond what any paced program needs. The latency
 * control compares, over each window of emulated time, what the stream
 * took with the real time that passed: the buffer length is doubled only
 * when the device lost sound because the stream was not served in time,
 * which a longer buffer mends, and halved back, down to the first length,
 * once the shorter one would be served in time.
 *
 * Depends on the timed write queue and the synthesis's position in it, the
 * monotonic clock, the platform's word on whether a lent buffer may wait,
 * and the device's part for the first length, its stall watch and the
 * resizing of the stream.
 */
#include <algorithm>
#include <limits>

#include "sound/output_private.h"

namespace {

// Whether the live stream has played through its first latency window,
// whose start-up burst of buffers says nothing about the device's pace.
bool streamSettled;
// The most buffers that the live stream handed out at one serve: a device
// of long fragments hands out several at once, which the lag must cover.
uint32_t largestBurst;

uint32_t headAge() { return __ay_TotalTime - __ay_AudioBuffer[__ay_AudioReadPtr].time; }

// The hold. The synthesis plays every write a fixed latency after its
// emulated time, so that writes keep their spacing to the sample. The lag
// is how far the synthesis stands behind the emulated present, in samples.
// Before each buffer the lag must cover the buffer, else the buffer would
// play time that the program has not yet written, and a write made then
// would come late; so the hold raises it to the buffer plus a margin, by
// lengthening the gap before the head (the marker that a serve appends to
// an empty queue guarantees a head). A lag that stays above what the
// buffers need is shortened again, by shortening gaps, never below one
// sample, so that no two writes come to share a sample. Only a lag beyond
// what any paced program needs (the device plays slower than real time,
// or the program ran ahead while the stream was stopped) is caught up by
// enacting the oldest events at once.
constexpr int32_t kHoldMargin = 64;
int32_t minimumSlack;          // the least lag beyond a buffer in the latency window
int32_t previousMinimumSlack;  // the same in the window before
uint32_t pendingCut;           // samples of lag still to be shortened

// For a queue with a head: the head's age and the samples still to play
// before it.
int32_t lagSamples() {
  const __ay_AudioEvent &head = __ay_AudioBuffer[__ay_AudioReadPtr];
  return static_cast<int32_t>(ay::ticksToSamples(headAge()) + (head.delay - __ay_AudioProcessTime));
}

// The most lag that a stream served in time needs: twice its largest
// burst of buffers, two frames that a program computes ahead, and the
// margin.
int32_t largestLag(bool deviceKeepsUp) {
  const auto size = static_cast<int32_t>(__ay_CurrentBufferSize);
  const auto frame = static_cast<int32_t>(ay::kSamplesPerFrame);
  // A device slower than real time cannot play the writes' spacing at all:
  // the lag is then kept to a buffer and a frame, for the latency's sake.
  if (!deviceKeepsUp) return size + kHoldMargin + frame;
  return 2 * static_cast<int32_t>(std::max<uint32_t>(largestBurst, 1)) * size + 2 * frame + kHoldMargin;
}

bool deviceKeepsUp = true;  // as judged on the last latency window

// Enacts at once the events that lag the emulation by more than a buffer
// and the margin; the next event's delay then counts from the next sample.
void catchUp() {
  const uint32_t kept = __ay_CurrentBufferSize + kHoldMargin;
  do {
    __ay_EnactAudioEvent();
    if (ay::queueEmpty()) break;
  } while (ay::ticksToSamples(headAge()) > kept);
  __ay_AudioProcessTime = 0;
}

// Whether a buffer that the lag does not cover may wait for the program to
// write on, instead of the hold being raised. Each raise moves every later
// write by its amount; a program that runs late for a moment (a busy
// machine) raised it, and the cut back moved the writes again. So, where
// the stream's device plays on from what it holds while a buffer waits
// (the browser's), the hold fitted over the stream's first latency window,
// the start-up frames, stays: a buffer not covered waits for a later serve,
// which comes as soon as the program runs on. Under Allegro's own voice a
// buffer not filled in time plays its old samples again: there the hold is
// raised.
constexpr bool kBufferMayWait = rt::platform::kStreamBufferMayWait;

// Real-time service of the stream: the longest time between two serves in
// the latency window, which says whether the stream could have starved.
uint64_t lastServeMicroseconds;
uint64_t longestServeGap;
uint64_t windowStartMicroseconds;

// The latency window: at least 16 buffers and half a second of emulated
// time. At its end the samples that the stream took are compared with the
// real time that passed, which is what the device played: a device that
// took less than real time, by more than 3 buffers and its largest burst,
// lost sound. A longer buffer brings that back only when the stream went
// unserved for longer than its ring of buffers (two at least) held; a
// device that is itself slower than real time, or that asks for buffers in
// irregular bursts, is no reason to grow. The length comes back down, to
// the first length, once the stream is served often enough for the
// shorter ring.
uint32_t windowSamples() {
  return std::max(ay::kLatencyCheckBuffers * __ay_CurrentBufferSize, ay::kLatencyWindowSamples);
}

// Microseconds that a ring of n buffers of the current length plays.
uint64_t ringMicroseconds(uint32_t buffers) {
  return uint64_t{buffers} * __ay_CurrentBufferSize * 1000000 / ay::kSampleRate;
}

}  // namespace

namespace ay {

void holdForNewStream() {
  streamSettled = false;
  largestBurst = 0;
}

bool holdBeforeBuffer(uint32_t burst) {
  largestBurst = std::max(largestBurst, burst);
  if (ay::queueEmpty()) __ay_AppendTimeMarker();
  int32_t lag = lagSamples();
  if (lag > largestLag(deviceKeepsUp)) {
    catchUp();
    if (ay::queueEmpty()) __ay_AppendTimeMarker();
    lag = lagSamples();
  }
  const auto size = static_cast<int32_t>(__ay_CurrentBufferSize);
  __ay_AudioEvent &head = __ay_AudioBuffer[__ay_AudioReadPtr];
  if (lag < size) {
    // The window then had no slack to spare, and a cut due is dropped.
    pendingCut = 0;
    if (kBufferMayWait && streamSettled) {
      minimumSlack = std::min(minimumSlack, lag - size);
      return false;
    }
    head.delay += static_cast<uint32_t>(size + kHoldMargin - lag);
    minimumSlack = std::min(minimumSlack, kHoldMargin);
    return true;
  }
  // The head stays at least one sample ahead of the sample to play next;
  // a head due at that very sample (a buffer ended just before it) leaves
  // no room at all.
  const uint32_t untilHead = head.delay - __ay_AudioProcessTime;
  const uint32_t room = std::min<uint32_t>(std::max<uint32_t>(untilHead, 1) - 1, static_cast<uint32_t>(lag - size));
  const uint32_t cut = std::min(pendingCut, room);
  head.delay -= cut;
  pendingCut -= cut;
  minimumSlack = std::min(minimumSlack, lag - static_cast<int32_t>(cut) - size);
  return true;
}

void timeServe() {
  const uint64_t now = __ay_MonotonicMicroseconds();
  longestServeGap = std::max(longestServeGap, now - lastServeMicroseconds);
  lastServeMicroseconds = now;
}

void restartLatencyCount() {
  __ay_WrittenSamples = 0;
  __ay_SampleComparitor = 0;
  windowStartMicroseconds = lastServeMicroseconds = __ay_MonotonicMicroseconds();
  longestServeGap = 0;
  minimumSlack = std::numeric_limits<int32_t>::max();
}

void controlLatency() {
  if (ay::ticksToSamples(__ay_SampleComparitor) <= windowSamples()) return;
  // A new stream hands out all its buffers at once: its first window only
  // starts the count.
  if (!streamSettled) {
    streamSettled = true;
    restartLatencyCount();
    return;
  }
  const uint64_t played = (lastServeMicroseconds - windowStartMicroseconds) * ay::kSampleRate / 1000000;
  // Where buffers wait for the program, the stream follows its emulated
  // time: the time of frames that the program ran too late for, whose
  // ticks the clock dropped, is no sound that the device lost.
  const uint64_t due = kBufferMayWait ? std::min<uint64_t>(played, ay::ticksToSamples(__ay_SampleComparitor)) : played;
  const int64_t lost = static_cast<int64_t>(due) - int64_t{__ay_WrittenSamples};
  // What a window took is uncertain by the largest burst of buffers.
  deviceKeepsUp = lost <= int64_t{ay::kLagBuffers + largestBurst} * __ay_CurrentBufferSize;
  // What the buffers of this window and the one before left to spare,
  // beyond two margins, is shortened over the next window: two windows, so
  // that the beat of frames against bursts of buffers shows its worst.
  const int32_t spare = std::min(minimumSlack, previousMinimumSlack);
  previousMinimumSlack = minimumSlack;
  // Where buffers wait, the fitted hold is never cut: a cut moves every
  // later write, as a raise would; a lag beyond what a paced program needs
  // (the device lost sound) is caught up instead.
  if (!kBufferMayWait && spare != std::numeric_limits<int32_t>::max() && spare > 4 * kHoldMargin) {
    pendingCut = static_cast<uint32_t>(spare - 2 * kHoldMargin);
  }
  const bool starved = longestServeGap > ringMicroseconds(ay::kSmallestRing);
  // A stream that handed out nothing is the stall watch's business.
  const bool quiet = ay::streamQuiet() || __ay_WrittenSamples == 0;
  if (quiet) {
    // Neither grown nor shrunk.
  } else if (!deviceKeepsUp && starved) {
    __ay_DoubleBufferSize();
  } else if (__ay_CurrentBufferSize > ay::firstBufferSize() && longestServeGap < ringMicroseconds(1) * 3 / 4) {
    // Served within three quarters of the ring of the halved length, which
    // is one buffer of the current length.
    __ay_HalveBufferSize();
  }
  restartLatencyCount();
}

}  // namespace ay

extern "C" void __ay_OutputState(uint32_t *buffer, int32_t *hold) {
  const bool live = __ay_audiostream != nullptr;
  *buffer = live ? __ay_CurrentBufferSize : 0;
  *hold = live && !ay::queueEmpty() ? lagSamples() : 0;
}

/*
 * When the audio stream next needs the program: how long until Allegro's
 * stream hands out its next buffer, from its voice's position, so that a
 * program waiting for its frame sleeps to that moment and no longer. The
 * stream's sample is two halves of `bufcount` buffers each; while the
 * buffers of the half not playing are all filled, the next one is free
 * once the voice has played into that half (Allegro's stream keeps to this
 * in get_audio_stream_buffer).
 *
 * Where a buffer may wait because the device plays on from what it holds
 * (the browser's, which holds more than a frame of sound), nothing is due
 * between two frames: the frame boundary's service of the stream does.
 *
 * Depends on Allegro's audio stream and voice position, and the monotonic
 * clock.
 */
#include <limits>

#include "sound/output_private.h"

namespace {

constexpr uint64_t kMicrosecondsPerSecond = 1000000;

// A template on the stream's type, so that it is compiled only where it is
// called: the web layer's stream keeps its fields to itself.
template <typename Stream>
uint64_t toNextBuffer(const Stream *stream) {
  if (!__ay_AudioEnabled || !stream) return ay::kNoBufferDue;
  // Buffers of the half not playing are still free.
  if (stream->bufnum != stream->active * stream->bufcount) return 0;
  const int position = voice_get_position(stream->voice);
  // A voice that does not play is the stall watch's, at the frame boundary.
  if (position < 0) return ay::kNoBufferDue;
  const int half = stream->len * stream->bufcount;
  const bool crossed = stream->active ? position < half : position >= half;
  if (crossed) return 0;
  // The voice's position moves when Allegro's mixer mixes a fragment, not
  // sample by sample: the time to the end of the half is counted from when
  // the position was first seen where it is, so that a look at a position
  // that has not moved does not push the moment later.
  static int seenPosition = -1;
  static uint64_t seenAt;
  const uint64_t now = __ay_MonotonicMicroseconds();
  if (position != seenPosition) {
    seenPosition = position;
    seenAt = now;
  }
  const auto left = static_cast<uint64_t>((stream->active ? 2 * half : half) - position);
  const uint64_t due = seenAt + left * kMicrosecondsPerSecond / ay::kSampleRate;
  return due > now ? due - now : 0;
}

}  // namespace

extern "C" uint64_t __ay_MicrosecondsToNextBuffer(void) {
  if constexpr (rt::platform::kStreamBufferMayWait) return ay::kNoBufferDue;
  else return toNextBuffer(__ay_audiostream);
}

/*
 * Timed write queue: appends audio events to the ring with their delay from
 * the previous event in whole output samples, carrying the fraction from
 * event to event so that the delays never drift from the tick count.
 *
 * Depends on the generators' enactment, which consumes the head.
 */
#include <algorithm>
#include <limits>

#include "sound/sound_private.h"

namespace {

// A full ring loses nothing: when an append would fill the last free record
// (and so make the queue read as empty), the oldest pending event is enacted
// now, ahead of its sample. The part of its delay not yet played moves to
// the event after it, so every later event keeps its due point. Without
// sound output, where nobody consumes, this only keeps the generators
// current; the carried delay then saturates instead of wrapping.
void enactOldestAhead() {
  const __ay_AudioEvent &head = __ay_AudioBuffer[__ay_AudioReadPtr];
  __ay_AudioEvent &next = __ay_AudioBuffer[(__ay_AudioReadPtr + 1) & ay::kRingMask];
  if (head.delay > __ay_AudioProcessTime) {
    const uint64_t carried = uint64_t{next.delay} + (head.delay - __ay_AudioProcessTime);
    next.delay = static_cast<uint32_t>(std::min<uint64_t>(carried, std::numeric_limits<uint32_t>::max()));
    __ay_AudioProcessTime = 0;
  } else {
    __ay_AudioProcessTime -= head.delay;
  }
  __ay_EnactAudioEvent();
}

}  // namespace

extern "C" {

void __ay_WriteAudioEvent(uint8_t reg, uint8_t value, uint32_t time) {
  const uint32_t i = __ay_AudioWritePtr;
  if (((i + 1) & ay::kRingMask) == __ay_AudioReadPtr) enactOldestAhead();
  __ay_AudioEvent &event = __ay_AudioBuffer[i];
  const __ay_AudioEvent &previous = __ay_AudioBuffer[(i - 1) & ay::kRingMask];
  event.value = value;
  event.reg = reg;
  event.time = time;
  // The stamps' difference stays a 32-bit difference (the tick count may
  // wrap); its product with 147 is formed in 64 bits, exact for any gap.
  const uint64_t d = uint64_t{time - previous.time} * ay::kSamplesPerTickNumerator + previous.remainder;
  event.delay = static_cast<uint32_t>(d / ay::kSamplesPerTickDenominator);
  event.remainder = static_cast<uint32_t>(d % ay::kSamplesPerTickDenominator);
  // An event for an empty queue whose due point the synthesis has already
  // passed falls due at the very next sample.
  if (i == __ay_AudioReadPtr && event.delay < __ay_AudioProcessTime) __ay_AudioProcessTime = event.delay;
  __ay_AudioWritePtr = (i + 1) & ay::kRingMask;
}

// A time marker's value means nothing; it is 0.
void __ay_AppendTimeMarker(void) { __ay_WriteAudioEvent(ay::kTimeMarkerEvent, 0, __ay_TotalTime); }

void __ay_ResetQueue(void) {
  __ay_AudioBuffer[ay::kRingMask].time = 0;
  __ay_AudioReadPtr = 0;
  __ay_AudioWritePtr = 0;
  __ay_AudioProcessTime = 0;
}
}

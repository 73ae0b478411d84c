/*
 * Audio output: the one Allegro audio stream that carries the chip to the
 * sound card, and the sound-tick clock that the cycle clock drives. Every
 * update fills each buffer that the stream has ready through the synthesis,
 * enacts at once the events that lag more than a buffer behind, and doubles
 * the buffer length when the output falls behind the emulation or halves
 * it, not below 4096 samples, when it keeps up. Also the start-up and
 * shut-down of the sound side and the stop and restart of the stream
 * around a display switch.
 *
 * Depends on Allegro's sound system and audio streams, the timed write
 * queue, the generators and the synthesis.
 */
#include "sound/sound_private.h"


namespace {

constexpr int kSampleBits = 16;
constexpr int kMono = 0;
constexpr int kVolume = 128;
constexpr int kCentre = 128;

// Whether the live stream has played through its first 16 buffers of
// emulated time, which only set the baseline of the lag (controlLatency).
bool streamSettled;

// The stream is looked at only when a buffer can be due: once a quarter of
// a buffer of emulated time has passed since the last look, and at every
// frame boundary. Between looks a charge costs the silent path's counters
// and one test: asking Allegro for a buffer on every charge cost several
// times the charge itself.
constexpr uint32_t kLooksPerBuffer = 4;
uint32_t lastLook;      // __ay_TotalTime at the last look
uint32_t lookInterval;  // ticks of a quarter of the current buffer, rounded up

bool queueEmpty() { return __ay_AudioReadPtr == __ay_AudioWritePtr; }

// Tries to create the stream with the current length. A failure leaves the
// handle null with the output still enabled: updates then ask for no buffer,
// as if none were due (the latency check still runs), and try again at most
// once a second of emulated time.
void startStream() {
  __ay_LastStreamAttempt = __ay_TotalTime;
  streamSettled = false;
  lookInterval = ay::samplesToTicks(__ay_CurrentBufferSize / kLooksPerBuffer);
  __ay_audiostream = play_audio_stream(static_cast<int>(__ay_CurrentBufferSize), kSampleBits, kMono,
                                       static_cast<int>(ay::kSampleRate), kVolume, kCentre);
}

// Allegro never receives a null stream: with none live there is nothing to
// stop.
void stopStream() {
  if (!__ay_audiostream) return;
  stop_audio_stream(__ay_audiostream);
  __ay_audiostream = nullptr;
}

void resize(uint32_t size) {
  stopStream();
  __ay_CurrentBufferSize = size;
  startStream();
}

uint32_t headAge() { return __ay_TotalTime - __ay_AudioBuffer[__ay_AudioReadPtr].time; }

// Enacts at once the events that lag the emulation by more than a buffer.
// The opening test, like the one that keeps it going, compares the age in
// samples with the buffer length, so a queue that is less than a buffer
// behind is left to the synthesis.
void catchUp(uint32_t ageAtStart) {
  if (ay::ticksToSamples(ageAtStart) <= __ay_CurrentBufferSize || queueEmpty()) return;
  do {
    __ay_EnactAudioEvent();
    if (queueEmpty()) break;
  } while (ay::ticksToSamples(headAge()) > __ay_CurrentBufferSize);
  // The next event's delay counts from the start of the next buffer.
  __ay_AudioProcessTime = 0;
}

void fillBuffers(uint32_t ageAtStart) {
  void *buffer = get_audio_stream_buffer(__ay_audiostream);
  if (!buffer) return;
  do {
    __ay_AudioUpdateFunction(static_cast<uint16_t *>(buffer), static_cast<int32_t>(__ay_CurrentBufferSize));
    free_audio_stream_buffer(__ay_audiostream);
    buffer = get_audio_stream_buffer(__ay_audiostream);
  } while (buffer);
  catchUp(ageAtStart);
}

void restartLatencyCount() {
  __ay_WrittenSamples = 0;
  __ay_SampleComparitor = 0;
}

// Compares the samples handed to the stream with the emulated time since
// the last reset, once 16 buffers of time have passed.
void controlLatency() {
  const uint32_t emulated = ay::ticksToSamples(__ay_SampleComparitor);
  if (emulated <= ay::kLatencyCheckBuffers * __ay_CurrentBufferSize) return;
  // A new stream hands out all its buffers at once and then none until the
  // device has played what it already held, which on many devices is far
  // more than the 3 buffers of 512 samples that make a lag; so the count
  // starts again once its first 16 buffers of time have passed: a device's
  // start-up latency is no lag.
  if (!streamSettled) {
    streamSettled = true;
    restartLatencyCount();
    return;
  }
  // The lag is the signed difference: a rebase can leave the written count
  // just below zero while the output is less than 3 buffers behind, and an
  // unsigned comparison would then miss every later lag, for good if the
  // output stalls.
  const int32_t lag = static_cast<int32_t>(emulated - __ay_WrittenSamples);
  if (lag > static_cast<int32_t>(ay::kLagBuffers * __ay_CurrentBufferSize)) {
    __ay_DoubleBufferSize();
    restartLatencyCount();
    return;
  }
  if (__ay_CurrentBufferSize > ay::kHalvingFloor) {
    __ay_HalveBufferSize();
    restartLatencyCount();
    return;
  }
  // Rebased only when the check changed nothing: counters just zeroed would
  // wrap, and for sizes above 8192 a rebase at 4 s would always come before
  // the 16 buffers of time that the check waits for, so that they could
  // never halve. For 4096 and less, 4 s is always beyond 16 buffers. The
  // rebase keeps the counters' difference.
  if (emulated > ay::kRebaseSamples) {
    __ay_SampleComparitor -= ay::kRebaseTicks;
    __ay_WrittenSamples -= ay::kRebaseSamples;
  }
}

[[gnu::noinline]] void serveStream() {
  lastLook = __ay_TotalTime;
  // Noted before the marker: for an empty queue it is the age of the record
  // that the marker is about to fill.
  const uint32_t ageAtStart = headAge();
  if (queueEmpty()) __ay_AppendTimeMarker();
  if (!__ay_audiostream && __ay_TotalTime - __ay_LastStreamAttempt >= ay::kTicksPerSecond) startStream();
  if (__ay_audiostream) fillBuffers(ageAtStart);
  controlLatency();
}

}  // namespace

extern "C" {

AUDIOSTREAM *__ay_audiostream;
int32_t __ay_AudioEnabled;
uint32_t __ay_CurrentBufferSize;
uint32_t __ay_SampleComparitor;
uint32_t __ay_LastStreamAttempt;

void __ay_Init(void) {
  __ay_ResetChip();
  restartLatencyCount();
  reserve_voices(1, 0);
  // Without a sound device Allegro falls back to its no-sound driver, whose
  // stream takes a few buffers and then none: the latency control would
  // double the length without end. The output is then Silent, as when no
  // stream can be created.
  const bool soundInstalled = install_sound(DIGI_AUTODETECT, MIDI_NONE, nullptr) == 0;
  lastLook = __ay_TotalTime;
  __ay_CurrentBufferSize = ay::kInitialBufferSize;
  __ay_audiostream = nullptr;
  if (soundInstalled) startStream();
  if (!__ay_audiostream) {
    __ay_AudioEnabled = 0;
    return;
  }
  __ay_AudioEnabled = -1;
  __ay_StartGenerators();
}

bool __ay_LooksWithin(uint32_t ticks) {
  return __ay_AudioEnabled && __ay_TotalTime + ticks - lastLook >= lookInterval;
}

// Runs at every charge of the clock; Silent, or while no buffer can be due,
// it is the two counters and one test.
void __ay_Update(unsigned int ticks) {
  __ay_TotalTime += ticks;
  __ay_SampleComparitor += ticks;
  if (__ay_LooksWithin(0)) serveStream();
}

void __ay_FrameUpdate(unsigned int ticks) {
  __ay_TotalTime += ticks;
  __ay_SampleComparitor += ticks;
  if (__ay_AudioEnabled) serveStream();
}

void __ay_Pause(void) { stopStream(); }

// A display switch restarts the stream with the kept length; nothing to do
// when the output is Silent or a stream is live.
void __ay_Unpause(void) {
  if (!__ay_AudioEnabled || __ay_audiostream) return;
  startStream();
}

// The length never grows beyond 32768 samples (0.74 s): at the cap the
// stream plays on as it is.
void __ay_DoubleBufferSize(void) {
  if (__ay_CurrentBufferSize >= ay::kLargestBufferSize) return;
  resize(__ay_CurrentBufferSize << 1);
}

void __ay_HalveBufferSize(void) { resize(__ay_CurrentBufferSize >> 1); }

// The output is Silent afterwards: nothing may create a stream once the
// sound system is gone; the next start-up enables it again.
void __ay_Exit(void) {
  stopStream();
  remove_sound();
  __ay_AudioEnabled = 0;
}
}

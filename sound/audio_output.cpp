/*
 * Audio output: the one Allegro audio stream that carries the chip to the
 * sound card, and the sound-tick clock that the cycle clock drives. Every
 * update fills each buffer that the stream has ready through the synthesis,
 * enacts at once the events that lag more than a buffer behind, and doubles
 * the buffer length when the output falls behind the emulation or halves
 * it, not below 4096 samples, when it keeps up. A stream that stops taking
 * sound (its sound server died) is found stalled and the sound output is
 * started anew, so that the sound comes back with the server. Also the
 * start-up and shut-down of the sound side and the stop and restart of the
 * stream around a display switch.
 *
 * Depends on Allegro's sound system and audio streams, the timed write
 * queue, the generators and the synthesis.
 */
#include <algorithm>

#include "sound/sound_private.h"

namespace {

constexpr int kSampleBits = 16;
constexpr int kMono = 0;
constexpr int kVolume = 128;
constexpr int kCentre = 128;

// Whether the live stream has played through its first 16 buffers of
// emulated time, which only set the baseline of the lag (controlLatency).
bool streamSettled;
// Whether Allegro's sound system runs; a stream can only be made while it
// does.
bool soundInstalled;

// The stream is looked at only when a buffer can be due: once a quarter of
// a buffer of emulated time has passed since the last look, and at every
// frame boundary. Between looks a charge costs the silent path's counters
// and one test: asking Allegro for a buffer on every charge cost several
// times the charge itself.
constexpr uint32_t kLooksPerBuffer = 4;
uint32_t lastLook;      // __ay_TotalTime at the last look
uint32_t lookInterval;  // ticks of a quarter of the current buffer, rounded up

bool installSound() {
  reserve_voices(1, 0);
  return install_sound(DIGI_AUTODETECT, MIDI_NONE, nullptr) == 0;
}

// Tries to create the stream with the current length. A failure leaves the
// handle null with the output still enabled: updates then ask for no buffer,
// as if none were due (the latency check still runs), and try again at most
// once a second of emulated time.
void startStream() {
  if (!soundInstalled) return;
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
  if (ay::ticksToSamples(ageAtStart) <= __ay_CurrentBufferSize || ay::queueEmpty()) return;
  do {
    __ay_EnactAudioEvent();
    if (ay::queueEmpty()) break;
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

// The stall watch. When its sound server dies, Allegro's ALSA driver hands
// out no buffer any more, and a new stream only its first few: the sound
// system itself must start again, which works once the server is back.
// While the server is frozen (stopped, not gone) the driver's shutdown
// waits inside ALSA until it runs again; nothing here can avoid that.
uint32_t lastSound;    // __ay_TotalTime when the stream last handed out a buffer
uint32_t lastRestart;  // __ay_TotalTime of the last restart of the output

// Sound ticks since the live stream (or the last attempt at one) last
// handed out a buffer or was made.
uint32_t quietTicks() { return std::min(__ay_TotalTime - lastSound, __ay_TotalTime - __ay_LastStreamAttempt); }

uint32_t bufferTicks(uint32_t buffers) {
  return static_cast<uint32_t>(uint64_t{buffers} * __ay_CurrentBufferSize * ay::kSamplesPerTickDenominator /
                               ay::kSamplesPerTickNumerator);
}

// Quiet for longer than a lag could be: a larger buffer would not bring
// such a stream back, so the latency control leaves the size alone.
bool streamQuiet() { return quietTicks() > bufferTicks(ay::kLagBuffers); }

// A live stream is stalled after a second without a buffer (two buffers'
// time for buffers of more than half a second, which a healthy stream
// hands out that seldom); with no sound system, the output is stalled.
uint32_t stallTicks() { return std::max(ay::kTicksPerSecond, bufferTicks(ay::kStalledBuffers)); }

bool outputStalled() {
  if (!soundInstalled) return true;
  return __ay_audiostream && quietTicks() >= stallTicks();
}

// Starts the sound system and the stream anew, at the first length. The
// chip, the queue of writes and the sound time are kept, so the music goes
// on where it is.
void restartOutput() {
  lastRestart = __ay_TotalTime;
  stopStream();
  remove_sound();
  soundInstalled = installSound();
  __ay_CurrentBufferSize = ay::kInitialBufferSize;
  restartLatencyCount();
  startStream();
}

// Restarts a stalled output at most once a second of emulated time: an
// attempt while the server is gone costs a few milliseconds, one that
// succeeds up to 0.2 s (measured with ALSA's jack plugin), so the sound
// comes back within about 1.2 s of the server's return.
void watchForStall(bool handedOut) {
  if (handedOut) lastSound = __ay_TotalTime;
  if (outputStalled() && __ay_TotalTime - lastRestart >= ay::kRestartTicks) restartOutput();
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
    if (streamQuiet()) return;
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
  if (ay::queueEmpty()) __ay_AppendTimeMarker();
  if (!__ay_audiostream && __ay_TotalTime - __ay_LastStreamAttempt >= ay::kTicksPerSecond) startStream();
  const uint32_t written = __ay_WrittenSamples;
  if (__ay_audiostream) fillBuffers(ageAtStart);
  watchForStall(__ay_WrittenSamples != written);
  controlLatency();
}

// The sound time moves on by the ticks charged, then the stream is looked
// at when `look` says so.
inline void advance(unsigned int ticks, bool look) {
  __ay_TotalTime += ticks;
  __ay_SampleComparitor += ticks;
  if (look) serveStream();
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
  // Without a sound device Allegro falls back to its no-sound driver, whose
  // stream takes a few buffers and then none: the latency control would
  // double the length without end. The output is then Silent, as when no
  // stream can be created.
  soundInstalled = installSound();
  lastLook = __ay_TotalTime;
  __ay_CurrentBufferSize = ay::kInitialBufferSize;
  __ay_audiostream = nullptr;
  lastSound = lastRestart = __ay_TotalTime;
  startStream();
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
void __ay_Update(unsigned int ticks) { advance(ticks, __ay_LooksWithin(ticks)); }

void __ay_FrameUpdate(unsigned int ticks) { advance(ticks, __ay_AudioEnabled != 0); }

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
// The sound is heard while a stream has handed out a buffer within the
// time after which it counts as stalled. A stream made anew after a stall
// counts only once it hands out one: the server may still be gone.
int rtSim_SoundActive(void) {
  const bool live = __ay_AudioEnabled && soundInstalled && __ay_audiostream && __ay_TotalTime - lastSound < stallTicks();
  return live ? -1 : 0;
}

void __ay_Exit(void) {
  stopStream();
  remove_sound();
  soundInstalled = false;
  __ay_AudioEnabled = 0;
}
}

/*
 * Audio output, the device's part: the one Allegro audio stream that
 * carries the chip to the sound card, and the sound-tick clock that the
 * cycle clock drives. Every update that can find a buffer due serves the
 * stream: each buffer that the stream lends out is filled through the
 * synthesis, once the hold (latency_control.cpp) has readied the lag for
 * it, and given back; after the serve the latency control judges the
 * window and may have the stream made anew at another length. A stream
 * that stops taking sound (its sound server died) is found stalled and the
 * sound output is started anew, so that the sound comes back with the
 * server. Also the start-up and shut-down of the sound side, with the
 * small device buffer asked of Allegro's ALSA driver, the stop and restart
 * of the stream around a display switch and the service of the stream
 * while the program waits for its frame.
 *
 * Depends on Allegro's configuration, sound system and audio streams, the
 * platform's own side of the sound system, the hold and latency control,
 * the generators and the synthesis.
 */
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "sound/output_private.h"

namespace {

constexpr int kSampleBits = 16;
constexpr int kMono = 0;
constexpr int kVolume = 128;
constexpr int kCentre = 128;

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

// Allegro's ALSA driver mixes one fragment each time its background thread
// runs, about every 10 ms, and by default holds several fragments of 1024
// frames: some 150 ms between a write and its sound. Fragments of 512 in
// a ring of 2 keep up with 44100 Hz at that pace and hold 23 ms; smaller
// ones cannot keep up (256 frames every 10 ms are 25600 a second). So the
// library asks for these itself, for the start of the sound system only,
// where neither the user's configuration nor the program set the driver's
// fragments; Allegro's configuration files are never written. Fragments
// that the user chose below what keeps up (441 frames) are raised to 512,
// and the program says so: with them the device plays its own silence,
// half a scale from the stream's, between the stream's fragments, and the
// sound jumps a hundred times a second.
constexpr int kDeviceFragmentFrames = 512;
constexpr int kDeviceFragments = 2;
constexpr long kFewestFramesKeepingUp = 441;

// The stream's first length, and the shortest that the latency control
// halves back to: 512 samples, or 256 where the library's own driver plays,
// whose thread mixes a period of 256 frames as soon as the device has room
// for one and so frees a half of one 256-sample buffer every 5.8 ms, each
// filled in time by a program that waits for what is due (key to sound
// 45 ms median against 55 with 512).
constexpr uint32_t kLibraryDriverBufferSize = 256;
uint32_t firstSize = ay::kInitialBufferSize;

bool installSound() {
  ay::takeSoundSystemMessages();
  ay::registerSoundDriver();
  reserve_voices(1, 0);
  const char *fragmentFrames = get_config_string("sound", "alsa_fragsize", nullptr);
  const bool chosen = fragmentFrames || get_config_string("sound", "alsa_numfrags", nullptr);
  const long chosenFrames = fragmentFrames ? std::strtol(fragmentFrames, nullptr, 0) : 0;
  const bool raised = fragmentFrames && chosenFrames < kFewestFramesKeepingUp;
  char settings[96];
  int length = 0;
  if (!chosen) {
    length = std::snprintf(settings, sizeof settings, "[sound]\nalsa_fragsize = %d\nalsa_numfrags = %d\n",
                           kDeviceFragmentFrames, kDeviceFragments);
  } else if (raised) {
    length = std::snprintf(settings, sizeof settings, "[sound]\nalsa_fragsize = %d\n", kDeviceFragmentFrames);
  }
  if (length > 0) override_config_data(settings, length);
  const bool installed = install_sound(DIGI_AUTODETECT, MIDI_NONE, nullptr) == 0;
  // A null override file ends the override, as Allegro documents.
  if (length > 0) override_config_file(nullptr);
  // The library's own driver, chosen ahead of Allegro's, keeps its periods
  // whatever the file says: nothing was raised for it.
  if (installed && raised && !ay::libraryDriverPlays()) ay::reportRaisedFragments(chosenFrames, kDeviceFragmentFrames);
  firstSize = installed && ay::libraryDriverPlays() ? kLibraryDriverBufferSize : ay::kInitialBufferSize;
  return installed;
}

// Tries to create the stream with the current length. A failure leaves the
// handle null with the output still enabled: updates then ask for no buffer,
// as if none were due (the latency check still runs), and try again at most
// once a second of emulated time.
void startStream() {
  if (!soundInstalled) return;
  __ay_LastStreamAttempt = __ay_TotalTime;
  ay::holdForNewStream();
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

void fillBuffers() {
  void *buffer = get_audio_stream_buffer(__ay_audiostream);
  for (uint32_t burst = 1; buffer; ++burst) {
    if (!ay::holdBeforeBuffer(burst)) return;
    __ay_AudioUpdateFunction(static_cast<uint16_t *>(buffer), static_cast<int32_t>(__ay_CurrentBufferSize));
    free_audio_stream_buffer(__ay_audiostream);
    buffer = get_audio_stream_buffer(__ay_audiostream);
  }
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
  __ay_CurrentBufferSize = firstSize;
  ay::restartLatencyCount();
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

[[gnu::noinline]] void serveStream() {
  lastLook = __ay_TotalTime;
  ay::timeServe();
  if (ay::queueEmpty()) __ay_AppendTimeMarker();
  if (!__ay_audiostream && __ay_TotalTime - __ay_LastStreamAttempt >= ay::kTicksPerSecond) startStream();
  const uint32_t written = __ay_WrittenSamples;
  if (__ay_audiostream) fillBuffers();
  watchForStall(__ay_WrittenSamples != written);
  ay::controlLatency();
}

// The sound time moves on by the ticks charged, then the stream is looked
// at when `look` says so.
inline void advance(unsigned int ticks, bool look) {
  __ay_TotalTime += ticks;
  __ay_SampleComparitor += ticks;
  if (look) serveStream();
}

}  // namespace

namespace ay {

uint32_t firstBufferSize() { return firstSize; }

// Quiet for longer than a lag could be: a larger buffer would not bring
// such a stream back, so the latency control leaves the size alone.
bool streamQuiet() { return quietTicks() > bufferTicks(kLagBuffers); }

}  // namespace ay

extern "C" {

AUDIOSTREAM *__ay_audiostream;
int32_t __ay_AudioEnabled;
uint32_t __ay_CurrentBufferSize;
uint32_t __ay_SampleComparitor;
uint32_t __ay_LastStreamAttempt;

void __ay_Init(void) {
  __ay_ResetChip();
  ay::restartLatencyCount();
  // Without a sound device Allegro falls back to its no-sound driver, whose
  // stream takes a few buffers and then none: the latency control would
  // double the length without end. The output is then Silent, as when no
  // stream can be created.
  soundInstalled = installSound();
  if (!soundInstalled) ay::reportNoSound();
  lastLook = __ay_TotalTime;
  __ay_CurrentBufferSize = firstSize;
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

bool __ay_LooksWithin(uint32_t ticks) { return __ay_AudioEnabled && __ay_TotalTime + ticks - lastLook >= lookInterval; }

// Runs at every charge of the clock; Silent, or while no buffer can be due,
// it is the two counters and one test.
void __ay_Update(unsigned int ticks) { advance(ticks, __ay_LooksWithin(ticks)); }

void __ay_FrameUpdate(unsigned int ticks) { advance(ticks, __ay_AudioEnabled != 0); }

void __ay_Idle(void) {
  if (__ay_AudioEnabled) serveStream();
}

void __ay_Pause(void) { stopStream(); }

// A display switch restarts the stream with the kept length, and fills it
// at once: the switch came at a frame boundary, and the program may now
// sleep most of a frame before its next charge looks at the stream. Nothing
// to do when the output is Silent or a stream is live.
void __ay_Unpause(void) {
  if (!__ay_AudioEnabled || __ay_audiostream) return;
  startStream();
  if (__ay_audiostream) serveStream();
}

// The length never grows beyond 32768 samples (0.74 s): at the cap the
// stream plays on as it is.
void __ay_DoubleBufferSize(void) {
  if (__ay_CurrentBufferSize >= ay::kLargestBufferSize) return;
  resize(__ay_CurrentBufferSize << 1);
}

void __ay_HalveBufferSize(void) { resize(__ay_CurrentBufferSize >> 1); }

// The sound is heard while a stream has handed out a buffer within the
// time after which it counts as stalled. A stream made anew after a stall
// counts only once it hands out one: the server may still be gone.
int rtSim_SoundActive(void) {
  const bool live =
      __ay_AudioEnabled && soundInstalled && __ay_audiostream && __ay_TotalTime - lastSound < stallTicks();
  return live ? -1 : 0;
}

// The output is Silent afterwards: nothing may create a stream once the
// sound system is gone; the next start-up enables it again.
void __ay_Exit(void) {
  stopStream();
  remove_sound();
  soundInstalled = false;
  __ay_AudioEnabled = 0;
}
}

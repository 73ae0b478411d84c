/*
 * Audio output: the one Allegro audio stream that carries the chip to the
 * sound card, and the sound-tick clock that the cycle clock drives. Every
 * update fills each buffer that the stream has ready through the
 * synthesis, which plays every queued write a fixed latency after its
 * emulated time (the hold below): so that writes keep their spacing to the
 * sample, as they do offline. The buffer length is doubled only when the
 * device plays less than real time because the stream was not served in
 * time, which a longer buffer mends, and halved back, down to the first
 * length, once the shorter one would be served in time. A stream that
 * stops taking sound (its sound server died) is found stalled and the
 * sound output is started anew, so that the sound comes back with the
 * server. Also the start-up and shut-down of the sound side, with the
 * small device buffer asked of Allegro's ALSA driver, the stop and restart
 * of the stream around a display switch and the service of the stream
 * while the program waits for its frame.
 *
 * Depends on Allegro's configuration, sound system and audio streams, the
 * monotonic clock, the timed write queue, the generators and the synthesis.
 */
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "sound/output_private.h"

namespace {

constexpr int kSampleBits = 16;
constexpr int kMono = 0;
constexpr int kVolume = 128;
constexpr int kCentre = 128;

// Whether the live stream has played through its first latency window,
// whose start-up burst of buffers says nothing about the device's pace.
bool streamSettled;
// The most buffers that the live stream handed out at one serve: a device
// of long fragments hands out several at once, which the lag must cover.
uint32_t largestBurst;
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
uint32_t firstBufferSize = ay::kInitialBufferSize;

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
  firstBufferSize = installed && ay::libraryDriverPlays() ? kLibraryDriverBufferSize : ay::kInitialBufferSize;
  return installed;
}

// Tries to create the stream with the current length. A failure leaves the
// handle null with the output still enabled: updates then ask for no buffer,
// as if none were due (the latency check still runs), and try again at most
// once a second of emulated time.
void startStream() {
  if (!soundInstalled) return;
  __ay_LastStreamAttempt = __ay_TotalTime;
  streamSettled = false;
  largestBurst = 0;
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

// Readies the lag for the next buffer: whether it is to be filled now.
bool holdBeforeBuffer() {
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

// Real-time service of the stream: the longest time between two serves in
// the latency window, which says whether the stream could have starved.
uint64_t lastServeMicroseconds;
uint64_t longestServeGap;
uint64_t windowStartMicroseconds;

void fillBuffers() {
  void *buffer = get_audio_stream_buffer(__ay_audiostream);
  for (uint32_t burst = 1; buffer; ++burst) {
    largestBurst = std::max(largestBurst, burst);
    if (!holdBeforeBuffer()) return;
    __ay_AudioUpdateFunction(static_cast<uint16_t *>(buffer), static_cast<int32_t>(__ay_CurrentBufferSize));
    free_audio_stream_buffer(__ay_audiostream);
    buffer = get_audio_stream_buffer(__ay_audiostream);
  }
}

void restartLatencyCount() {
  __ay_WrittenSamples = 0;
  __ay_SampleComparitor = 0;
  windowStartMicroseconds = lastServeMicroseconds = __ay_MonotonicMicroseconds();
  longestServeGap = 0;
  minimumSlack = std::numeric_limits<int32_t>::max();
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
  __ay_CurrentBufferSize = firstBufferSize;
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

// The latency window: at least 16 buffers and half a second of emulated
// time. At its end the samples that the stream took are compared with the
// real time that passed, which is what the device played: a device that
// took less than real time, by more than 3 buffers and its largest burst,
// lost sound. A longer
// buffer brings that back only when the stream went unserved for longer
// than its ring of buffers (two at least) held; a device that is itself
// slower than real time, or that asks for buffers in irregular bursts, is
// no reason to grow. The length comes back down, to the first length,
// once the stream is served often enough for the shorter ring.
uint32_t windowSamples() {
  return std::max(ay::kLatencyCheckBuffers * __ay_CurrentBufferSize, ay::kLatencyWindowSamples);
}

// Microseconds that a ring of n buffers of the current length plays.
uint64_t ringMicroseconds(uint32_t buffers) {
  return uint64_t{buffers} * __ay_CurrentBufferSize * 1000000 / ay::kSampleRate;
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
  const bool quiet = streamQuiet() || __ay_WrittenSamples == 0;
  if (quiet) {
    // Neither grown nor shrunk.
  } else if (!deviceKeepsUp && starved) {
    __ay_DoubleBufferSize();
  } else if (__ay_CurrentBufferSize > firstBufferSize && longestServeGap < ringMicroseconds(1) * 3 / 4) {
    // Served within three quarters of the ring of the halved length, which
    // is one buffer of the current length.
    __ay_HalveBufferSize();
  }
  restartLatencyCount();
}

[[gnu::noinline]] void serveStream() {
  lastLook = __ay_TotalTime;
  const uint64_t now = __ay_MonotonicMicroseconds();
  longestServeGap = std::max(longestServeGap, now - lastServeMicroseconds);
  lastServeMicroseconds = now;
  if (ay::queueEmpty()) __ay_AppendTimeMarker();
  if (!__ay_audiostream && __ay_TotalTime - __ay_LastStreamAttempt >= ay::kTicksPerSecond) startStream();
  const uint32_t written = __ay_WrittenSamples;
  if (__ay_audiostream) fillBuffers();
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
  if (!soundInstalled) ay::reportNoSound();
  lastLook = __ay_TotalTime;
  __ay_CurrentBufferSize = firstBufferSize;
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

// The output is Silent afterwards: nothing may create a stream once the
// sound system is gone; the next start-up enables it again.
// The sound is heard while a stream has handed out a buffer within the
// time after which it counts as stalled. A stream made anew after a stall
// counts only once it hands out one: the server may still be gone.
int rtSim_SoundActive(void) {
  const bool live =
      __ay_AudioEnabled && soundInstalled && __ay_audiostream && __ay_TotalTime - lastSound < stallTicks();
  return live ? -1 : 0;
}

void __ay_OutputState(uint32_t *buffer, int32_t *hold) {
  const bool live = __ay_audiostream != nullptr;
  *buffer = live ? __ay_CurrentBufferSize : 0;
  *hold = live && !ay::queueEmpty() ? lagSamples() : 0;
}

void __ay_Exit(void) {
  stopStream();
  remove_sound();
  soundInstalled = false;
  __ay_AudioEnabled = 0;
}
}

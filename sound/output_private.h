/*
 * Sound side, private: the audio output's part, which carries the chip's
 * samples to the platform: Allegro's live stream and its buffer sizes, the
 * latency window that judges the device's pace, the monotonic clock it
 * judges by, what the live output's two parts (the device's and the hold
 * and latency control) ask of each other, and the platform's own side of
 * the sound system. For the output's files (the live output's two parts,
 * the offline output, the stream's due time, the ALSA driver and messages)
 * and their tests; the chip's own files need none of it. C++ only.
 *
 * Depends on the chip's private header and the library's door to its
 * platform (Allegro).
 */
#ifndef RTSIM_OUTPUT_PRIVATE_H
#define RTSIM_OUTPUT_PRIVATE_H

#include <cstdint>

#include "runtime/platform.h"
#include "sound/sound_private.h"

namespace ay {
// Stream buffer sizes in samples.
constexpr uint32_t kInitialBufferSize = 512;
constexpr uint32_t kLargestBufferSize = 32768;
// The latency window lasts 16 buffers, and half a second at least, of
// emulated time; a device that played more than 3 buffers less than real
// time in it lost sound. Allegro's ring of stream buffers holds 2 at
// least.
constexpr uint32_t kLatencyCheckBuffers = 16;
constexpr uint32_t kLatencyWindowSamples = AY_SAMPLE_RATE / 2;
constexpr uint32_t kLagBuffers = 3;
constexpr uint32_t kSmallestRing = 2;
constexpr uint32_t kSamplesPerFrame = 882;  // 70908 ticks, exactly
// A live stream that hands out no buffer for a second of emulated time (or
// for 2 buffers' time, when that is longer) is stalled; the output is then
// started anew at most once a second.
constexpr uint32_t kStalledBuffers = 2;
constexpr uint32_t kRestartTicks = kTicksPerSecond;
}  // namespace ay

extern "C" {
extern AUDIOSTREAM *__ay_audiostream;    // the live stream, or null
extern int32_t __ay_AudioEnabled;        // -1 when start-up got a stream, else 0
extern uint32_t __ay_CurrentBufferSize;  // samples a stream buffer
extern uint32_t __ay_SampleComparitor;   // sound ticks since the last latency reset
extern uint32_t __ay_LastStreamAttempt;  // __ay_TotalTime of the last stream creation tried

void __ay_DoubleBufferSize(void);
void __ay_HalveBufferSize(void);
// Microseconds on the system's monotonic clock: the real time against
// which the latency control judges what the device played.
uint64_t __ay_MonotonicMicroseconds(void);
}

// The live output's two parts. The device's (sound/audio_output.cpp) makes,
// serves and watches Allegro's stream; before each buffer that the stream
// lends out, and after each serve, it asks the hold and latency control
// (sound/latency_control.cpp), which may have it resize the stream
// (__ay_DoubleBufferSize, __ay_HalveBufferSize).
namespace ay {
// The hold and latency control's, for the device.
// A new stream: its first latency window only starts the count, and its
// bursts of buffers are still to be seen.
void holdForNewStream();
// Readies the lag for the next buffer, the `burst`-th (from 1) that the
// stream lends out at this serve: whether it is to be filled now.
bool holdBeforeBuffer(uint32_t burst);
// At each serve, before its buffers: the real time since the last serve.
void timeServe();
// The latency window starts afresh (a start-up, a restart of the output).
void restartLatencyCount();
// After each serve: at the end of a latency window, the stream's length
// is judged, and doubled or halved.
void controlLatency();

// The device's, for the latency control.
// The stream's first length, and the shortest it is halved back to.
uint32_t firstBufferSize();
// Whether the stream has handed out nothing for longer than a lag could
// be: the stall watch's business, not a reason to resize.
bool streamQuiet();
}  // namespace ay

// The platform's own side of the sound system: on the desktop, alsa-lib's
// messages and the library's own ALSA driver (sound/alsa_*.cpp); the
// browser's build has neither (sound/browser_sound_system.cpp).
namespace ay {
// Before every start of Allegro's sound system: the library's own driver
// is put into Allegro's registry, where it is not yet.
void registerSoundDriver();
// Whether the library's own driver plays the sound.
bool libraryDriverPlays();
// Before every start of Allegro's sound system: the sound library's own
// messages are taken in, not printed.
void takeSoundSystemMessages();
// Once, where the program's start found no sound device: one line on
// standard error that says so, unless RTSIM_QUIET asks for none.
void reportNoSound();
// Once, where Allegro's own ALSA driver plays with fragments raised from
// the user's choice: one line on standard error that says so, unless
// RTSIM_QUIET asks for none.
void reportRaisedFragments(long chosen, int raisedTo);
}  // namespace ay

#endif  // RTSIM_OUTPUT_PRIVATE_H

// Test double for Allegro's sound system, audio streams, their voice's
// position and the configuration the sound start-up reads, and for the
// monotonic clock of the latency control: records every call, refuses
// stream creations or the sound driver when told, and hands out as many
// stream buffers as a test makes due. Linked into a test binary, it
// replaces the real calls for the library in that binary.
#ifndef RTSIM_TESTS_STREAM_DOUBLE_H
#define RTSIM_TESTS_STREAM_DOUBLE_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <allegro.h>

namespace streamdouble {

// Each call as "name arg arg ...", e.g. "play_audio_stream 512 16 0 44100 128 128".
extern std::vector<std::string> calls;
extern int installResult;                 // what install_sound returns; 0 is success
extern int refusals;                      // play_audio_stream calls still to refuse
extern int buffersDue;                    // buffers get_audio_stream_buffer hands out before it gives null
extern int badHandles;                    // stream calls that got null or a stream that is not live
extern uint64_t samplesPlayed;            // in the buffers handed back
extern std::vector<uint16_t> lastBuffer;  // the last buffer handed back
// Called inside install_sound when set: what happens while the sound
// driver starts (which takes seconds with a busy sound server).
extern void (*whileInstalling)();
extern bool recording;                  // while set, every buffer handed back is kept
extern DIGI_DRIVER *registeredDriver;   // the last driver put into Allegro's registry
extern std::vector<uint16_t> recorded;  // in turn

// Allegro's configuration as the library sees it: the values that the
// user's files hold ("section/name" -> value), the overrides given, in
// turn (an empty string for the end of one, by a null override file), and
// the override in force when install_sound was last called.
extern std::map<std::string, std::string> configuration;
extern std::vector<std::string> overrides;
extern std::string overrideAtInstall;
// The monotonic clock that the latency control reads, in microseconds.
extern uint64_t nowMicroseconds;
// Where the live stream's voice plays, in samples of its two halves; the
// stream keeps Allegro's count of the half it fills next.
extern int voicePosition;

void reset();
AUDIOSTREAM *live();  // the stream that play_audio_stream made last and nobody stopped, or null
// The calls made since the given number of calls, without the buffer traffic.
std::vector<std::string> controlCallsSince(size_t start);
// The streams that play_audio_stream was asked for, refused or made.
int streamsAskedFor();
// The buffers asked for: one each time the library looks at the stream,
// and one more for each buffer it was handed.
size_t bufferRequests();

}  // namespace streamdouble

#endif

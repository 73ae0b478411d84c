/*
 * Stands in for Allegro's sound calls with functions that log themselves in `calls` and answer
 * from variables a test sets beforehand. One stream at most is live: play_audio_stream makes it,
 * buffers are lent and handed back one at a time, and stop_audio_stream ends it. Handles that
 * don't match the live stream are counted in badHandles, so a test can check the count at its end.
 * The state is global, so tests sharing a binary call reset() between them.
 */
#include "tests/support/stream_double.h"

#include <algorithm>
#include <memory>

namespace streamdouble {

std::vector<std::string> calls;
int installResult;
int refusals;
int buffersDue;
int badHandles;
uint64_t samplesPlayed;
std::vector<uint16_t> lastBuffer;
void (*whileInstalling)();
bool recording;
std::vector<uint16_t> recorded;
std::map<std::string, std::string> configuration;
std::vector<std::string> overrides;
std::string overrideAtInstall;
uint64_t nowMicroseconds;
DIGI_DRIVER *registeredDriver;
int voicePosition;

namespace {
struct Stream {
  AUDIOSTREAM handle{};
  std::vector<uint16_t> buffer;
  bool lent = false;
};
std::vector<std::unique_ptr<Stream>> made;  // kept to the end, so stale handles stay recognisable
Stream *current;
std::string override;  // the override in force

// Compares addresses only, so a stale or null handle is counted without being dereferenced.
Stream *check(AUDIOSTREAM *s) {
  if (current && s == &current->handle) return current;
  ++badHandles;
  return nullptr;
}
}  // namespace

// Streams in `made` survive, so a handle from before the reset still counts as bad afterwards.
void reset() {
  calls.clear();
  installResult = 0;
  refusals = 0;
  buffersDue = 0;
  badHandles = 0;
  samplesPlayed = 0;
  lastBuffer.clear();
  whileInstalling = nullptr;
  recording = false;
  recorded.clear();
  configuration.clear();
  overrides.clear();
  overrideAtInstall.clear();
  override.clear();
  nowMicroseconds = 0;
  voicePosition = 0;
  current = nullptr;
}

AUDIOSTREAM *live() { return current ? &current->handle : nullptr; }

int streamsAskedFor() {
  int n = 0;
  // rfind from position 0 matches only at the start of the entry, whatever arguments follow.
  // Refused calls count too, since play_audio_stream logs before it refuses.
  for (const std::string &c : calls) n += c.rfind("play_audio_stream", 0) == 0;
  return n;
}

size_t bufferRequests() {
  return static_cast<size_t>(std::count(calls.begin(), calls.end(), "get_audio_stream_buffer"));
}

// `start` is a calls.size() taken earlier; one at or past the end gives an empty list.
std::vector<std::string> controlCallsSince(size_t start) {
  std::vector<std::string> out;
  for (size_t i = start; i < calls.size(); ++i) {
    if (calls[i] != "get_audio_stream_buffer" && calls[i] != "free_audio_stream_buffer") out.push_back(calls[i]);
  }
  return out;
}

}  // namespace streamdouble

using namespace streamdouble;

// Allegro's registry of drivers is filled by allegro_init, which the
// double's tests do not call: a driver registered is only noted.
extern "C" void _unix_register_digi_driver(int, DIGI_DRIVER *driver, int, int) { registeredDriver = driver; }

extern "C" void reserve_voices(int digi, int midi) {
  calls.push_back("reserve_voices " + std::to_string(digi) + " " + std::to_string(midi));
}

extern "C" int install_sound(int digi, int midi, const char *cfg) {
  calls.push_back("install_sound " + std::to_string(digi) + " " + std::to_string(midi) + (cfg ? " path" : " null"));
  // Runs before the override is captured, so an override changed by the hook is the one
  // overrideAtInstall shows.
  if (whileInstalling) whileInstalling();
  overrideAtInstall = override;
  return installResult;
}

extern "C" const char *get_config_string(const char *section, const char *name, const char *def) {
  // A null section looks up "/name". The returned pointer belongs to the map entry and lasts only
  // until that entry changes or reset() clears it.
  const auto found = configuration.find(std::string(section ? section : "") + "/" + name);
  return found == configuration.end() ? def : found->second.c_str();
}

extern "C" void override_config_data(const char *data, int length) {
  override = std::string(data, static_cast<size_t>(length));
  overrides.push_back(override);
}

// Only its end, with a null file, is used.
extern "C" void override_config_file(const char *filename) {
  if (filename) ++badHandles;
  override.clear();
  overrides.push_back(override);
}

extern "C" uint64_t __ay_MonotonicMicroseconds(void) { return nowMicroseconds; }

extern "C" void remove_sound(void) { calls.push_back("remove_sound"); }

extern "C" AUDIOSTREAM *play_audio_stream(int len, int bits, int stereo, int freq, int vol, int pan) {
  calls.push_back("play_audio_stream " + std::to_string(len) + " " + std::to_string(bits) + " " +
                  std::to_string(stereo) + " " + std::to_string(freq) + " " + std::to_string(vol) + " " +
                  std::to_string(pan));
  if (current) ++badHandles;  // the playing stream would be lost
  // A refusal leaves `current` as it was; with refusals at 2, two calls return null and the third
  // makes a stream.
  if (refusals > 0) {
    --refusals;
    return nullptr;
  }
  made.push_back(std::make_unique<Stream>());
  current = made.back().get();
  current->handle.len = len;
  // One buffer a half, the first half playing and the second filled, as
  // a stream that has handed out its first buffers.
  current->handle.bufcount = 1;
  current->handle.bufnum = 0;
  current->handle.active = 0;
  current->buffer.resize(len);
  return &current->handle;
}

extern "C" void *get_audio_stream_buffer(AUDIOSTREAM *s) {
  calls.push_back("get_audio_stream_buffer");
  Stream *stream = check(s);
  // A second request while a buffer is still out gets null and does not use up buffersDue.
  if (!stream || stream->lent || buffersDue <= 0) return nullptr;
  --buffersDue;
  stream->lent = true;
  // Allegro's own book-keeping: the half that is filled next.
  AUDIOSTREAM &h = stream->handle;
  // With bufcount 1, the first request finds bufnum 0 == 0 * 1 and turns active to 1; the
  // hand-back makes bufnum 1, so the next request finds 1 == 1 * 1 and turns active back to 0.
  if (h.bufnum == h.active * h.bufcount) h.active = 1 - h.active;
  // A sample the caller fails to write shows up as 0xAAAA in lastBuffer instead of as leftover
  // data.
  std::fill(stream->buffer.begin(), stream->buffer.end(), 0xAAAA);
  return stream->buffer.data();
}

extern "C" void free_audio_stream_buffer(AUDIOSTREAM *s) {
  calls.push_back("free_audio_stream_buffer");
  Stream *stream = check(s);
  if (!stream || !stream->lent) {
    ++badHandles;
    return;
  }
  stream->lent = false;
  // Wraps over both halves: 0, 1, 0 with bufcount 1.
  s->bufnum = (s->bufnum + 1) % (2 * s->bufcount);
  samplesPlayed += stream->buffer.size();
  lastBuffer = stream->buffer;
  if (recording) recorded.insert(recorded.end(), stream->buffer.begin(), stream->buffer.end());
}

extern "C" int voice_get_position(int) { return voicePosition; }

extern "C" void stop_audio_stream(AUDIOSTREAM *s) {
  calls.push_back("stop_audio_stream");
  if (check(s)) current = nullptr;
}

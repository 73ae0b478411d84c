/*
 * The web layer's sound: Allegro's sound system and its audio stream on
 * Web Audio. The page holds the sound device (page/rtsim.js): a queue of
 * samples that an AudioWorklet plays at 44100 Hz, on the audio clock. A
 * stream's buffer is due when the device has room for it, as a sound
 * card's is once it has played what came before; the samples go to the
 * device as the buffer is handed back.
 *
 * One stream at a time, of 16-bit mono samples at 44100 Hz (what the
 * library plays): any other is refused.
 *
 * Depends on the page's script.
 */
#include <allegro.h>
#include <emscripten/emscripten.h>

#include <cstdint>
#include <cstdlib>

#include "web/web.h"

struct AUDIOSTREAM {
  int len;
  double gain;
  uint16_t *buffer;
  bool lent;  // between get_audio_stream_buffer and free_audio_stream_buffer
};

namespace {

constexpr int kSampleRate = 44100;
constexpr int kBits = 16;
constexpr int kLargestVolume = 255;

bool installed;
AUDIOSTREAM *live;

EM_JS(int, openDevice, (), { return Module.rtsim.audio.open(); });
EM_JS(void, closeDevice, (), { Module.rtsim.audio.close(); });
EM_JS(int, roomOnDevice, (int len), { return Module.rtsim.audio.room(len); });
EM_JS(void, countStream, (int len), { Module.rtsim.audio.streams.push(len); });
EM_JS(void, playOnDevice, (const uint16_t *samples, int count, double gain),
      { Module.rtsim.audio.play(samples, count, gain); });

}  // namespace

extern "C" {

// The page's one device serves every stream: the voices are not counted.
void reserve_voices(int, int) {}

int install_sound(int, int, const char *) {
  if (!installed) installed = openDevice() != 0;
  return installed ? 0 : -1;
}

void remove_sound(void) {
  if (live) stop_audio_stream(live);
  if (installed) closeDevice();
  installed = false;
}

AUDIOSTREAM *play_audio_stream(int len, int bits, int stereo, int freq, int vol, int) {
  if (!installed || live || len <= 0 || bits != kBits || stereo || freq != kSampleRate) return nullptr;
  auto *stream = static_cast<AUDIOSTREAM *>(std::malloc(sizeof(AUDIOSTREAM)));
  uint16_t *buffer = static_cast<uint16_t *>(std::malloc(sizeof(uint16_t) * static_cast<size_t>(len)));
  if (!stream || !buffer) {
    std::free(stream);
    std::free(buffer);
    return nullptr;
  }
  *stream = AUDIOSTREAM{len, static_cast<double>(vol) / kLargestVolume, buffer, false};
  live = stream;
  countStream(len);
  return stream;
}

// What the stream handed to the device plays on: a new stream's samples
// follow it without a gap.
void stop_audio_stream(AUDIOSTREAM *stream) {
  if (!stream) return;
  if (stream == live) live = nullptr;
  std::free(stream->buffer);
  std::free(stream);
}

void *get_audio_stream_buffer(AUDIOSTREAM *stream) {
  web::catchUp();
  if (!stream || stream != live) return nullptr;
  if (!stream->lent) {
    if (!roomOnDevice(stream->len)) return nullptr;
    stream->lent = true;
  }
  return stream->buffer;
}

void free_audio_stream_buffer(AUDIOSTREAM *stream) {
  if (!stream || stream != live || !stream->lent) return;
  stream->lent = false;
  playOnDevice(stream->buffer, stream->len, stream->gain);
}
}

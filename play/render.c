/*
 * Rendering offline: the library runs the machine with no window, no sound
 * device and no pacing, the player plays the file once, and after each
 * frame the samples that the frame made due are pulled from the chip and
 * written to the WAV file: band-limited, for listening, or the exact
 * samples that the audio stream would play. As fast as the machine allows:
 * hundreds of times real time.
 *
 * Depends on the library's offline mode and PSG player, and the WAV file.
 */
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <rtsim/rtsim.h>

#include "play.h"
#include "wav.h"

enum { PULL = 4096 };

enum Pulled { WRITE_FAILED, PULLED, FULL };

/* Pulls what is due, up to `limit` samples in all when that is not
 * negative. */
static enum Pulled pull(WavFile *wav, long *written, long limit, int exact) {
  uint16_t chip[PULL];
  float band_limited[PULL];
  for (;;) {
    const long left = limit < 0 ? PULL : limit - *written;
    const int want = left < PULL ? (int)left : PULL;
    const int n = exact ? rtSim_RenderSamples(chip, want) : rtSim_RenderBandLimited(band_limited, want);
    if (n == 0) return PULLED;
    const int taken = exact ? wav_write(wav, chip, n) : wav_write_band_limited(wav, band_limited, n);
    if (taken < 0) return WRITE_FAILED;
    *written += taken;
    if (taken < n) return FULL;
  }
}

/* Where the render ends when the WAV is full: one line, with the time. */
static void say_full(const char *path, long written) {
  const long seconds = written / AY_SAMPLE_RATE;
  fprintf(stderr,
          "rtsim-play: %s: a WAV file holds no more: the render ends at %ld:%02ld:%02ld.%03ld of the music "
          "(%ld samples)\n",
          path, seconds / 3600, seconds / 60 % 60, seconds % 60, written % AY_SAMPLE_RATE * 1000 / AY_SAMPLE_RATE,
          written);
}

int render_wav(const char *psg, const char *path, long samples, int exact, uint32_t most) {
  /* The output is checked, and its file started, before anything else:
   * a refused one is reported with nothing touched. */
  const char *why = NULL;
  WavFile *wav = wav_create(path, psg, most, &why);
  if (!wav) {
    fprintf(stderr, "rtsim-play: %s: %s\n", path, why);
    return 1;
  }
  if (!rtSim_InitOffline()) {
    fputs("rtsim-play: the library could not start offline\n", stderr);
    wav_abandon(wav);
    rt_Exit();
    return 1;
  }
  int status = 1;
  if (!psg_OpenFile(psg, 0)) {
    fprintf(stderr, "rtsim-play: %s: cannot be played\n", psg);
    wav_abandon(wav);
  } else {
    long written = 0;
    enum Pulled pulled = PULLED;
    /* Each frame's writes, then the rest of the frame, then its samples. */
    while (pulled == PULLED && (samples < 0 || written < samples) && psg_Update()) {
      rt_WaitEvent(RT_EVENT_FRAME);
      pulled = pull(wav, &written, samples, exact);
    }
    if (pulled == FULL) say_full(path, written);
    if (pulled == WRITE_FAILED) {
      fprintf(stderr, "rtsim-play: %s: cannot write: %s\n", path, strerror(errno));
      wav_abandon(wav);
    } else if (!wav_finish(wav, &why)) {
      fprintf(stderr, "rtsim-play: %s: %s\n", path, why);
    } else {
      status = 0;
    }
  }
  psg_CloseFile();
  rt_Exit();
  return status;
}

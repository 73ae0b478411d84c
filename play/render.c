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

/* Pulls what is due, up to `limit` samples in all when that is not
 * negative; 0 when writing failed. */
static int pull(WavFile *wav, long *written, long limit, int exact) {
  uint16_t chip[PULL];
  float band_limited[PULL];
  for (;;) {
    const long left = limit < 0 ? PULL : limit - *written;
    const int want = left < PULL ? (int)left : PULL;
    const int n = exact ? rtSim_RenderSamples(chip, want) : rtSim_RenderBandLimited(band_limited, want);
    if (n == 0) return 1;
    if (!(exact ? wav_write(wav, chip, n) : wav_write_band_limited(wav, band_limited, n))) return 0;
    *written += n;
  }
}

int render_wav(const char *psg, const char *path, long samples, int exact) {
  if (!rtSim_InitOffline()) {
    fputs("rtsim-play: the library could not start offline\n", stderr);
    rt_Exit();
    return 1;
  }
  int status = 1;
  WavFile *wav = NULL;
  if (!psg_OpenFile(psg, 0)) {
    fprintf(stderr, "rtsim-play: %s: cannot be played\n", psg);
  } else if (!(wav = wav_create(path))) {
    fprintf(stderr, "rtsim-play: %s: cannot write: %s\n", path, strerror(errno));
  } else {
    long written = 0;
    int ok = 1;
    /* Each frame's writes, then the rest of the frame, then its samples. */
    while (ok && (samples < 0 || written < samples) && psg_Update()) {
      rt_WaitEvent(RT_EVENT_FRAME);
      ok = pull(wav, &written, samples, exact);
    }
    if (ok && wav_finish(wav)) {
      status = 0;
    } else {
      if (!ok) wav_abandon(wav);
      fprintf(stderr, "rtsim-play: %s: cannot write: %s\n", path, strerror(errno));
    }
  }
  psg_CloseFile();
  rt_Exit();
  return status;
}

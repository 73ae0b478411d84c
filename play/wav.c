/*
 * The WAV file: a 44-byte header (RIFF, PCM, 1 channel, 44100 Hz, 16 bits)
 * and the samples, little-endian, through the machine's output stage.
 *
 * The output stage is the coupling capacitor between the chip and the
 * listener: a first-order high-pass filter at about 6.9 Hz (a pole of
 * 1 - 2^-10 at 44100 Hz), below hearing, which removes the chip's DC
 * offset, so that silence is 0 and every sound is centred on it. For the
 * exact samples the filter's output always lies within the chip's range on
 * either side of 0 (it is the sample minus a running average of samples in
 * that range), so a gain of 2/3 fits even the largest swing, all three
 * channels jumping from silence to full volume, into 16 bits without
 * clipping. Band-limited samples ring after a step, by up to about 9 % of
 * it: only near so large a swing can the ringing's peak pass 16 bits, and
 * it is then held at the limit. Integer arithmetic from the samples on:
 * the same samples give the same bytes everywhere.
 *
 * Depends on the C library's stdio and POSIX files (mkstemp, rename).
 */
#define _POSIX_C_SOURCE 200809L
#include "wav.h"

#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <rtsim/rtsim_constants.h>

enum { BITS = 16, HEADER_BYTES = 44, CHUNK = 4096 };
/* The most that the header's 32-bit sizes can count (13.5 hours). */
static const uint32_t kMostSamples = (UINT32_MAX - (HEADER_BYTES - 8)) / (BITS / 8);
static const char kTemporarySuffix[] = ".partial-XXXXXX";

/* The running average in 1/2^14 of a sample: the chip's largest sample,
 * 49149, times 2^14 fits a signed 32-bit number, with room for a
 * band-limited sample's ringing beyond it. */
enum { FRACTION_BITS = 14, HIGH_PASS_SHIFT = 10 };
static const float kFractionScale = 1 << FRACTION_BITS;
/* 2/3 in 1/2^16: 49149 x 2/3 = 32766. */
enum { GAIN = 43690, GAIN_BITS = 16 };
_Static_assert((-3 >> 1) == -2, "the filter needs >> to round down for negative numbers");

struct WavFile {
  FILE *file;
  char *temporary;
  char *path;
  uint32_t samples;
  int32_t average;
};

static void put16(unsigned char *p, unsigned v) {
  p[0] = (unsigned char)v;
  p[1] = (unsigned char)(v >> 8);
}

static void put32(unsigned char *p, uint32_t v) {
  put16(p, v & 0xFFFF);
  put16(p + 2, v >> 16);
}

static int write_header(WavFile *w) {
  unsigned char h[HEADER_BYTES];
  const uint32_t data = w->samples * (BITS / 8);
  memcpy(h, "RIFF", 4);
  put32(h + 4, 36 + data);
  memcpy(h + 8, "WAVEfmt ", 8);
  put32(h + 16, 16);
  put16(h + 20, 1); /* PCM */
  put16(h + 22, 1); /* mono */
  put32(h + 24, AY_SAMPLE_RATE);
  put32(h + 28, AY_SAMPLE_RATE * (BITS / 8));
  put16(h + 32, BITS / 8);
  put16(h + 34, BITS);
  memcpy(h + 36, "data", 4);
  put32(h + 40, data);
  return fseek(w->file, 0, SEEK_SET) == 0 && fwrite(h, 1, sizeof h, w->file) == sizeof h;
}

/* Frees the memory of w; errno is kept. */
static void release(WavFile *w) {
  const int saved = errno;
  free(w->temporary);
  free(w->path);
  free(w);
  errno = saved;
}

/* Frees everything, removing the temporary file; errno is kept. */
static void discard(WavFile *w) {
  const int saved = errno;
  if (w->file) fclose(w->file);
  unlink(w->temporary);
  errno = saved;
  release(w);
}

WavFile *wav_create(const char *path) {
  WavFile *w = calloc(1, sizeof *w);
  if (!w) return NULL;
  w->path = strdup(path);
  w->temporary = malloc(strlen(path) + sizeof kTemporarySuffix);
  if (!w->path || !w->temporary) {
    release(w);
    return NULL;
  }
  strcpy(w->temporary, path);
  strcat(w->temporary, kTemporarySuffix);
  const int fd = mkstemp(w->temporary);
  if (fd < 0) {
    release(w);
    return NULL;
  }
  /* mkstemp makes the file private; the WAV gets the usual permissions. */
  const mode_t mask = umask(0);
  umask(mask);
  if (fchmod(fd, 0666 & ~mask) != 0 || !(w->file = fdopen(fd, "wb"))) {
    if (!w->file) close(fd);
    discard(w);
    return NULL;
  }
  if (!write_header(w)) {
    discard(w);
    return NULL;
  }
  return w;
}

/* The output stage over n (up to CHUNK) samples in 1/2^14 of the chip's
 * units, into the file. */
static int stage(WavFile *w, const int32_t *in, int n) {
  unsigned char bytes[2 * CHUNK];
  if ((uint32_t)n > kMostSamples - w->samples) {
    errno = EFBIG;
    return 0;
  }
  for (int i = 0; i < n; i++) {
    const int32_t ac = in[i] - w->average;
    w->average += ac >> HIGH_PASS_SHIFT;
    int32_t out = (int32_t)(((int64_t)ac * GAIN) >> (FRACTION_BITS + GAIN_BITS));
    out = out > INT16_MAX ? INT16_MAX : out < INT16_MIN ? INT16_MIN : out;
    put16(bytes + 2 * i, (unsigned)out & 0xFFFF);
  }
  if (fwrite(bytes, 2, (size_t)n, w->file) != (size_t)n) return 0;
  w->samples += (uint32_t)n;
  return 1;
}

int wav_write(WavFile *w, const uint16_t *chip, int n) {
  int32_t in[CHUNK];
  for (int done = 0; done < n; done += CHUNK) {
    const int m = n - done < CHUNK ? n - done : CHUNK;
    for (int i = 0; i < m; i++) in[i] = (int32_t)chip[done + i] << FRACTION_BITS;
    if (!stage(w, in, m)) return 0;
  }
  return 1;
}

int wav_write_band_limited(WavFile *w, const float *chip, int n) {
  int32_t in[CHUNK];
  for (int done = 0; done < n; done += CHUNK) {
    const int m = n - done < CHUNK ? n - done : CHUNK;
    for (int i = 0; i < m; i++) in[i] = (int32_t)lrintf(chip[done + i] * kFractionScale);
    if (!stage(w, in, m)) return 0;
  }
  return 1;
}

int wav_finish(WavFile *w) {
  int ok = write_header(w) && fflush(w->file) == 0;
  const int closed = fclose(w->file) == 0;
  w->file = NULL;
  ok = ok && closed && rename(w->temporary, w->path) == 0;
  if (!ok) {
    discard(w);
    return 0;
  }
  release(w);
  return 1;
}

void wav_abandon(WavFile *w) { discard(w); }

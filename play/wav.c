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
 * Where it goes: standard output for "-" (spooled to a temporary file
 * first, as the header's sizes come last), else the path, symlinks
 * followed, which must be a new path or a regular file: a device, a FIFO,
 * a socket or a directory is never replaced by the WAV, and neither is the
 * music file itself.
 *
 * Depends on the C library's stdio and POSIX files (mkstemp, rename,
 * lstat, readlink).
 */
#define _POSIX_C_SOURCE 200809L
#include "wav.h"

#include <errno.h>
#include <limits.h>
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
static const char kStandardOutput[] = "-";
/* As many symlinks in a row as the system follows itself. */
enum { MOST_LINKS = 40 };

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
  char *temporary; /* beside the destination; NULL when spooled for standard output */
  char *path;      /* the destination, symlinks followed */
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
  if (w->temporary) unlink(w->temporary);
  errno = saved;
  release(w);
}

/* The path that writing to `path` would reach: each symlink replaced by
 * its target, a relative one taken from the link's folder, until a path
 * that is no symlink (or does not exist). NULL with errno when it cannot
 * be followed. */
static char *follow_links(const char *path) {
  char *at = strdup(path);
  for (int links = 0; at && links < MOST_LINKS; links++) {
    struct stat st;
    if (lstat(at, &st) != 0 || !S_ISLNK(st.st_mode)) return at;
    char target[PATH_MAX];
    const ssize_t n = readlink(at, target, sizeof target - 1);
    if (n < 0) break;
    target[n] = 0;
    const char *slash = strrchr(at, '/');
    const size_t folder = target[0] == '/' || !slash ? 0 : (size_t)(slash - at + 1);
    char *next = malloc(folder + (size_t)n + 1);
    if (next) {
      memcpy(next, at, folder);
      memcpy(next + folder, target, (size_t)n + 1);
    }
    free(at);
    at = next;
  }
  if (at) errno = ELOOP;
  free(at);
  return NULL;
}

/* What is at the path when it is no place for the WAV, or NULL: nothing
 * there yet, or a regular file. */
static const char *not_a_place(const char *path) {
  struct stat st;
  if (lstat(path, &st) != 0 || S_ISREG(st.st_mode)) return NULL;
  if (S_ISDIR(st.st_mode)) return "a directory, not a regular file";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device, not a regular file";
  if (S_ISFIFO(st.st_mode)) return "a FIFO, not a regular file";
  if (S_ISSOCK(st.st_mode)) return "a socket, not a regular file";
  return "not a regular file";
}

static int same_file(const char *a, const char *b) {
  struct stat sa, sb;
  if (strcmp(a, b) == 0) return 1;
  return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

/* The reason in errno's words. */
static const char *cannot_write(void) {
  static char why[128];
  snprintf(why, sizeof why, "cannot write: %s", strerror(errno));
  return why;
}

/* The temporary file beside the destination, with the usual permissions. */
static int start_beside(WavFile *w) {
  w->temporary = malloc(strlen(w->path) + sizeof kTemporarySuffix);
  if (!w->temporary) return 0;
  strcpy(w->temporary, w->path);
  strcat(w->temporary, kTemporarySuffix);
  const int fd = mkstemp(w->temporary);
  if (fd < 0) {
    free(w->temporary);
    w->temporary = NULL;
    return 0;
  }
  /* mkstemp makes the file private; the WAV gets the usual permissions. */
  const mode_t mask = umask(0);
  umask(mask);
  if (fchmod(fd, 0666 & ~mask) != 0 || !(w->file = fdopen(fd, "wb"))) {
    if (!w->file) close(fd);
    return 0;
  }
  return 1;
}

WavFile *wav_create(const char *path, const char *music, const char **why) {
  WavFile *w = calloc(1, sizeof *w);
  if (!w) {
    *why = cannot_write();
    return NULL;
  }
  if (strcmp(path, kStandardOutput) == 0) {
    if (!(w->file = tmpfile()) || !write_header(w)) {
      *why = cannot_write();
      discard(w);
      return NULL;
    }
    return w;
  }
  if (!(w->path = follow_links(path))) {
    *why = cannot_write();
    release(w);
    return NULL;
  }
  if ((*why = not_a_place(w->path)) || (same_file(w->path, music) && (*why = "is the music file itself"))) {
    release(w);
    return NULL;
  }
  if (!start_beside(w) || !write_header(w)) {
    *why = cannot_write();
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

/* The spooled WAV onto standard output. */
static int copy_to_stdout(FILE *spool) {
  char chunk[2 * CHUNK];
  size_t n;
  if (fseek(spool, 0, SEEK_SET) != 0) return 0;
  while ((n = fread(chunk, 1, sizeof chunk, spool)) > 0)
    if (fwrite(chunk, 1, n, stdout) != n) return 0;
  return !ferror(spool) && fflush(stdout) == 0;
}

int wav_finish(WavFile *w, const char **why) {
  int ok = write_header(w) && fflush(w->file) == 0;
  if (ok && !w->temporary) ok = copy_to_stdout(w->file);
  const int closed = fclose(w->file) == 0;
  w->file = NULL;
  ok = ok && closed;
  if (!ok) *why = cannot_write();
  /* What came in the destination's place meanwhile is left alone too. */
  if (ok && w->temporary && (*why = not_a_place(w->path))) ok = 0;
  if (ok && w->temporary && rename(w->temporary, w->path) != 0) {
    *why = cannot_write();
    ok = 0;
  }
  if (!ok) {
    discard(w);
    return 0;
  }
  release(w);
  return 1;
}

void wav_abandon(WavFile *w) { discard(w); }

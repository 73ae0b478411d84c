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
 * Where it goes: standard output for "-", streamed as it renders, the
 * header first with the sizes of RIFF's unknown length (all bits set), which
 * are rewritten at the end where standard output is a regular file that can
 * be written at its start; else the path, symlinks followed, which must be a
 * new path or a regular file: a device, a FIFO, a socket or a directory is
 * never replaced by the WAV, and neither is the music file itself.
 *
 * A file is made nameless in the destination's folder (O_TMPFILE) and given
 * its name only when complete, so that nothing of an unfinished render is
 * ever seen there, whatever ends it, even a kill. Where the file system
 * cannot make nameless files, a temporary name beside the destination is
 * used, and removed through the folder's descriptor, wherever the folder
 * has been moved meanwhile. The complete WAV goes into that folder too,
 * wherever it now is. Descriptors 0 to 2 are never taken (a program started
 * with one closed would otherwise write its WAV there).
 *
 * Depends on the C library and POSIX files (openat, linkat, renameat,
 * unlinkat, fstatat, readlink) and Linux's O_TMPFILE.
 */
#define _GNU_SOURCE
#include "wav.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <rtsim/rtsim_constants.h>

enum { BITS = 16, HEADER_BYTES = 44, CHUNK = 4096 };
/* RIFF's sizes for a stream whose length is not known when it starts. */
static const uint32_t kUnknownLength = UINT32_MAX;
static const char kTemporaryInfix[] = ".partial-";
/* Tries at a temporary name that nothing else has taken. */
enum { NAME_TRIES = 100 };
static const char kStandardOutput[] = "-";
/* As many symlinks in a row as the system follows itself. */
enum { MOST_LINKS = 40 };
/* The lowest descriptor that is none of standard input, output and error. */
enum { FIRST_OWN_DESCRIPTOR = 3 };

/* The running average in 1/2^14 of a sample: the chip's largest sample,
 * 49149, times 2^14 fits a signed 32-bit number, with room for a
 * band-limited sample's ringing beyond it. */
enum { FRACTION_BITS = 14, HIGH_PASS_SHIFT = 10 };
static const float kFractionScale = 1 << FRACTION_BITS;
/* 2/3 in 1/2^16: 49149 x 2/3 = 32766. */
enum { GAIN = 43690, GAIN_BITS = 16 };
/* cppcheck-suppress shiftNegativeLHS ; the assertion checks that the compiler shifts so */
_Static_assert((-3 >> 1) == -2, "the filter needs >> to round down for negative numbers");
_Static_assert(WAV_MOST_SAMPLES == (UINT32_MAX - (HEADER_BYTES - 8)) / (BITS / 8), "the header's sizes count them");

struct WavFile {
  int fd;          /* the WAV's own; standard output's for "-" */
  int folder;      /* the destination's folder; -1 for standard output */
  char *name;      /* the destination in that folder, symlinks followed */
  char *temporary; /* its temporary name there; NULL while the file has none */
  off_t start;     /* where the header lies; -1 when it cannot be rewritten */
  uint32_t samples, most;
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

/* All n bytes, or 0 with errno. */
static int write_all(int fd, const unsigned char *bytes, size_t n) {
  while (n > 0) {
    const ssize_t put = write(fd, bytes, n);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return 0;
    bytes += put;
    n -= (size_t)put;
  }
  return 1;
}

/* The header for a data chunk of `data` bytes (kUnknownLength: not known). */
static void make_header(unsigned char *h, uint32_t data) {
  memcpy(h, "RIFF", 4);
  put32(h + 4, data == kUnknownLength ? kUnknownLength : HEADER_BYTES - 8 + data);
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
}

/* The sizes in place of the unknown ones, where the header can be rewritten. */
static int complete_header(WavFile *w) {
  unsigned char h[HEADER_BYTES];
  if (w->start < 0) return 1;
  make_header(h, w->samples * (BITS / 8));
  return pwrite(w->fd, h, sizeof h, w->start) == (ssize_t)sizeof h;
}

/* A descriptor above standard error's in place of fd (closed), or -1. */
static int own_descriptor(int fd) {
  if (fd < 0 || fd >= FIRST_OWN_DESCRIPTOR) return fd;
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, FIRST_OWN_DESCRIPTOR);
  const int saved = errno;
  close(fd);
  errno = saved;
  return moved;
}

/* Frees everything, removing the file unfinished; errno is kept. */
static void discard(WavFile *w) {
  const int saved = errno;
  if (w->folder >= 0) {
    if (w->fd >= 0) close(w->fd);
    if (w->temporary) unlinkat(w->folder, w->temporary, 0);
    close(w->folder);
  }
  free(w->temporary);
  free(w->name);
  free(w);
  errno = saved;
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

/* What a file's kind makes it when it is no place for the WAV, or NULL: a
 * regular file. */
static const char *not_regular(mode_t mode) {
  if (S_ISREG(mode)) return NULL;
  if (S_ISDIR(mode)) return "a directory, not a regular file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device, not a regular file";
  if (S_ISFIFO(mode)) return "a FIFO, not a regular file";
  if (S_ISSOCK(mode)) return "a socket, not a regular file";
  return "not a regular file";
}

/* What is at the name in the WAV's folder when it is no place for the WAV,
 * or NULL: nothing there yet, or a regular file. */
static const char *not_a_place(const WavFile *w) {
  struct stat st;
  if (fstatat(w->folder, w->name, &st, AT_SYMLINK_NOFOLLOW) != 0) return NULL;
  return not_regular(st.st_mode);
}

static int same_file(const struct stat *a, const char *b) {
  struct stat sb;
  return stat(b, &sb) == 0 && a->st_dev == sb.st_dev && a->st_ino == sb.st_ino;
}

/* The reason in errno's words. */
static const char *cannot_write(void) {
  static char why[128];
  snprintf(why, sizeof why, "cannot write: %s", strerror(errno));
  return why;
}

/* A name beside the destination that nothing has taken yet, made by
 * `take` (0 with errno EEXIST when taken); 0 with errno when none could be. */
static int take_temporary_name(WavFile *w, int (*take)(WavFile *)) {
  const size_t length = strlen(w->name) + sizeof kTemporaryInfix + 16;
  free(w->temporary);
  if (!(w->temporary = malloc(length))) return 0;
  for (unsigned attempt = 0; attempt < NAME_TRIES; attempt++) {
    snprintf(w->temporary, length, "%s%s%u-%u", w->name, kTemporaryInfix, (unsigned)getpid(), attempt);
    if (take(w)) return 1;
    if (errno != EEXIST) break;
  }
  free(w->temporary);
  w->temporary = NULL;
  return 0;
}

static int create_named(WavFile *w) {
  w->fd = own_descriptor(openat(w->folder, w->temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  return w->fd >= 0;
}

static int link_temporary(WavFile *w) {
  char self[64];
  snprintf(self, sizeof self, "/proc/self/fd/%d", w->fd);
  return linkat(AT_FDCWD, self, w->folder, w->temporary, AT_SYMLINK_FOLLOW) == 0 ||
         (errno != EEXIST && linkat(w->fd, "", w->folder, w->temporary, AT_EMPTY_PATH) == 0);
}

/* The file in the destination's folder, with the usual permissions:
 * nameless, or with a temporary name where the file system has no
 * nameless files. */
static int start_in_folder(WavFile *w, const char *path) {
  const char *slash = strrchr(path, '/');
  char *folder = slash ? strndup(path, slash == path ? 1 : (size_t)(slash - path)) : strdup(".");
  w->name = strdup(slash ? slash + 1 : path);
  if (!folder || !w->name) {
    free(folder);
    return 0;
  }
  w->folder = own_descriptor(open(folder, O_PATH | O_DIRECTORY | O_CLOEXEC));
  free(folder);
  if (w->folder < 0) return 0;
  w->fd = own_descriptor(openat(w->folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
  if (w->fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL))
    return take_temporary_name(w, create_named);
  return w->fd >= 0;
}

/* Standard output as the WAV's, refused when it is closed, not open for
 * writing or the music file itself. */
static const char *take_standard_output(WavFile *w, const char *music) {
  struct stat st;
  const int flags = fcntl(STDOUT_FILENO, F_GETFL);
  if (flags < 0 || fstat(STDOUT_FILENO, &st) != 0) return "standard output is closed";
  if ((flags & O_ACCMODE) == O_RDONLY) return "standard output is not open for writing";
  if (S_ISREG(st.st_mode) && same_file(&st, music)) return "is the music file itself";
  w->fd = STDOUT_FILENO;
  /* An appending file puts every write at its end: its header stays. */
  w->start = S_ISREG(st.st_mode) && !(flags & O_APPEND) ? lseek(STDOUT_FILENO, 0, SEEK_CUR) : -1;
  return NULL;
}

WavFile *wav_create(const char *path, const char *music, uint32_t most, const char **why) {
  WavFile *w = calloc(1, sizeof *w);
  if (!w) {
    *why = cannot_write();
    return NULL;
  }
  w->fd = w->folder = -1;
  *why = NULL;
  w->most = most < WAV_MOST_SAMPLES ? most : WAV_MOST_SAMPLES;
  char *target = NULL;
  struct stat st;
  if (strcmp(path, kStandardOutput) == 0) {
    *why = take_standard_output(w, music);
  } else if (!(target = follow_links(path))) {
    *why = cannot_write();
  } else {
    if (lstat(target, &st) == 0 && !(*why = not_regular(st.st_mode)) && same_file(&st, music))
      *why = "is the music file itself";
    if (!*why && !start_in_folder(w, target)) *why = cannot_write();
  }
  free(target);
  unsigned char h[HEADER_BYTES];
  make_header(h, kUnknownLength);
  if (!*why && !write_all(w->fd, h, sizeof h)) *why = cannot_write();
  if (*why) {
    discard(w);
    return NULL;
  }
  return w;
}

/* The output stage over n (up to CHUNK) samples in 1/2^14 of the chip's
 * units, into the file; 0 when writing failed. */
static int stage(WavFile *w, const int32_t *in, int n) {
  unsigned char bytes[2 * CHUNK];
  for (int i = 0; i < n; i++) {
    const int32_t ac = in[i] - w->average;
    w->average += ac >> HIGH_PASS_SHIFT;
    int32_t out = (int32_t)(((int64_t)ac * GAIN) >> (FRACTION_BITS + GAIN_BITS));
    out = out > INT16_MAX ? INT16_MAX : out < INT16_MIN ? INT16_MIN : out;
    put16(bytes + 2 * i, (unsigned)out & 0xFFFF);
  }
  if (!write_all(w->fd, bytes, 2 * (size_t)n)) return 0;
  w->samples += (uint32_t)n;
  return 1;
}

/* How many of n samples still fit, up to CHUNK. */
static int room(const WavFile *w, int n) {
  const uint32_t left = w->most - w->samples;
  const int chunk = n < CHUNK ? n : CHUNK;
  return left < (uint32_t)chunk ? (int)left : chunk;
}

int wav_write(WavFile *w, const uint16_t *chip, int n) {
  int32_t in[CHUNK];
  int done = 0;
  for (int m; (m = room(w, n - done)) > 0; done += m) {
    for (int i = 0; i < m; i++) in[i] = (int32_t)chip[done + i] << FRACTION_BITS;
    if (!stage(w, in, m)) return -1;
  }
  return done;
}

int wav_write_band_limited(WavFile *w, const float *chip, int n) {
  int32_t in[CHUNK];
  int done = 0;
  for (int m; (m = room(w, n - done)) > 0; done += m) {
    for (int i = 0; i < m; i++) in[i] = (int32_t)lrintf(chip[done + i] * kFractionScale);
    if (!stage(w, in, m)) return -1;
  }
  return done;
}

int wav_finish(WavFile *w, const char **why) {
  *why = NULL;
  int ok = complete_header(w);
  if (w->folder >= 0) {
    /* Linked into the folder under a temporary name first, unless it has
     * one, then renamed onto the destination, so that an older file of that
     * name is replaced at once. */
    ok = ok && (w->temporary || take_temporary_name(w, link_temporary));
    const int closed = close(w->fd) == 0;
    w->fd = -1;
    /* What came in the destination's place meanwhile is left alone too. */
    ok = ok && closed && !(*why = not_a_place(w)) && renameat(w->folder, w->temporary, w->folder, w->name) == 0;
  }
  if (!ok) {
    if (!*why) *why = cannot_write();
    discard(w);
    return 0;
  }
  /* In place: nothing of it to remove. */
  free(w->temporary);
  w->temporary = NULL;
  discard(w);
  return 1;
}

void wav_abandon(WavFile *w) { discard(w); }

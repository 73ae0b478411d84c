/*
 * rtsim-play: plays PSG music files on the emulated sound chip and shows
 * what the chip does (playback.c, screen.c), or renders one into a WAV
 * file faster than real time, with no window and no sound device
 * (render.c, wav.c). This file reads the command line and checks the files
 * before anything starts.
 *
 * It is a program for the machine like any other: it writes the chip
 * through the ports, plays the files with the library's player and draws
 * with the blitter.
 */
#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "play.h"
#include "rtsim.h"

static const char kUsage[] =
    "usage: rtsim-play [--once] [--no-scopes] FILE.psg... | rtsim-play --wav OUT.wav [--seconds N] FILE.psg\n";

enum { RATE = 44100 };
/* Longer renders would not fit a WAV file's 32-bit sizes (13.5 hours). */
static const double kLongestRender = 13 * 3600;

/* Checks the file before the library starts, so that a bad argument is
 * reported at once, with its cause, and no window opens. */
static int check_file(const char *name) {
  FILE *f = fopen(name, "rb");
  if (!f) {
    fprintf(stderr, "rtsim-play: %s: cannot open: %s\n", name, strerror(errno));
    return 0;
  }
  unsigned char signature[4];
  size_t got = fread(signature, 1, sizeof signature, f);
  int failed = ferror(f);
  int saved = errno;
  fclose(f);
  if (failed) {
    fprintf(stderr, "rtsim-play: %s: cannot read: %s\n", name, strerror(saved));
    return 0;
  }
  if (got != sizeof signature || memcmp(signature, "PSG\x1A", sizeof signature) != 0) {
    fprintf(stderr, "rtsim-play: %s: not a PSG file\n", name);
    return 0;
  }
  return 1;
}

typedef struct {
  int once, scopes;
  const char *wav;      /* render into this file */
  double seconds;       /* render this long; below 0: to the end */
  const char **files;
  int count;
} Options;

/* 0 when the command line is not one of the two forms of the usage. */
static int parse(int argc, char **argv, Options *o) {
  o->once = 0;
  o->scopes = 1;
  o->wav = NULL;
  o->seconds = -1;
  o->count = 0;
  for (int i = 1; i < argc; i++) {
    const char *a = argv[i];
    if (strcmp(a, "--once") == 0) {
      o->once = 1;
    } else if (strcmp(a, "--no-scopes") == 0) {
      o->scopes = 0;
    } else if (strcmp(a, "--wav") == 0 && i + 1 < argc) {
      o->wav = argv[++i];
    } else if (strcmp(a, "--seconds") == 0 && i + 1 < argc) {
      char *end;
      const char *text = argv[++i];
      errno = 0;
      o->seconds = strtod(text, &end);
      if (end == text || *end || errno || !(o->seconds > 0 && o->seconds <= kLongestRender)) {
        fprintf(stderr, "rtsim-play: --seconds %s: not a number of seconds above 0 and up to 13 hours\n", text);
        return 0;
      }
    } else if (a[0] == '-' && a[1] == '-') {
      fputs(kUsage, stderr);
      return 0;
    } else {
      o->files[o->count++] = a;
    }
  }
  const int rendering = o->wav != NULL;
  const int ok = rendering ? o->count == 1 && !o->once && o->scopes : o->count >= 1 && o->seconds < 0;
  if (!ok) fputs(kUsage, stderr);
  return ok;
}

int main(int argc, char **argv) {
  const char *files[argc > 1 ? argc : 1];
  Options o;
  o.files = files;
  if (!parse(argc, argv, &o)) return 1;
  for (int i = 0; i < o.count; i++)
    if (!check_file(o.files[i])) return 1;
  if (o.wav) return render_wav(o.files[0], o.wav, o.seconds < 0 ? -1 : lround(o.seconds * RATE));
  if (!rt_Init()) {
    fputs("rtsim-play: no display mode could be opened\n", stderr);
    rt_Exit();
    return 1;
  }
  const int status = play_files(o.files, o.count, o.once, o.scopes);
  rt_Exit();
  return status;
}
END_OF_MAIN()

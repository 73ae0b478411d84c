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

#include <rtsim/rtsim.h>
#include <rtsim/rtsim_main.h>

#include "files.h"
#include "play.h"
#include "wav.h"

static const char kUsage[] =
    "usage: rtsim-play [--once] [--no-scopes] FILE.psg...\n"
    "       rtsim-play --wav OUT.wav|- [--seconds N] [--exact] FILE.psg\n"
    "Plays PSG music files on the emulated AY-3-8912 sound chip, in turn, in a\n"
    "window that shows what the chip does; after the last file the list starts\n"
    "again. Space pauses, PgDn and PgUp move to the next and the previous file,\n"
    "Esc or the window's close button ends it. Needs an X display (DISPLAY).\n"
    "  --once       play the files once each, then end\n"
    "  --no-scopes  leave the channels' waveforms out\n"
    "  --wav OUT    render the file into a 44100 Hz, 16-bit mono WAV file\n"
    "               instead, faster than real time, with no window or sound,\n"
    "               band-limited: without the exact samples' aliases;\n"
    "               OUT is a new or regular file, or - for standard output\n"
    "  --seconds N  render N seconds at most (up to 13 hours)\n"
    "  --exact      render the exact samples that the sound card would play\n"
    "  -h, --help   show this and end\n";

/* Longer renders would not fit a WAV file's 32-bit sizes (13.5 hours). */
static const double kLongestRender = 13 * 3600;

typedef struct {
  int once, scopes;
  const char *wav; /* render into this file */
  int exact;       /* the exact samples, not band-limited */
  double seconds;  /* render this long; below 0: to the end */
  const char **files;
  int count;
} Options;

/* A command line that is not one of the two forms of the usage: the reason,
 * on one line. */
static int misuse(const char *why, const char *what) {
  fprintf(stderr, "rtsim-play: %s%s (rtsim-play --help tells more)\n", why, what);
  return 0;
}

enum Parsed { MISUSED, HELP, PARSED };

static enum Parsed parse(int argc, char **argv, Options *o) {
  o->once = 0;
  o->scopes = 1;
  o->wav = NULL;
  o->exact = 0;
  o->seconds = -1;
  o->count = 0;
  int options = 1; /* until "--", which ends them */
  for (int i = 1; i < argc; i++) {
    const char *a = argv[i];
    if (!options || a[0] != '-' || a[1] == 0) {
      o->files[o->count++] = a;
    } else if (strcmp(a, "--") == 0) {
      options = 0;
    } else if (strcmp(a, "--help") == 0 || strcmp(a, "-h") == 0) {
      return HELP;
    } else if (strcmp(a, "--once") == 0) {
      o->once = 1;
    } else if (strcmp(a, "--no-scopes") == 0) {
      o->scopes = 0;
    } else if (strcmp(a, "--exact") == 0) {
      o->exact = 1;
    } else if (strcmp(a, "--wav") == 0) {
      if (i + 1 == argc) return misuse("--wav needs the name of the WAV file to write", "");
      o->wav = argv[++i];
    } else if (strcmp(a, "--seconds") == 0) {
      if (i + 1 == argc) return misuse("--seconds needs a number of seconds", "");
      char *end;
      const char *text = argv[++i];
      errno = 0;
      o->seconds = strtod(text, &end);
      if (end == text || *end || errno || !(o->seconds > 0 && o->seconds <= kLongestRender)) {
        fprintf(stderr, "rtsim-play: --seconds %s: not a number of seconds above 0 and up to 13 hours\n", text);
        return MISUSED;
      }
      if (lround(o->seconds * AY_SAMPLE_RATE) < 1) {
        fprintf(stderr, "rtsim-play: --seconds %s: shorter than one sample (1/%d s)\n", text, AY_SAMPLE_RATE);
        return MISUSED;
      }
    } else {
      return misuse("unknown option ", a);
    }
  }
  if (o->count == 0) return misuse("no music file given", "");
  if (o->wav) {
    if (o->count > 1) return misuse("--wav renders one music file, not several", "");
    if (o->once || !o->scopes) return misuse("--once and --no-scopes are for playing, not for --wav", "");
  } else if (o->seconds >= 0) {
    return misuse("--seconds goes with --wav", "");
  } else if (o->exact) {
    return misuse("--exact goes with --wav", "");
  }
  return PARSED;
}

int main(int argc, char **argv) {
  const char *files[argc > 1 ? argc : 1];
  Options o;
  o.files = files;
  switch (parse(argc, argv, &o)) {
    case HELP:
      /* A usage that could not be written (a full disk, a closed pipe) is
       * no success. */
      if (fputs(kUsage, stdout) == EOF || fflush(stdout) != 0) {
        fprintf(stderr, "rtsim-play: cannot write the usage: %s\n", strerror(errno));
        return 1;
      }
      return 0;
    case MISUSED:
      return 1;
    case PARSED:
      break;
  }
  for (int i = 0; i < o.count; i++)
    if (!check_file(o.files[i])) return 1;
  if (o.wav)
    return render_wav(o.files[0], o.wav, o.seconds < 0 ? -1 : lround(o.seconds * AY_SAMPLE_RATE), o.exact,
                      WAV_MOST_SAMPLES);
  if (!rt_Init()) {
    fprintf(stderr, "rtsim-play: %s\n", rtSim_InitFailure());
    rt_Exit();
    return 1;
  }
  const int status = play_files(o.files, o.count, o.once, o.scopes);
  rt_Exit();
  return status;
}
END_OF_MAIN()

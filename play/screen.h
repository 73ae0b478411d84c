/*
 * rtsim-play's screen: which file plays and how far it is, and for each
 * channel of the chip its volume bar, its scope (the waveform over the last
 * frame) and its tone period and mixer switches; then the noise and
 * envelope settings; at the bottom, for a while, a file that was skipped.
 * Drawn with the blitter, the chip's registers read back
 * through its ports.
 */
#ifndef RTSIM_PLAY_SCREEN_H
#define RTSIM_PLAY_SCREEN_H

#include <stdint.h>

#include <rtsim/rtsim_constants.h>

enum { SAMPLES_PER_FRAME = AY_SAMPLE_RATE / RT_FRAMES_PER_SECOND };
/* The chip's channels, A to C. */
enum { CHANNELS = 3 };

typedef struct {
  int number, count; /* the file's place in the list, from 1, and the list's length */
  const char *name;  /* the file's name as given */
  uint32_t elapsed;  /* frames played of the current pass */
  uint32_t length;   /* frames of the music, when known */
  int length_known;
  int looping;    /* the music starts again at its end */
  unsigned loops; /* times it has done so */
  int paused;
  int scopes;         /* draw the scopes */
  const char *notice; /* a line at the bottom (a file skipped), or NULL */
} ScreenState;

/* Draws the screen; its graphics are the kit's, uploaded at their first
 * use, and freed again by screen_free. */
void screen_free(void);
void screen_draw(const ScreenState *state);

#endif

/*
 * rtsim-play's two ways of playing PSG files: on the desktop, at the
 * machine's pace, with its screen (playback.c); and rendered offline into
 * a WAV file (render.c). Each returns the program's exit status.
 */
#ifndef RTSIM_PLAY_PLAY_H
#define RTSIM_PLAY_PLAY_H

#include <stdint.h>

/* Plays the files in turn, each from its start to its end; after the last
 * the list starts again, or with `once` the program ends. */
int play_files(const char *const *files, int count, int once, int scopes);

/* Renders the file once, from its start to its end or to `samples` samples
 * when that is not negative, into a WAV file: band-limited, or with `exact`
 * the samples that the audio stream would play. A WAV holds `most` samples
 * at most: a render that reaches them ends there, complete, with a line
 * saying so. */
int render_wav(const char *psg, const char *wav, long samples, int exact, uint32_t most);

#endif

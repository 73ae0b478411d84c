/*
 * The WAV file that rtsim-play renders: 44100 Hz, 16-bit, mono, holding
 * the chip's output, exact or band-limited, as a listener hears it through
 * the machine's output stage. Made nameless beside the destination and
 * given its name only when complete, so that a failure leaves no partial
 * file; or streamed to standard output as it is made.
 */
#ifndef RTSIM_PLAY_WAV_H
#define RTSIM_PLAY_WAV_H

#include <stdint.h>

/* The most samples that a WAV file's 32-bit sizes can count: 13 h 31 min
 * 35.8 s. */
#define WAV_MOST_SAMPLES 2147483629u

typedef struct WavFile WavFile;

/* Starts the file for `path` ("-": standard output), which must not be
 * the file `music`, to hold up to `most` samples (at most
 * WAV_MOST_SAMPLES); NULL, with the reason in *why, when it cannot be
 * written there. */
WavFile *wav_create(const char *path, const char *music, uint32_t most, const char **why);
/* Adds n of the chip's samples (unsigned, 0 to 49149, silence 0): how many
 * it took, fewer than n once the file holds its most; -1, with errno set,
 * when writing failed. */
int wav_write(WavFile *wav, const uint16_t *chip, int n);
/* The same for band-limited samples, in the same units. */
int wav_write_band_limited(WavFile *wav, const float *chip, int n);
/* Completes the file and puts it in place; 0, with the reason in *why and
 * nothing left behind, when that failed. Frees wav either way. */
int wav_finish(WavFile *wav, const char **why);
/* Drops the file unfinished, leaving nothing behind (what went to standard
 * output has gone). */
void wav_abandon(WavFile *wav);

#endif

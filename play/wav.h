/*
 * The WAV file that rtsim-play renders: 44100 Hz, 16-bit, mono, holding
 * the chip's output, exact or band-limited, as a listener hears it through
 * the machine's output stage. Written to a temporary file beside the destination and renamed
 * onto it only when complete, so that a failure leaves no partial file.
 */
#ifndef RTSIM_PLAY_WAV_H
#define RTSIM_PLAY_WAV_H

#include <stdint.h>

typedef struct WavFile WavFile;

/* Starts the file; NULL, with errno set, when it cannot be created. */
WavFile *wav_create(const char *path);
/* Adds n of the chip's samples (unsigned, 0 to 49149, silence 0); 0, with
 * errno set, when writing failed. */
int wav_write(WavFile *wav, const uint16_t *chip, int n);
/* The same for band-limited samples, in the same units. */
int wav_write_band_limited(WavFile *wav, const float *chip, int n);
/* Completes the file and puts it in place; 0, with errno set and nothing
 * left behind, when that failed. Frees wav either way. */
int wav_finish(WavFile *wav);
/* Drops the file unfinished, leaving nothing behind. */
void wav_abandon(WavFile *wav);

#endif

/*
 * rtsim: run-time library for programs written for a virtual 8-bit machine.
 *
 * The one public header. A program for the machine is an ordinary main()
 * followed by Allegro's END_OF_MAIN() marker; it calls rt_Init() first and
 * rt_Exit() last, and every call in between charges emulated cycles to the
 * library's cycle clock, which paces the program to real time (a frame of
 * 425448 cycles lasts 1/50 s).
 *
 * Usable from C and C++. Depends on Allegro 4.2 (4.4 API), which this header
 * includes for END_OF_MAIN().
 */
#ifndef RTSIM_H
#define RTSIM_H

#include <stdint.h>
#include <allegro.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A graphic uploaded into graphics memory; the program only holds the pointer. */
typedef struct rt_Graphic rt_Graphic;

/* Lifecycle and desktop. rt_Init returns -1 when a display mode opened, 0 when none could
 * (and at once, starting nothing, after rtSim_InitOffline). */
int rt_Init(void);
void rt_Exit(void);
int rtSim_QuitWanted(void);
void rtSim_SetWindowTitle(const char *title);

/* Presentation: charges the rest of the frame, shows the back buffer, swaps buffers. */
void rt_Flip(void);

/* Time. kind 0 = next line boundary, 1 = next frame boundary. */
void rt_WaitCycles(int cycles);
void rt_WaitEvent(int kind);

/* Graphics. format 2 = two pixels a byte, else one pixel a byte; positions and scales in 16.16. */
rt_Graphic *rt_UploadGraphic(int32_t mode, const uint8_t *pixels, int32_t format,
                             int32_t width, int32_t height, int32_t key);
void rt_FreeGraphic(rt_Graphic *handle);
void rt_Blit(rt_Graphic *handle, int32_t variant, int32_t x, int32_t y,
             int32_t xscale, int32_t yscale, int32_t dx, int32_t dxscale);
void rt_MaskedBlit(rt_Graphic *handle, int32_t variant, int32_t x, int32_t y,
                   int32_t xscale, int32_t yscale, int32_t dx, int32_t dxscale);

/* Input: one active-low byte of the 11-row key matrix; rows outside 0..10 read 255. */
int rt_ReadKeyboard(int row);

/* Sound chip ports: 0xFFFD register select, 0xBFFD data, 0xABCD timing marker. */
void ay_Write(uint16_t port, int value);
uint8_t ay_Read(void);

/* PSG music files. psg_OpenFile and psg_Update return -1 while playing, 0 otherwise. */
int psg_OpenFile(const char *filename, int loop);
int psg_Update(void);
void psg_CloseFile(void);

/*
 * Offline mode: the machine runs with no window, no sound device, no
 * keyboard and no real-time pacing, and the program takes the sound itself.
 * None of these calls charges cycles.
 */

/* rtSim_InitOffline: starts the library without the desktop, in place of
 * rt_Init (a program calls one of the two, once, and rt_Exit at the end).
 * It starts Allegro's driver-less system (no X display is needed), the
 * sound chip with no audio stream, the graphics budget and both back
 * buffers; it opens no window and no sound device and installs no keyboard
 * and no timer, and it shows no start-up frames: the emulated time starts
 * at 0. Everything else works as usual: graphics are uploaded and drawn
 * into the back buffers, which rt_Flip swaps without showing; the keyboard
 * reads as no key down; rtSim_QuitWanted stays 0. The clock counts every
 * charge and feeds the sound side as usual, but no frame boundary ever
 * waits for real time. Result: -1 when started; 0, changing nothing, when
 * Allegro was already started (by rt_Init or an earlier call); 0 when a
 * back buffer could not be made, after which the program calls rt_Exit and
 * ends. */
int rtSim_InitOffline(void);

/* rtSim_RenderSamples: hands the program the chip's next samples, at most
 * `count` (1 or more) of them, into `samples`. The emulated time decides how
 * many are due: t sound ticks (6 cycles each) charged since
 * rtSim_InitOffline make floor(t x 147 / 11818) samples, so a frame of
 * 425448 cycles makes exactly 882, and a second of emulated time 44100.
 * A pull hands out the due samples not handed out before, oldest first,
 * never more: a program charges its time (rt_Flip, rt_WaitEvent,
 * rt_WaitCycles, its chip writes) and then pulls, and every register write
 * is heard at the sample of the cycle at which it was made. Each sample is
 * what the audio stream would have played: unsigned, the plain sum of the
 * three channels, 0 to 49149, silence 0. Result: the number of samples
 * written, 0 to `count`; 0 when none is due. Misuse: outside offline mode,
 * with a null `samples` or with `count` below 1 it writes nothing and
 * returns 0. Pull at least every 2^32 sound ticks (about 20 minutes of
 * emulated time) and every 65535 chip writes: the count of time since the
 * last pull wraps beyond the first, and beyond the second the queue of
 * writes is full and its oldest are applied ahead of their sample. */
int rtSim_RenderSamples(uint16_t *samples, int count);

/*
 * Desktop helpers for players. They charge no cycles.
 */

/* rtSim_ReadScope: the latest `count` samples that the synthesis made of
 * one channel (`channel` 0, 1, 2 for A, B, C), oldest first, into
 * `samples`: the channel's own output, 0 to 16383, what it added to the
 * mixed sample (the mix is their plain sum). The library keeps the last
 * 4096; `count` above that is cut to 4096. The first call turns the keeping
 * on, so a program that never calls it pays nothing; samples made before
 * that read as 0. In paced mode the synthesis runs when the audio stream
 * has a buffer ready, so the latest samples are about to be heard; without
 * a sound device nothing is made and everything reads 0. Result: the
 * number of samples written; 0, writing nothing (but turning the keeping
 * on), for a channel outside 0 to 2, a null `samples` or `count` below 1. */
int rtSim_ReadScope(int channel, uint16_t *samples, int count);

/* rtSim_ScanPsgFile: reads a PSG file through once, without playing it,
 * and stores in `*frames` how many frames its music lasts (a frame is
 * 1/50 s): each 0xFF is one, each 0xFE n is 1 + n, up to 0xFD, the end of
 * the file or a command that the end cuts short. That is the number of
 * psg_Update calls that return -1 when the file is played once, and a
 * looped file comes round every that many frames. Result: -1 when scanned;
 * 0, leaving `*frames` alone, when the file cannot be opened or read, is
 * not a PSG file, or an argument is null. */
int rtSim_ScanPsgFile(const char *filename, uint32_t *frames);

#ifdef __cplusplus
}
#endif

#endif /* RTSIM_H */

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

#include "rtsim_constants.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A graphic uploaded into graphics memory; the program only holds the pointer. */
typedef struct rt_Graphic rt_Graphic;

/* Lifecycle and desktop. rt_Init returns -1 when a display mode opened, 0 when none could. */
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

#ifdef __cplusplus
}
#endif

#endif /* RTSIM_H */

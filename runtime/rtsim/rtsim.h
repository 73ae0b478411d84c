/*
 * rtsim: run-time library for programs written for a virtual 8-bit machine.
 *
 * The public header, with rtsim_constants.h for the machine's named
 * numbers; programs write `#include <rtsim/rtsim.h>`. A program for the
 * machine is an ordinary main() that calls rt_Init() first and rt_Exit()
 * last; every call in between charges emulated cycles to the library's
 * cycle clock, which paces the program to real time (a frame of 425448
 * cycles lasts 1/50 s). The file that holds main() includes
 * `<rtsim/rtsim_main.h>` and ends with `END_OF_MAIN()` (see "The file with
 * main" below).
 *
 * Any call in any order is safe: a call that cannot do its work outside
 * rt_Init ... rt_Exit skips it, as each function's comment says, and never
 * crashes or leaves the library broken.
 *
 * Usable from C and C++. It includes only standard C headers: the desktop
 * library underneath (Allegro 4) stays inside rtsim, so a program's own
 * functions, types and macros may carry any names, Allegro's among them (a
 * C program keeps a global function or variable under one of Allegro's
 * names static, as Allegro itself would be linked to it: see docs/programming.md).
 */
#ifndef RTSIM_H
#define RTSIM_H

#include <stdint.h>

#include "rtsim_constants.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A graphic uploaded into graphics memory; the program only holds the pointer. */
typedef struct rt_Graphic rt_Graphic;

/* ---- Lifecycle and desktop ---------------------------------------------- */

/* rt_Init: starts Allegro, the keyboard, the 250 Hz timer, the sound chip
 * and its audio stream, the graphics budget (64 KiB) and two blank back
 * buffers, opens a 640 x 480 window (or, failing that, full screen) and
 * shows 75 blank frames, about 1.5 s. Result: -1 when a display mode was
 * opened; 0 when none could be, or there is no X display (DISPLAY unset or
 * unreachable); rtSim_InitFailure tells which. Cycles: the 75 frames. Without a sound device the library
 * runs silent and the result does not say so. Called while the library
 * runs, it changes nothing and returns what the start-up returned. Called
 * again after rt_Exit, it starts the library afresh: window, sound and
 * budget are back, an earlier close request is forgotten, and graphics kept
 * across rt_Exit stay valid and keep their share of the budget. After
 * rtSim_InitOffline (whose Allegro has no desktop) it returns 0 at once and
 * starts nothing. A SIGINT, SIGTERM or close request during the start-up is
 * kept for rtSim_QuitWanted, and one during the 75 frames ends them at
 * once. When memory is short the start-up fails as a whole rather than run
 * without a timer or in full screen in place of the window; the keyboard
 * or the timer that cannot start fails it too. With RTSIM_HEADLESS=1 it
 * opens no window and no sound device (no X display is needed) and the
 * clock never waits for real time; all else, the start-up frames, the
 * pictures and the chip's sound, is made as on screen. RTSIM_PROFILE,
 * RTSIM_RECORD and RTSIM_REPLAY (docs/programming.md) take effect here; a
 * RTSIM_REPLAY file that is no recording, or of another version, makes it
 * return 0 before anything starts. */
int rt_Init(void);

/* rtSim_InitFailure: why the last rt_Init returned 0, as a short text for a
 * message: "out of memory", "no X display (DISPLAY is not set)", "the X
 * display named by DISPLAY cannot be reached", "no display mode could be
 * opened", "the keyboard could not be started", "the 250 Hz timer could
 * not be started", "the back buffers could not be made", "the library
 * runs offline", "Allegro could not start without a display" (headless),
 * or "RTSIM_REPLAY: PATH: " and why the file is refused ("empty (0 bytes),
 * not a recording", "not a recording of an rtsim session", "a recording
 * of format version V; this library reads version 1", or why it cannot be
 * opened). Null before any rt_Init and after one that succeeded.
 * Cycles: none. */
const char *rtSim_InitFailure(void);

/* rt_Exit: stops the sound and frees the back buffers; the window stays
 * open until the program ends. It leaves the library as it was before
 * rt_Init: nothing is drawn or heard until a later rt_Init, and graphics
 * cannot be made, but those the program still holds stay valid (free them
 * with rt_FreeGraphic, before or after). Cycles: none. Without a running
 * library it does nothing. */
void rt_Exit(void);

/* rtSim_QuitWanted: -1 once the user has asked to close the window (its
 * close button; also SIGINT or SIGTERM), else 0. It stays -1 until the next
 * rt_Init. Ending is the program's decision: the window stays open. Cycles:
 * none. */
int rtSim_QuitWanted(void);

/* rtSim_Running: -1 from a successful rt_Init or rtSim_InitOffline to
 * rt_Exit, else 0: whether the library's calls draw, sound and make
 * graphics now. Cycles: none. */
int rtSim_Running(void);

/* rtSim_SoundActive: -1 while the sound is heard: the audio stream is
 * live and taking the chip's samples; else 0: before rt_Init, after
 * rt_Exit, offline, without a sound device, and from a second after the
 * sound server stopped taking them until it takes them again (the library
 * restarts the sound by itself when the server comes back). The program
 * runs the same either way; it may show that it is silent. Cycles: none. */
int rtSim_SoundActive(void);

/* rtSim_SetWindowTitle: sets the window's title to the zero-terminated
 * `title`, which is not kept. Cycles: none. Without a display, or with a
 * null title, it does nothing. */
void rtSim_SetWindowTitle(const char *title);

/* rtSim_SaveScreenshot: saves the picture as the window shows it now (the
 * picture presented last) as a PNG file at `path`, replacing any file
 * there: 320 x 240 pixels of the palette's exact colours, each 6-bit level
 * v shown as the 8 bits (v << 2) | (v >> 4). F6 saves the same picture
 * into the capture folder, and F8 records the pictures as a GIF, in every
 * program (docs/programming.md). Result: -1 when the file was written; 0 when
 * it could not be (no file is left then), before rt_Init, after rt_Exit,
 * offline, or for a null path. Cycles: none. */
int rtSim_SaveScreenshot(const char *path);

/* rtSim_RandomSeed: the seed of this run's chance, for a program's own
 * generator (the kit's rtk_Random takes it): chosen from the clock at the
 * first call, the same for the rest of the process; in a recorded session
 * (RTSIM_RECORD) it goes into the recording, and in its replay
 * (RTSIM_REPLAY) it is the recording's from rt_Init on, so that the
 * program's chances replay. Cycles: none. */
uint32_t rtSim_RandomSeed(void);

/* rtSim_DropFile: gives the running program a file, as dropping it on the
 * window would: a copy of the zero-terminated `path` joins the files that
 * rtSim_DroppedFile hands out. In the browser the page calls it for every
 * file dropped on it or chosen in its file picker; the desktop's window
 * takes no drops, and a program may call it itself. Result: -1 when taken;
 * 0 for a null or empty path, one of 4096 bytes or more, when 16 files
 * are already waiting, or without memory for the copy. Any time, running
 * or not. Cycles: none. */
int rtSim_DropFile(const char *path);

/* rtSim_DroppedFile: the path of the next file given with rtSim_DropFile,
 * first come first out, or null when none is waiting. The text stays valid
 * until the next call. Any time, running or not. Cycles: none. */
const char *rtSim_DroppedFile(void);

/* ---- Presentation -------------------------------------------------------- */

/* rt_Flip: charges the cycles up to the next frame boundary (a whole frame
 * when the clock stands on one), which waits for real time, then shows the
 * back buffer that was drawn into, scaled to the window or full screen, and
 * hands the program the other one. The buffers are never cleared: the one
 * handed over still holds the picture of two flips before. Alt+Enter held
 * at a frame boundary switches between window and full screen; F3 pressed
 * shows or hides the budget overlay over what is shown (never in the back
 * buffers). Cycles: up
 * to the next frame boundary, charged before the picture is shown. Outside
 * rt_Init ... rt_Exit it still charges and swaps, and shows nothing. */
void rt_Flip(void);

/* ---- Time ---------------------------------------------------------------- */

/* rt_WaitCycles: charges `cycles` (0 or more) of emulated time. Each time a
 * whole frame (RT_CYCLES_PER_FRAME) has been charged, it waits until 1/50 s
 * of real time has passed since the last frame; a program that is late is
 * not waited for and never catches up. Before the first rt_Init there is
 * no timer: the charge is counted and nothing waits. Every library call
 * charges through here. Cycles: `cycles`. A negative charge is a fault of
 * the program: it is not refused, and it throws the sound's timing off. */
void rt_WaitCycles(int cycles);

/* rt_WaitEvent: charges up to the next line boundary (`kind`
 * RT_EVENT_LINE, 0; a line is RT_CYCLES_PER_LINE cycles, 311 to a frame) or
 * frame boundary (RT_EVENT_FRAME, 1), a whole line or frame when the clock
 * stands on one. Cycles: up to that boundary, 1 to RT_CYCLES_PER_LINE or 1
 * to RT_CYCLES_PER_FRAME. Any other kind charges nothing. */
void rt_WaitEvent(int kind);

/* ---- Graphics ------------------------------------------------------------ */

/* rt_UploadGraphic: uploads a 4-bit pixel map into graphics memory and
 * renders it at once in all 16 colour variants.
 *   mode    RT_MODE_LUMINANCE (0), RT_MODE_TINT (1, also any other value)
 *           or RT_MODE_INTERLEAVED (2): how pixel value p and variant v make
 *           the colour byte (16p + v; 16v + p; their bits interleaved).
 *   pixels  width x height pixel values, row by row, top first; read during
 *           the call only.
 *   format  RT_FORMAT_NIBBLE (2): two pixels a byte, the left one in the
 *           high nibble, each row starting on a byte; any other value
 *           (RT_FORMAT_BYTE): one pixel a byte, its low 4 bits.
 *   width, height  1 to 512 pixels.
 *   key     the pixel value (low 4 bits) that rt_MaskedBlit leaves
 *           transparent.
 * Result: the graphic, or null when it does not fit in the free graphics
 * memory (it costs half a byte a pixel, rounded up to whole bytes per row,
 * of the 65536), a side is outside 1 to 512, pixels is null, memory runs
 * out, or the library is not running (before rt_Init, after rt_Exit);
 * errno then tells which: ENOSPC for the graphics memory, ENOMEM for the
 * host's memory, EINVAL for the rest. Cycles: width x height x 8 + 60
 * after the work; none when null. */
rt_Graphic *rt_UploadGraphic(int32_t mode, const uint8_t *pixels, int32_t format,
                             int32_t width, int32_t height, int32_t key);

/* rt_FreeGraphic: destroys a graphic and gives its graphics memory back.
 * Cycles: 1. A null handle does nothing and charges nothing. Works at any
 * time after the upload, rt_Exit or not. A handle must be freed once: a
 * second free, or a pointer that no upload returned, is undefined (as with
 * free). */
void rt_FreeGraphic(rt_Graphic *handle);

/* rt_Blit: draws colour variant `variant` (its low 4 bits) of a graphic
 * into the back buffer that the next rt_Flip shows, clipped to the 320 x
 * 240 screen. Every other argument is 16.16 fixed point (RT_FIX(1) = 1.0):
 *   x, y     the position of the graphic's left edge (right edge when
 *            xscale is negative) and top edge (bottom edge when yscale is
 *            negative), in screen pixels;
 *   xscale, yscale  screen pixels per graphic pixel across and down;
 *            negative mirrors; an xscale of 0 draws nothing;
 *   dx, dxscale  added to the row's x and xscale after each screen row:
 *            slanted and tapering shapes.
 * Pixels are sampled at pixel centres. Cycles: RT_BLIT_CYCLES, then for
 * each screen row RT_BLIT_ROW_CYCLES plus the columns that the row spans
 * before clipping; rows and columns off screen are charged too, so a huge
 * scale costs many frames. Nothing is
 * charged for a null handle or a yscale of 0. Outside rt_Init ... rt_Exit
 * it charges the same and draws nothing. */
void rt_Blit(rt_Graphic *handle, int32_t variant, int32_t x, int32_t y,
             int32_t xscale, int32_t yscale, int32_t dx, int32_t dxscale);

/* rt_MaskedBlit: as rt_Blit, but the screen keeps its pixels wherever the
 * graphic holds its key pixel value (the `key` of its upload). Cycles: as
 * rt_Blit, whatever the share of key pixels. */
void rt_MaskedBlit(rt_Graphic *handle, int32_t variant, int32_t x, int32_t y,
                   int32_t xscale, int32_t yscale, int32_t dx, int32_t dxscale);

/* ---- Input --------------------------------------------------------------- */

/* rt_ReadKeyboard: one row (0 to RT_KEY_ROWS - 1) of the machine's key
 * matrix as the desktop keyboard is at this moment: a bit is 0 while its
 * key is down (active low), 1 otherwise; unused bits are 1. A key that went
 * down and up again since the row's last read reads as down, once, so that
 * no tap is lost. The keys that gamepads press (rtSim_MapPadButton) and, in
 * the browser, the page's touch controls read as down too. Rows outside
 * 0 to 10 (negative ones too) read 255. RT_KEY_* in rtsim_constants.h names
 * every key's row and bit; RT_KEY_DOWN(key) reads one. Cycles: 1, charged
 * before the keys are read. Before rt_Init no key reads as down; after
 * rt_Exit the window stays open and its keys are still read. */
int rt_ReadKeyboard(int row);

/* rtSim_DesktopKeyDown: -1 while the desktop key `key` (one of the
 * RT_DESKTOP_KEY_* of rtsim_constants.h: PgUp, PgDn, Home, End, Insert,
 * Delete, F1 to F12) is down, else 0. These keys are not in the machine's
 * key matrix: a program for the machine never sees them, and a desktop
 * tool built on the library (a player, a debugger) reads them here. Any
 * other `key` reads 0. Cycles: none. Before rt_Init, and offline, no key
 * reads as down; after rt_Exit the window stays open and its keys are
 * still read. */
int rtSim_DesktopKeyDown(int key);

/* rtSim_MapPadButton: makes pad button `button` (RT_PAD_SOUTH ... of
 * rtsim_constants.h, the browser's standard layout; 0 to RT_PAD_BUTTONS - 1)
 * press the matrix key `key` (an RT_KEY_*), on every pad; `key` 0 unmaps
 * the button. Up to four pads are read, through the desktop's joystick
 * driver or the browser's Gamepad API, and rt_ReadKeyboard shows what they
 * press as if the keys were down: every program plays with a pad as it is.
 * By default the d-pad and the left stick are the arrows, RT_PAD_SOUTH (A)
 * Space, RT_PAD_EAST (B) Left Ctrl, RT_PAD_WEST (X) Z, RT_PAD_NORTH (Y) X
 * and RT_PAD_START Enter. Pads may be plugged in and pulled out at any
 * time, and one pulled out lets its keys go (on the desktop each is found
 * or let go within a second; while one pad is there, another plugged in
 * waits until all are pulled out). Result: -1 when mapped; 0, changing
 * nothing, for a button outside 0 to RT_PAD_BUTTONS - 1 or a key that is
 * not one key of the matrix. Any time. Cycles: none. */
int rtSim_MapPadButton(int button, int key);

/* rtSim_MapPadAxis: makes pad axis `axis` (RT_PAD_LEFT_X ...; 0 to
 * RT_PAD_AXES - 1) press `negative_key` while it is pushed beyond half its
 * travel to the left or up, and `positive_key` to the right or down; 0 for
 * either leaves that direction unmapped. By default the left stick's X is
 * RT_KEY_LEFT and RT_KEY_RIGHT, its Y RT_KEY_UP and RT_KEY_DOWN. A pressed
 * direction is held until the stick is back within three eighths of its
 * travel. Result: -1 when mapped; 0, changing nothing, for an axis outside
 * 0 to RT_PAD_AXES - 1 or a key that is not one key of the matrix. Any
 * time. Cycles: none. */
int rtSim_MapPadAxis(int axis, int negative_key, int positive_key);

/* ---- Sound chip (AY-3-8912) ---------------------------------------------- */

/* ay_Write: an output to one of the chip's ports. AY_SELECT_PORT (0xFFFD)
 * selects register value & 15; AY_DATA_PORT (0xBFFD) writes `value` (its
 * low 8 bits, masked to the register's width) to the selected register;
 * AY_MARKER_PORT (0xABCD) queues a timing marker that changes no sound.
 * Any other port does nothing. The register file shows a write at once;
 * the sound changes at the sample of the cycle at which it was made. The
 * chip's tone is 110793.7 / period Hz (periods 0 to 5, too fast to hear,
 * sound as their average, half the channel's level), its noise and
 * envelope take 110793.7 / period steps a second (a period of 0 counts as
 * 1), an envelope cycle being 16 or 32 steps, each a whole step long
 * from the shape's write (R13) on; the noise is the chip's 17-bit
 * generator, which repeats after 131071 steps. Cycles: 6, after moving to
 * the next multiple of 6 cycles (so 6 to 11 in all), charged before the
 * access. Before rt_Init and after rt_Exit the chip works the same but is
 * not heard. */
void ay_Write(uint16_t port, int value);

/* ay_Read: the selected register's value, 0 to 255, as last written and
 * masked to the register's width (0 if never written): a data-port input.
 * Music played by psg_Update shows here too. Cycles: as ay_Write, charged
 * before the register is read. Works the same outside rt_Init ... rt_Exit. */
uint8_t ay_Read(void);

/* ay_WriteRegister: writes `value` to chip register `reg`: the select of
 * register reg & 15 through AY_SELECT_PORT, then `value` through
 * AY_DATA_PORT, exactly as those two ay_Write calls, which it makes; the
 * register stays selected, for ay_Read. Cycles: those of the two writes, 12
 * (12 to 17 where the first moves to the next multiple of 6). Works the
 * same outside rt_Init ... rt_Exit. */
void ay_WriteRegister(int reg, int value);

/* ---- PSG music ------------------------------------------------------------ */

/* psg_OpenFile: opens a PSG register-dump file for playing, closing any
 * file that was playing; `loop` non-zero starts the music again from its
 * beginning at its end. The chip's tone and noise outputs are turned off
 * first (its mixer register is written). A PSG file is the 4 bytes 'P',
 * 'S', 'G', 0x1A, then commands from offset 4 on: a byte r of 0x00 to 0xFC
 * and a value byte write the value to register r & 15; 0xFF ends a frame;
 * 0xFE n ends a frame and lets n more frames pass without data (n + 1
 * frames in all); 0xFD, or the end of the file, ends the music. The rest
 * of a 16-byte header is read as commands (zeros there write 0 to R0).
 * Result: -1 when the file plays; 0 when it cannot be opened, is no
 * regular file (a FIFO, a device, a directory: refused at once, without
 * waiting for a writer or reading) or is not a PSG file (or the name is
 * null). Cycles: its two chip writes. It works
 * outside rt_Init ... rt_Exit too, where the chip is not heard. */
int psg_OpenFile(const char *filename, int loop);

/* psg_Update: plays one frame of the music: call it once a frame. It sends
 * the frame's register writes to the chip through ay_Write, like the
 * program's own; music and effects share the chip, so an effect goes on a
 * channel taken from the music with psg_TakeChannels, whose registers the
 * player then leaves alone. A frame of more than 4096 commands (no real
 * music has one) ends after them. A frame's wait (0xFE n) keeps the next n
 * calls at -1 without any write. While paused (psg_Pause) it plays
 * nothing. Result: -1 while playing or paused; 0 when no file is open or
 * the music has just ended without looping (the chip is then silenced and
 * the file closed). Cycles: its chip writes, 12 a register write (with
 * channels taken, a mixer write 18: the mixer is read back first; a write
 * to a taken channel 0). */
int psg_Update(void);

/* psg_CloseFile: stops the music, closes its file and turns the chip's
 * tone and noise outputs off (but for channels taken). Cycles: its two chip
 * writes (with channels taken, three: the mixer is read back). */
void psg_CloseFile(void);

/* psg_TakeChannels: leaves the channels in `mask` (PSG_CHANNEL_A, _B, _C,
 * and PSG_NOISE for the noise period that all channels share; see
 * rtsim_constants.h) to the program, beside any it has taken before, for
 * its own sound over the music. The music goes on in the other channels:
 * the player writes nothing to a taken channel's tone period and volume
 * (nor, with PSG_NOISE, to the noise period), and its mixer writes keep
 * the taken channels' tone and noise bits as the chip holds them, so the
 * program sets those itself. The music's writes are remembered all the
 * same, for psg_GiveChannels. A taken channel sounds on as it was until
 * the program writes it; the envelope stays the music's. The mask stays
 * across psg_OpenFile and psg_CloseFile. Result: the mask now in force
 * (psg_TakeChannels(0) only tells it). Cycles: none. */
int psg_TakeChannels(int mask);

/* psg_GiveChannels: gives the channels in `mask` back to the music, which
 * sets them at once as it has them by now: the tone period, the mixer bits
 * and the volume it last wrote since its file opened, and with PSG_NOISE
 * the noise period. A register the music has not written since stays as
 * it is; after a silencing the music has the channel's tone and noise off.
 * While paused the volume goes to 0 and comes back with psg_Resume.
 * Channels not taken are left alone. Result: the mask now in force.
 * Cycles: its chip writes, 12 a register set and 18 for the mixer (read
 * back first). */
int psg_GiveChannels(int mask);

/* psg_Pause: pauses the music without a click. The volumes of its
 * channels (those not taken) fade to 0, one level at a time, spread over
 * 10 ms of the machine's time (a channel that follows the envelope is
 * handed to a fixed volume on the way), and psg_Update plays nothing until
 * psg_Resume. Tone, noise and envelope stay set and the file keeps its
 * place. Taken channels sound on. Does nothing while paused; psg_OpenFile
 * and psg_CloseFile end a pause at once (the next music sets its own
 * volumes). Cycles: the volumes read back (12 a channel), then, unless all
 * are 0, the fade: up to RT_CYCLES_PER_FRAME / 2 (212724, 10 ms) of waits
 * between its chip writes (12 each, at most 48 of them). The waits count as
 * the program's time: a frame that pauses has half a frame less for the
 * rest of its work. */
void psg_Pause(void);

/* psg_Resume: ends a pause: the music's channels fade in again to the
 * volumes they had (a channel given back meanwhile to the music's own) and
 * psg_Update plays on from where the music stood. Does nothing unless
 * paused. Cycles: as the fade of psg_Pause. */
void psg_Resume(void);

/* ---- Offline mode ---------------------------------------------------------
 * The machine runs with no window, no sound device, no keyboard and no
 * real-time pacing, and the program takes the sound itself. None of these
 * calls charges cycles. */

/* rtSim_InitOffline: starts the library without the desktop, in place of
 * rt_Init (a program uses one of the two; rt_Exit ends either).
 * It starts Allegro's driver-less system (no X display is needed), the
 * sound chip with no audio stream, the graphics budget and both back
 * buffers; it opens no window and no sound device and installs no keyboard
 * and no timer, and it shows no start-up frames: the emulated time starts
 * at 0. Everything else works as usual: graphics are uploaded and drawn
 * into the back buffers, which rt_Flip swaps without showing; the keyboard
 * reads as no key down; rtSim_QuitWanted stays 0. The clock counts every
 * charge and feeds the sound side as usual, but no frame boundary ever
 * waits for real time. Result: -1 when started, also when it is already
 * running offline (then nothing changes); 0, changing nothing, when
 * Allegro was started for the desktop by rt_Init; 0 when a back buffer
 * could not be made (rt_Exit releases what was made). After rt_Exit it
 * starts offline afresh; rt_Init after it returns 0 and starts nothing.
 * Cycles: none. */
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
 * writes is full and its oldest are applied ahead of their sample.
 * Cycles: none. */
int rtSim_RenderSamples(uint16_t *samples, int count);

/* rtSim_RenderBandLimited: the same samples, band-limited, for listening:
 * in place of rtSim_RenderSamples (a pull of either hands out the due
 * samples that neither has handed out; use one of the two for a whole run).
 * The exact samples evaluate the chip once a sample, so a square wave's
 * harmonics above 22050 Hz fold back into the sound as aliases; here every
 * step of a channel falls at its exact moment within the sample and the
 * sound passes a low-pass filter before it is sampled: it is flat within
 * 0.001 dB up to 16 kHz and 0.4 dB down at 18.5 kHz (the highest tone),
 * and whatever the chip makes above 27 kHz is more than 88 dB down, so that
 * no alias lands below 17 kHz. The units are the exact samples' (a steady
 * sound is the same sum of the channels' levels, silence 0), but a sample
 * is a float, and the filter's ringing after a step may take it a little
 * below 0 or above 49149 (up to about 9 % of the step). The filter's delay
 * makes the sound 12 samples later than the exact samples (0.27 ms): the
 * first 12 samples are silence, and the last 12 of the music come with the
 * next pull. Result, misuse and limits: as for rtSim_RenderSamples.
 * Cycles: none. */
int rtSim_RenderBandLimited(float *samples, int count);

/* ---- Helpers for players ----------------------------------------------------
 * They charge no cycles. */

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
 * on), for a channel outside 0 to 2, a null `samples` or `count` below 1.
 * Cycles: none. */
int rtSim_ReadScope(int channel, uint16_t *samples, int count);

/* rtSim_ScanPsgFile: reads a PSG file through once, without playing it,
 * and stores in `*frames` how many frames its music lasts (a frame is
 * 1/50 s): each 0xFF is one, each 0xFE n is 1 + n, and so is every run of
 * 4096 register writes that ends no frame (as psg_Update plays them), up to
 * 0xFD, the end of the file or a command that the end cuts short. That is
 * the number of psg_Update calls that return -1 when the file is played
 * once, and a looped file whose music ends its frames comes round every
 * that many frames. Result: -1 when scanned; 0, leaving `*frames` alone,
 * when the file cannot be opened or read, is no regular file (refused at
 * once, as by psg_OpenFile), is not a PSG file, its music runs
 * on past 64 MiB of commands (hours; the length is then unknown), or an
 * argument is null. Cycles: none. */
int rtSim_ScanPsgFile(const char *filename, uint32_t *frames);

#ifdef __cplusplus
}
#endif

#endif /* RTSIM_H */

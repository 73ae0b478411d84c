/*
 * rtsim: the machine's named numbers, for programs written for it and for
 * the library itself. Included by rtsim.h; usable from C and C++.
 *
 * Time: cycles, lines and frames. Fixed point: 16.16 positions and scales.
 * Colours: the colour byte and the colour variants. The sound chip: its
 * ports, registers and mixer bits. The keyboard: every key of the 11-row
 * matrix as a row and a bit mask, and the desktop keys outside it. Like
 * rtsim.h, it includes only standard C headers.
 */
#ifndef RTSIM_CONSTANTS_H
#define RTSIM_CONSTANTS_H

#include <stdint.h>

/* ---- Time ---------------------------------------------------------------
 * Every library call charges cycles; a frame of 311 lines of 1368 cycles is
 * paced to 1/50 s of real time. */
enum {
  RT_CYCLES_PER_LINE = 1368,
  RT_LINES_PER_FRAME = 311,
  RT_CYCLES_PER_FRAME = RT_CYCLES_PER_LINE * RT_LINES_PER_FRAME, /* 425448 */
  RT_FRAMES_PER_SECOND = 50
};

/* rt_WaitEvent's kinds. */
enum { RT_EVENT_LINE = 0, RT_EVENT_FRAME = 1 };

/* ---- The picture --------------------------------------------------------- */
enum { RT_SCREEN_WIDTH = 320, RT_SCREEN_HEIGHT = 240 };

/* 16.16 fixed point: a signed 32-bit number with 16 fraction bits. RT_FIX
 * takes an integer or a floating-point value: RT_FIX(3) is 3.0, RT_FIX(0.5)
 * is 0.5. */
#define RT_FIX_ONE 65536
#define RT_FIX(v) ((int32_t)((v) * RT_FIX_ONE))
/* The whole part of a 16.16 number, rounded toward minus infinity:
 * RT_FIX_TO_INT(RT_FIX(-0.5)) is -1. */
#define RT_FIX_TO_INT(f) ((int32_t)(f) >> 16)

/* A colour byte from its fields: luminance 0 to 15, blue difference and red
 * difference 0 to 3 each, where 2 is neutral (no tint). So RT_COLOUR(0, 2, 2)
 * is black (0x0A) and RT_COLOUR(15, 2, 2) the brightest grey (0xFA). */
#define RT_CHROMA_NEUTRAL 2
#define RT_COLOUR(luminance, blue, red)                                                                 \
  ((uint8_t)((((luminance) & 15) << 4) | (((blue) & 3) << 2) | ((red) & 3)))
#define RT_BLACK RT_COLOUR(0, RT_CHROMA_NEUTRAL, RT_CHROMA_NEUTRAL)

/* The 16 tints: a colour byte's low 4 bits, its blue difference times 4
 * plus its red difference. A graphic uploaded in RT_MODE_LUMINANCE takes
 * one as its colour variant; RT_TINTED(luminance, tint) is the colour byte
 * of a tint at a luminance of 0 to 15. Each is named after how it looks at
 * a middle luminance, 8, whose red, green and blue (0 to 63) the notes
 * give. The tint is added to the grey of the luminance, and red, green and
 * blue cannot go past their brightest: toward luminance 15 every tint
 * grows pale, and RT_TINT_RED at 15 shows as peach. Strong colours have a
 * luminance of about 4 to 9. */
enum {
  RT_TINT_GREEN = 0,    /* 0, 63, 0 */
  RT_TINT_GRASS = 1,    /* 9, 53, 0 */
  RT_TINT_OLIVE = 2,    /* 31, 42, 0; yellow-green toward 15 */
  RT_TINT_ORANGE = 3,   /* 53, 31, 0; yellow toward 15 */
  RT_TINT_EMERALD = 4,  /* 0, 59, 3 */
  RT_TINT_MOSS = 5,     /* 9, 48, 3 */
  RT_TINT_KHAKI = 6,    /* 31, 36, 3 */
  RT_TINT_RED = 7,      /* 53, 25, 3; deep red toward 4, peach toward 15 */
  RT_TINT_SEA = 8,      /* 0, 53, 31 */
  RT_TINT_JADE = 9,     /* 9, 42, 31 */
  RT_TINT_GREY = 10,    /* 31, 31, 31: no tint */
  RT_TINT_ROSE = 11,    /* 53, 20, 31; pink toward 15 */
  RT_TINT_CYAN = 12,    /* 0, 48, 59 */
  RT_TINT_SKY = 13,     /* 9, 37, 59 */
  RT_TINT_BLUE = 14,    /* 31, 26, 59 */
  RT_TINT_MAGENTA = 15  /* 53, 14, 59 */
};
#define RT_TINTED(luminance, tint) ((uint8_t)((((luminance) & 15) << 4) | ((tint) & 15)))

/* rt_UploadGraphic's colour modes and pixel formats, and its limits. */
enum {
  RT_MODE_LUMINANCE = 0, /* colour byte 16p + v: the pixel is the brightness, the variant the tint */
  RT_MODE_TINT = 1,      /* colour byte 16v + p: the pixel is the tint, the variant the brightness */
  RT_MODE_INTERLEAVED = 2 /* the pixel gives the top bits of each field, the variant the rest */
};
enum { RT_FORMAT_BYTE = 1, RT_FORMAT_NIBBLE = 2 };
enum { RT_VARIANTS = 16, RT_GRAPHIC_MAX_SIDE = 512, RT_GRAPHICS_MEMORY = 65536 };

/* What rt_Blit and rt_MaskedBlit charge: RT_BLIT_CYCLES a call, then for
 * each screen row RT_BLIT_ROW_CYCLES plus the columns that the row spans.
 * RT_BLIT_COST(w, h) is the charge of a blit whose rows span w columns, h
 * rows in all. */
enum { RT_BLIT_CYCLES = 25, RT_BLIT_ROW_CYCLES = 15 };
#define RT_BLIT_COST(w, h) (RT_BLIT_CYCLES + (h) * (RT_BLIT_ROW_CYCLES + (w)))

/* ---- The sound chip (AY-3-8912) -----------------------------------------
 * Ports as ay_Write takes them: select a register, then write its data. The
 * marker port queues a time marker that changes no sound. */
enum { AY_SELECT_PORT = 0xFFFD, AY_DATA_PORT = 0xBFFD, AY_MARKER_PORT = 0xABCD };

enum {
  AY_TONE_A_LOW = 0, /* tone period of channel A, low 8 bits */
  AY_TONE_A_HIGH = 1, /* ... bits 8 to 11 */
  AY_TONE_B_LOW = 2,
  AY_TONE_B_HIGH = 3,
  AY_TONE_C_LOW = 4,
  AY_TONE_C_HIGH = 5,
  AY_NOISE_PERIOD = 6, /* 5 bits */
  AY_MIXER = 7,        /* tone and noise switches, active low (AY_MIXER_*_OFF) */
  AY_VOLUME_A = 8,     /* 4 bits, or AY_VOLUME_ENVELOPE */
  AY_VOLUME_B = 9,
  AY_VOLUME_C = 10,
  AY_ENVELOPE_LOW = 11, /* envelope period, low 8 bits */
  AY_ENVELOPE_HIGH = 12, /* ... high 8 bits */
  AY_ENVELOPE_SHAPE = 13, /* 4 bits; writing it restarts the envelope */
  AY_PORT_A = 14,        /* stored and read back; makes no sound */
  AY_PORT_B = 15,
  AY_REGISTERS = 16
};
/* The chip's three channels, A, B and C, are numbered 0 to 2. */
enum { AY_CHANNELS = 3 };

/* Mixer bits: a set bit turns that output off; channel 0 to 2 is A to C. */
#define AY_MIXER_TONE_OFF(channel) (1 << (channel))
#define AY_MIXER_NOISE_OFF(channel) (8 << (channel))
#define AY_MIXER_ALL_OFF 0x3F
/* In a volume register: the envelope drives the channel's volume. */
#define AY_VOLUME_ENVELOPE 0x10
#define AY_VOLUME_MAX 15

/* The rate at which the chip's counters count (its clock over 16): a tone
 * of period p (6 to 4095) sounds AY_RATE_HZ / p Hz; the noise (period 0 to
 * 31) and the envelope (period 0 to 65535) take AY_RATE_HZ / p steps a
 * second, a period of 0 counting as 1. AY_TONE_PERIOD(hz) is the tone
 * period nearest to `hz`, for 27 Hz to 18.5 kHz (periods 4095 to 6;
 * periods 0 to 5 are faster than the samples: they sound as the chip's
 * 22 to 110 kHz square is heard, its average, half the channel's level). */
#define AY_RATE_HZ 110793.7
#define AY_TONE_PERIOD(hz) ((int)(AY_RATE_HZ / (hz) + 0.5))

/* ---- PSG music over the program's sound ---------------------------------
 * psg_TakeChannels and psg_GiveChannels take a mask of these: the channels
 * (and the one noise period) that the program plays itself while the music
 * goes on in the others. */
#define PSG_CHANNEL(channel) (1 << (channel)) /* channel 0 to 2: A to C */
enum {
  PSG_CHANNEL_A = 1,
  PSG_CHANNEL_B = 2,
  PSG_CHANNEL_C = 4,
  PSG_NOISE = 8, /* the noise period register, which all channels share */
  PSG_ALL = 15
};

/* The chip's output, as the audio stream plays it and rtSim_RenderSamples
 * hands it out: samples a second. */
enum { AY_SAMPLE_RATE = 44100 };

/* ---- The keyboard matrix -------------------------------------------------
 * rt_ReadKeyboard(row) gives one active-low byte: a bit is 0 while its key
 * is down. Each key below is its row and bit mask in one number; read one
 * with RT_KEY_DOWN, which charges the 1 cycle of rt_ReadKeyboard:
 *
 *   if (RT_KEY_DOWN(RT_KEY_SPACE)) fire();
 *
 * The list, as (name, row, bit), is the one table of the matrix: the
 * library lays its rows out from it too. Each key is named after the
 * desktop key that sits there. */
#define RT_KEY_ROW(k) ((k) >> 8)
#define RT_KEY_MASK(k) ((k) & 0xFF)
#define RT_KEY_DOWN(k) (!(rt_ReadKeyboard(RT_KEY_ROW(k)) & RT_KEY_MASK(k)))
enum { RT_KEY_ROWS = 11 };

#define RT_KEY_MATRIX(KEY)                                                                        \
  KEY(6, 0, 7) KEY(5, 0, 6) KEY(4, 0, 5) KEY(3, 0, 4) KEY(2, 0, 3) KEY(1, 0, 2) KEY(ESC, 0, 1)    \
  KEY(7, 1, 7) KEY(8, 1, 6) KEY(9, 1, 5) KEY(0, 1, 4) KEY(MINUS, 1, 3) KEY(EQUALS, 1, 2)          \
  KEY(BACKSPACE, 1, 1)                                                                            \
  KEY(Y, 2, 7) KEY(T, 2, 6) KEY(R, 2, 5) KEY(E, 2, 4) KEY(W, 2, 3) KEY(Q, 2, 2) KEY(TAB, 2, 1)    \
  KEY(U, 3, 7) KEY(I, 3, 6) KEY(O, 3, 5) KEY(P, 3, 4) KEY(OPENBRACE, 3, 3) KEY(CLOSEBRACE, 3, 2)  \
  KEY(ENTER, 3, 1)                                                                                \
  KEY(H, 4, 7) KEY(G, 4, 6) KEY(F, 4, 5) KEY(D, 4, 4) KEY(S, 4, 3) KEY(A, 4, 2)                   \
  KEY(J, 5, 7) KEY(K, 5, 6) KEY(L, 5, 5) KEY(COLON, 5, 4) KEY(QUOTE, 5, 3) KEY(TILDE, 5, 2)       \
  KEY(B, 6, 7) KEY(V, 6, 6) KEY(C, 6, 5) KEY(X, 6, 4) KEY(Z, 6, 3) KEY(BACKSLASH, 6, 2)           \
  KEY(LSHIFT, 6, 1)                                                                               \
  KEY(N, 7, 7) KEY(M, 7, 6) KEY(COMMA, 7, 5) KEY(STOP, 7, 4) KEY(SLASH, 7, 3) KEY(RSHIFT, 7, 2)   \
  KEY(SPACE, 8, 7) KEY(ALT, 8, 6) KEY(LCONTROL, 8, 5)                                             \
  KEY(ALTGR, 9, 7) KEY(RCONTROL, 9, 6)                                                            \
  KEY(RIGHT, 10, 7) KEY(UP, 10, 6) KEY(DOWN, 10, 5) KEY(LEFT, 10, 4)

#define RT_KEY_CONSTANT_(name, row, bit) RT_KEY_##name = (row) << 8 | 1 << (bit),
enum { RT_KEY_MATRIX(RT_KEY_CONSTANT_) };
#undef RT_KEY_CONSTANT_

/* ---- Pads ------------------------------------------------------------------
 * Up to four gamepads press keys of the matrix, all the same ones, through
 * one map that rtSim_MapPadButton and rtSim_MapPadAxis change. The numbers
 * of a pad's buttons and axes are those of the browser's standard layout
 * (an Xbox-style pad); the desktop's joystick driver numbers the same
 * buttons of most pads alike. The default map is given beside each. */
enum {
  RT_PAD_SOUTH = 0,       /* A (Xbox), cross: RT_KEY_SPACE */
  RT_PAD_EAST = 1,        /* B, circle: RT_KEY_LCONTROL */
  RT_PAD_WEST = 2,        /* X, square: RT_KEY_Z */
  RT_PAD_NORTH = 3,       /* Y, triangle: RT_KEY_X */
  RT_PAD_LEFT_BUMPER = 4, /* none */
  RT_PAD_RIGHT_BUMPER = 5,
  RT_PAD_LEFT_TRIGGER = 6,
  RT_PAD_RIGHT_TRIGGER = 7,
  RT_PAD_BACK = 8,        /* back, select, share: none */
  RT_PAD_START = 9,       /* start, options: RT_KEY_ENTER */
  RT_PAD_LEFT_STICK = 10, /* the sticks pressed in: none */
  RT_PAD_RIGHT_STICK = 11,
  RT_PAD_UP = 12,         /* the d-pad: RT_KEY_UP, RT_KEY_DOWN, RT_KEY_LEFT, RT_KEY_RIGHT */
  RT_PAD_DOWN = 13,
  RT_PAD_LEFT = 14,
  RT_PAD_RIGHT = 15,
  RT_PAD_HOME = 16,       /* none */
  RT_PAD_BUTTONS = 32     /* buttons 0 to 31 can be mapped */
};
/* Axes: a stick's direction is pressed beyond half of its travel, and held
 * until the stick is back within three eighths of it. */
enum {
  RT_PAD_LEFT_X = 0,  /* left stick, left (negative) and right: RT_KEY_LEFT, RT_KEY_RIGHT */
  RT_PAD_LEFT_Y = 1,  /* up (negative) and down: RT_KEY_UP, RT_KEY_DOWN */
  RT_PAD_RIGHT_X = 2, /* right stick: none */
  RT_PAD_RIGHT_Y = 3,
  RT_PAD_AXES = 8     /* axes 0 to 7 can be mapped */
};

/* ---- Desktop keys -----------------------------------------------------------
 * Keys of the desktop keyboard outside the machine's matrix, for desktop
 * tools built on the library: read one with rtSim_DesktopKeyDown. */
enum {
  RT_DESKTOP_KEY_PGUP = 1,
  RT_DESKTOP_KEY_PGDN,
  RT_DESKTOP_KEY_HOME,
  RT_DESKTOP_KEY_END,
  RT_DESKTOP_KEY_INSERT,
  RT_DESKTOP_KEY_DELETE,
  RT_DESKTOP_KEY_F1,
  RT_DESKTOP_KEY_F2,
  RT_DESKTOP_KEY_F3,
  RT_DESKTOP_KEY_F4,
  RT_DESKTOP_KEY_F5,
  RT_DESKTOP_KEY_F6,
  RT_DESKTOP_KEY_F7,
  RT_DESKTOP_KEY_F8,
  RT_DESKTOP_KEY_F9,
  RT_DESKTOP_KEY_F10,
  RT_DESKTOP_KEY_F11,
  RT_DESKTOP_KEY_F12
};

#endif /* RTSIM_CONSTANTS_H */

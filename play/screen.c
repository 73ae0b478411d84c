/*
 * The picture, 320 x 240: two lines of text at the top (number and name of
 * the file; elapsed time and length, the loop count or ONCE, PAUSE), the
 * three channel blocks, a line with the noise period, the mixer and the
 * envelope, and under it, for a while, the file last skipped and why.
 *
 * Everything drawn costs emulated cycles, and all of it must fit in a frame
 * with room to spare, or the music would slow down: the scopes are drawn in
 * columns two pixels wide, a flat stretch as one line, which bounds three
 * scopes of noise to well under half a frame.
 *
 * Depends on the library's chip ports and scope tap, and the kit's text and
 * rectangles.
 */
#include "screen.h"

#include <stdio.h>
#include <string.h>

#include <rtsim/rtsim_kit.h>

/* The bars' and scopes' colours, as colour bytes. Lit and unlit segments
 * and the tone's and the envelope's colours are far apart, so that each
 * tells at a glance: a lit segment is bright, an unlit one dark grey (any
 * tint makes it look lit); the tone's segments are green, their top four
 * orange, and a channel that the envelope drives is all cyan blue. */
#define LIT_LOW RT_COLOUR(15, 0, 0) /* green */
#define LIT_HIGH RT_COLOUR(9, 1, 3) /* orange */
#define UNLIT RT_COLOUR(3, RT_CHROMA_NEUTRAL, RT_CHROMA_NEUTRAL)
#define ENVELOPE RT_COLOUR(9, 3, 0) /* cyan blue */
#define SCOPE_GROUND RT_COLOUR(1, RT_CHROMA_NEUTRAL, RT_CHROMA_NEUTRAL)
/* The grey levels of the text. */
enum { WHITE = 15, GREY = 5 };
enum { HIGH_SEGMENTS_FROM = 12 };

enum { LEFT = 8, NAME_Y = 3, TIME_Y = 13, LOOP_X = 152, PAUSE_X = 252, FIELD_GAP = 6 };
/* Text at scale 1 centred on a line of scale 2. */
enum { SMALL_TIME_DY = RTK_GLYPH_HEIGHT / 2 };
enum { CHANNEL_TOP = 32, CHANNEL_PITCH = 58 };
enum { BAR_X = 40, SEGMENTS = 16, SEGMENT_PITCH = 17, SEGMENT_W = 15, BAR_H = 12 };
enum { SCOPE_X = BAR_X, SCOPE_DY = 14, SCOPE_W = (SEGMENTS - 1) * SEGMENT_PITCH + SEGMENT_W, SCOPE_H = 24 };
enum { SCOPE_COLUMN_W = 2, SCOPE_COLUMNS = SCOPE_W / SCOPE_COLUMN_W, SCOPE_FULL = 16383 };
enum { INFO_DY = 40, SETTINGS_Y = 212, NOTICE_Y = 230 };

/* Text in a grey of the given brightness. */
static void grey_text(const char *text, int x, int y, int scale, int brightness) {
  rtk_DrawText(text, x, y, scale, RT_TINTED(brightness, RT_TINT_GREY));
}

void screen_free(void) { rtk_Close(); }

static void hex(unsigned value, int digits, int x, int y, int scale, int brightness) {
  char text[9];
  snprintf(text, sizeof text, "%0*X", digits, value);
  grey_text(text, x, y, scale, brightness);
}

static void read_registers(unsigned char regs[AY_REGISTERS]) {
  for (int r = 0; r < AY_REGISTERS; r++) {
    ay_Write(AY_SELECT_PORT, r);
    regs[r] = ay_Read();
  }
}

/* Frames as minutes and seconds. */
static void format_time(char *text, size_t size, uint32_t frames) {
  const unsigned seconds = frames / RT_FRAMES_PER_SECOND;
  snprintf(text, size, "%02u:%02u", seconds / 60, seconds % 60);
}

static void draw_header(const ScreenState *s) {
  char text[64];
  const char *slash = strrchr(s->name, '/');
  const char *base = slash ? slash + 1 : s->name;
  const int prefix = snprintf(text, sizeof text, "%d/%d ", s->number, s->count);
  /* As much of the name as fits on the line. */
  const int room = (RT_SCREEN_WIDTH - 2 * LEFT) / RTK_CHAR_ADVANCE - prefix;
  snprintf(text + prefix, sizeof text - (size_t)prefix, "%.*s", room > 0 ? room : 0, base);
  grey_text(text, LEFT, NAME_Y, 1, WHITE);

  char elapsed[16], length[16];
  format_time(elapsed, sizeof elapsed, s->elapsed);
  if (s->length_known) {
    format_time(length, sizeof length, s->length);
  } else {
    snprintf(length, sizeof length, "--:--");
  }
  snprintf(text, sizeof text, "%s/%s", elapsed, length);
  /* Music of 100 minutes or more is written small, so that its time stays
   * clear of the loop field. */
  const int big = rtk_TextWidth(text, 2) <= LOOP_X - LEFT - FIELD_GAP;
  grey_text(text, LEFT, big ? TIME_Y : TIME_Y + SMALL_TIME_DY, big ? 2 : 1, WHITE);
  if (s->looping) {
    snprintf(text, sizeof text, "LOOP %u", s->loops);
  } else {
    snprintf(text, sizeof text, "ONCE");
  }
  grey_text(text, LOOP_X, TIME_Y, 2, GREY);
  if (s->paused) grey_text("PAUSE", PAUSE_X, TIME_Y, 2, WHITE);
}

/* The row of a sample in the scope, from the bottom (silence) up. */
static int scope_row(unsigned sample) { return (SCOPE_H - 1) - (int)(sample * (SCOPE_H - 1) / SCOPE_FULL); }

/* The channel's last frame of samples across the scope: each column spans
 * the rows between the lowest and highest of its samples and the last one
 * before them, so that a step between two columns is drawn too. */
static void draw_scope(int channel, int top, uint8_t colour) {
  uint16_t samples[SAMPLES_PER_FRAME];
  const int n = rtSim_ReadScope(channel, samples, SAMPLES_PER_FRAME);
  rtk_FillRect(SCOPE_X, top, SCOPE_W, SCOPE_H, SCOPE_GROUND);
  int run_start = 0, run_row = -1;
  for (int col = 0; col <= SCOPE_COLUMNS; col++) {
    int high = SCOPE_H, low = -1;
    if (col < SCOPE_COLUMNS) {
      const int first = col * n / SCOPE_COLUMNS;
      for (int i = first > 0 ? first - 1 : 0; i < (col + 1) * n / SCOPE_COLUMNS; i++) {
        const int row = scope_row(samples[i]);
        if (row < high) high = row;
        if (row > low) low = row;
      }
    }
    /* A stretch of flat columns at one row is one line. */
    const int flat_row = high == low ? low : -1;
    if (run_row >= 0 && flat_row != run_row) {
      rtk_FillRect(SCOPE_X + run_start * SCOPE_COLUMN_W, top + run_row, (col - run_start) * SCOPE_COLUMN_W, 1, colour);
      run_row = -1;
    }
    if (flat_row >= 0) {
      if (run_row < 0) run_start = col;
      run_row = flat_row;
    } else if (low >= 0) {
      rtk_FillRect(SCOPE_X + col * SCOPE_COLUMN_W, top + high, SCOPE_COLUMN_W, low - high + 1, colour);
    }
  }
}

/* The colour of a volume segment. */
static uint8_t segment_colour(int segment, int volume) {
  if (volume & AY_VOLUME_ENVELOPE) return ENVELOPE;
  if (segment >= (volume & AY_VOLUME_MAX)) return UNLIT;
  return segment < HIGH_SEGMENTS_FROM ? LIT_LOW : LIT_HIGH;
}

/* One channel's block: its name, the volume bar of 16 segments (all cyan
 * blue when the envelope drives it), its scope, its tone period and mixer
 * switches. */
static void draw_channel(const unsigned char regs[AY_REGISTERS], int channel, int top, int scopes) {
  const char name[2] = {(char)('A' + channel), 0};
  const int volume = regs[AY_VOLUME_A + channel];
  grey_text(name, LEFT, top, 3, WHITE);
  for (int s = 0; s < SEGMENTS; s++)
    rtk_FillRect(BAR_X + s * SEGMENT_PITCH, top, SEGMENT_W, BAR_H, segment_colour(s, volume));
  if (scopes) draw_scope(channel, top + SCOPE_DY, volume & AY_VOLUME_ENVELOPE ? ENVELOPE : LIT_LOW);
  const unsigned period = regs[AY_TONE_A_LOW + 2 * channel] | (regs[AY_TONE_A_HIGH + 2 * channel] & 15) << 8;
  const int tone_on = !(regs[AY_MIXER] & AY_MIXER_TONE_OFF(channel));
  const int noise_on = !(regs[AY_MIXER] & AY_MIXER_NOISE_OFF(channel));
  grey_text("P", BAR_X, top + INFO_DY, 2, WHITE);
  hex(period, 3, BAR_X + 16, top + INFO_DY, 2, WHITE);
  grey_text("T", BAR_X + 80, top + INFO_DY, 2, tone_on ? WHITE : GREY);
  grey_text("N", BAR_X + 100, top + INFO_DY, 2, noise_on ? WHITE : GREY);
}

void screen_draw(const ScreenState *state) {
  unsigned char regs[AY_REGISTERS];
  read_registers(regs);
  rtk_FillRect(0, 0, RT_SCREEN_WIDTH, RT_SCREEN_HEIGHT, RT_BLACK);
  draw_header(state);
  for (int c = 0; c < CHANNELS; c++) draw_channel(regs, c, CHANNEL_TOP + c * CHANNEL_PITCH, state->scopes);
  grey_text("N", LEFT, SETTINGS_Y, 2, WHITE);
  hex(regs[AY_NOISE_PERIOD], 2, LEFT + 16, SETTINGS_Y, 2, WHITE);
  grey_text("M", LEFT + 56, SETTINGS_Y, 2, WHITE);
  hex(regs[AY_MIXER], 2, LEFT + 72, SETTINGS_Y, 2, WHITE);
  grey_text("E", LEFT + 120, SETTINGS_Y, 2, WHITE);
  hex(regs[AY_ENVELOPE_LOW] | regs[AY_ENVELOPE_HIGH] << 8, 4, LEFT + 136, SETTINGS_Y, 2, WHITE);
  grey_text("S", LEFT + 200, SETTINGS_Y, 2, WHITE);
  hex(regs[AY_ENVELOPE_SHAPE], 1, LEFT + 216, SETTINGS_Y, 2, WHITE);
  if (state->notice) {
    char line[(RT_SCREEN_WIDTH - 2 * LEFT) / RTK_CHAR_ADVANCE + 1];
    snprintf(line, sizeof line, "%s", state->notice);
    grey_text(line, LEFT, NOTICE_Y, 1, WHITE);
  }
}

/*
 * The picture, 320 x 240: two lines of text at the top (number and name of
 * the file; elapsed time and length, the loop count or ONCE, PAUSE), the
 * three channel blocks, and a line with the noise period, the mixer and the
 * envelope.
 *
 * Everything drawn costs emulated cycles, and all of it must fit in a frame
 * with room to spare, or the music would slow down: the scopes are drawn in
 * columns two pixels wide, a flat stretch as one line, which bounds three
 * scopes of noise to well under half a frame.
 *
 * Depends on the library's blitter, chip ports and scope tap, and the font.
 */
#include "screen.h"

#include <stdio.h>
#include <string.h>

#include "font.h"
#include "rtsim.h"

enum { SELECT_PORT = 0xFFFD };

/* Colour variants of colour mode 0, the tints of the bars and scopes; and
 * the grey levels of the text. */
enum { GREEN = 0, RED = 11, MAGENTA = 15, NEUTRAL = 10 };
enum { WHITE = 15, GREY = 5 };

enum { LEFT = 8, NAME_Y = 3, TIME_Y = 13, LOOP_X = 152, PAUSE_X = 252 };
enum { CHANNEL_TOP = 32, CHANNEL_PITCH = 58 };
enum { BAR_X = 40, SEGMENTS = 16, SEGMENT_PITCH = 17, SEGMENT_W = 15, BAR_H = 12 };
enum { SCOPE_X = BAR_X, SCOPE_DY = 14, SCOPE_W = (SEGMENTS - 1) * SEGMENT_PITCH + SEGMENT_W, SCOPE_H = 24 };
enum { SCOPE_COLUMN_W = 2, SCOPE_COLUMNS = SCOPE_W / SCOPE_COLUMN_W, SCOPE_FULL = 16383 };
enum { INFO_DY = 40, SETTINGS_Y = 212 };

static rt_Graphic *bright, *dim, *faint, *black;

static rt_Graphic *block(unsigned char brightness) { return rt_UploadGraphic(0, &brightness, 1, 1, 1, 0); }

int screen_upload(void) {
  bright = block(15);
  dim = block(3);
  faint = block(1);
  black = block(0);
  return bright && dim && faint && black && font_upload();
}

void screen_free(void) {
  font_free();
  rt_FreeGraphic(black);
  rt_FreeGraphic(faint);
  rt_FreeGraphic(dim);
  rt_FreeGraphic(bright);
  bright = dim = faint = black = NULL;
}

static void bar(rt_Graphic *g, int variant, int x, int y, int w, int h) {
  rt_Blit(g, variant, x << 16, y << 16, w << 16, h << 16, 0, 0);
}

static void hex(unsigned value, int digits, int x, int y, int scale, int brightness) {
  char text[9];
  snprintf(text, sizeof text, "%0*X", digits, value);
  font_draw(text, x, y, scale, brightness);
}

static void read_registers(unsigned char regs[16]) {
  for (int r = 0; r < 16; r++) {
    ay_Write(SELECT_PORT, r);
    regs[r] = ay_Read();
  }
}

/* Frames as minutes and seconds. */
static void format_time(char *text, size_t size, uint32_t frames) {
  const unsigned seconds = frames / FRAMES_PER_SECOND;
  snprintf(text, size, "%02u:%02u", seconds / 60, seconds % 60);
}

static void draw_header(const ScreenState *s) {
  char text[64];
  const char *slash = strrchr(s->name, '/');
  const char *base = slash ? slash + 1 : s->name;
  const int prefix = snprintf(text, sizeof text, "%d/%d ", s->number, s->count);
  /* As much of the name as fits on the line. */
  const int room = (320 - 2 * LEFT) / GLYPH_ADVANCE - prefix;
  snprintf(text + prefix, sizeof text - (size_t)prefix, "%.*s", room > 0 ? room : 0, base);
  font_draw(text, LEFT, NAME_Y, 1, WHITE);

  char elapsed[16], length[16];
  format_time(elapsed, sizeof elapsed, s->elapsed);
  if (s->length_known) {
    format_time(length, sizeof length, s->length);
  } else {
    snprintf(length, sizeof length, "--:--");
  }
  snprintf(text, sizeof text, "%s/%s", elapsed, length);
  font_draw(text, LEFT, TIME_Y, 2, WHITE);
  if (s->looping) {
    snprintf(text, sizeof text, "LOOP %u", s->loops);
  } else {
    snprintf(text, sizeof text, "ONCE");
  }
  font_draw(text, LOOP_X, TIME_Y, 2, GREY);
  if (s->paused) font_draw("PAUSE", PAUSE_X, TIME_Y, 2, WHITE);
}

/* The row of a sample in the scope, from the bottom (silence) up. */
static int scope_row(unsigned sample) { return (SCOPE_H - 1) - (int)(sample * (SCOPE_H - 1) / SCOPE_FULL); }

/* The channel's last frame of samples across the scope: each column spans
 * the rows between the lowest and highest of its samples and the last one
 * before them, so that a step between two columns is drawn too. */
static void draw_scope(int channel, int top, int variant) {
  uint16_t samples[SAMPLES_PER_FRAME];
  const int n = rtSim_ReadScope(channel, samples, SAMPLES_PER_FRAME);
  bar(faint, NEUTRAL, SCOPE_X, top, SCOPE_W, SCOPE_H);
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
      bar(bright, variant, SCOPE_X + run_start * SCOPE_COLUMN_W, top + run_row, (col - run_start) * SCOPE_COLUMN_W, 1);
      run_row = -1;
    }
    if (flat_row >= 0) {
      if (run_row < 0) run_start = col;
      run_row = flat_row;
    } else if (low >= 0) {
      bar(bright, variant, SCOPE_X + col * SCOPE_COLUMN_W, top + high, SCOPE_COLUMN_W, low - high + 1);
    }
  }
}

/* One channel's block: its name, the volume bar of 16 segments (magenta and
 * full when the envelope drives it), its scope, its tone period and mixer
 * switches. */
static void draw_channel(const unsigned char regs[16], int channel, int top, int scopes) {
  const char name[2] = {(char)('A' + channel), 0};
  const int volume = regs[8 + channel];
  const int envelope = volume & 0x10;
  font_draw(name, LEFT, top, 3, WHITE);
  for (int s = 0; s < SEGMENTS; s++) {
    const int lit = envelope || s < (volume & 15);
    bar(lit ? bright : dim, envelope ? MAGENTA : s < 12 ? GREEN : RED, BAR_X + s * SEGMENT_PITCH, top, SEGMENT_W,
        BAR_H);
  }
  if (scopes) draw_scope(channel, top + SCOPE_DY, envelope ? MAGENTA : GREEN);
  const unsigned period = regs[2 * channel] | (regs[2 * channel + 1] & 15) << 8;
  const int tone_on = !(regs[7] >> channel & 1), noise_on = !(regs[7] >> (channel + 3) & 1);
  font_draw("P", BAR_X, top + INFO_DY, 2, WHITE);
  hex(period, 3, BAR_X + 16, top + INFO_DY, 2, WHITE);
  font_draw("T", BAR_X + 80, top + INFO_DY, 2, tone_on ? WHITE : GREY);
  font_draw("N", BAR_X + 100, top + INFO_DY, 2, noise_on ? WHITE : GREY);
}

void screen_draw(const ScreenState *state) {
  unsigned char regs[16];
  read_registers(regs);
  bar(black, NEUTRAL, 0, 0, 320, 240);
  draw_header(state);
  for (int c = 0; c < 3; c++) draw_channel(regs, c, CHANNEL_TOP + c * CHANNEL_PITCH, state->scopes);
  font_draw("N", LEFT, SETTINGS_Y, 2, WHITE);
  hex(regs[6], 2, LEFT + 16, SETTINGS_Y, 2, WHITE);
  font_draw("M", LEFT + 56, SETTINGS_Y, 2, WHITE);
  hex(regs[7], 2, LEFT + 72, SETTINGS_Y, 2, WHITE);
  font_draw("E", LEFT + 120, SETTINGS_Y, 2, WHITE);
  hex(regs[11] | regs[12] << 8, 4, LEFT + 136, SETTINGS_Y, 2, WHITE);
  font_draw("S", LEFT + 200, SETTINGS_Y, 2, WHITE);
  hex(regs[13], 1, LEFT + 216, SETTINGS_Y, 2, WHITE);
}

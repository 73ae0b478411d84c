/*
 * A tiny 5 x 7 pixel font for rtsim-play: digits, capital letters and the
 * punctuation that times and file names need, uploaded as graphics.
 */
#ifndef RTSIM_PLAY_FONT_H
#define RTSIM_PLAY_FONT_H

#include "rtsim.h"

enum { GLYPH_W = 5, GLYPH_H = 7, GLYPH_ADVANCE = GLYPH_W + 1 };

/* Uploads every glyph; 0 when the graphics memory is short. */
int font_upload(void);
void font_free(void);
/* Draws text at (x, y) in screen pixels, each glyph pixel scale x scale, in
 * a grey of the given brightness (0 to 15). Small letters are drawn as
 * capitals, a space as a gap and any other character as "?". */
void font_draw(const char *text, int x, int y, int scale, int brightness);

#endif

/*
 * A tiny 5 x 7 pixel font for rtsim-play: the hexadecimal digits and the
 * few letters the picture needs, uploaded as graphics.
 */
#ifndef RTSIM_PLAY_FONT_H
#define RTSIM_PLAY_FONT_H

#include "rtsim.h"

enum { GLYPH_W = 5, GLYPH_H = 7 };

/* Uploads every glyph; 0 when the graphics memory is short. */
int font_upload(void);
void font_free(void);
/* Draws text (digits 0-9, letters A-F, N, T, R, M, V, S, P) at (x, y) in
 * screen pixels, each glyph pixel scale x scale, in a grey of the given
 * brightness (0 to 15). */
void font_draw(const char *text, int x, int y, int scale, int brightness);

#endif

/*
 * A 5 x 7 pixel font for rtsim-play and the examples: digits, capital
 * letters and the signs that times and file names need, uploaded once as
 * graphics and drawn with the masked blit in a grey of any brightness, at
 * any whole scale.
 *
 * Depends only on the library's public header.
 */
#ifndef RTSIM_FONT_H
#define RTSIM_FONT_H

#include <rtsim/rtsim.h>

enum { FONT_GLYPH_WIDTH = 5, FONT_GLYPH_HEIGHT = 7, FONT_ADVANCE = FONT_GLYPH_WIDTH + 1 };

/* Uploads every glyph (about 1 KiB of graphics memory); 0 when the graphics
 * memory is short or the library is not running. */
int font_upload(void);
void font_free(void);

/* Draws text at (x, y), its top-left corner in screen pixels, each glyph
 * pixel `scale` x `scale` screen pixels, in grey `brightness` (0 black to
 * 15 white). Small letters are drawn as capitals, a space as a gap, and
 * any other character the font lacks as "?". Result: the cycles it charged, a masked blit for each glyph
 * drawn: RT_BLIT_COST(FONT_GLYPH_WIDTH x scale, FONT_GLYPH_HEIGHT x scale)
 * each. */
int font_draw(const char *text, int x, int y, int scale, int brightness);

#endif

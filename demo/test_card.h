/*
 * The colour test card of rtsim-demo: all 256 colour bytes as 48 bands.
 * Shared with the pacing benchmark, which draws exactly what the demo draws.
 */
#ifndef RTSIM_DEMO_TEST_CARD_H
#define RTSIM_DEMO_TEST_CARD_H

#include <rtsim/rtsim.h>

enum { TEST_CARD_GRAPHICS = 3 };

/* Uploads the strip in colour modes 1, 0 and 2. */
void test_card_upload(rt_Graphic *graphics[TEST_CARD_GRAPHICS]);
/* Draws the 48 bands into the back buffer, band k in variant (k + shift)
   mod 16: the demo's card with shift 0. */
void test_card_draw(rt_Graphic *const graphics[TEST_CARD_GRAPHICS], int shift);
void test_card_free(rt_Graphic *graphics[TEST_CARD_GRAPHICS]);

#endif

/*
 * The demonstration program: the colour test card of all 256 colour bytes,
 * redrawn every frame until the window is closed.
 *
 * Depends only on the library's public header and the test card.
 */
#include "demo.h"

#include <stdio.h>

#include <rtsim/rtsim.h>

#include "test_card.h"

int demo_run(void) {
  /* Without a display there is no window whose close button could end the
     loop below, so give up at once. */
  if (!rt_Init()) {
    fprintf(stderr, "rtsim-demo: %s\n", rtSim_InitFailure());
    rt_Exit();
    return 1;
  }
  rt_Graphic *graphics[TEST_CARD_GRAPHICS];
  test_card_upload(graphics);
  while (!rtSim_QuitWanted()) {
    test_card_draw(graphics, 0);
    rt_Flip();
  }
  test_card_free(graphics);
  rt_Exit();
  return 0;
}

/*
 * rtsim-demo: starts the library and shows blank frames until the window is
 * closed.
 */
#include <stdio.h>

#include "rtsim.h"

int main(void) {
  if (!rt_Init()) {
    fputs("rtsim-demo: no display mode could be opened\n", stderr);
    rt_Exit();
    return 1;
  }
  while (!rtSim_QuitWanted()) rt_Flip();
  rt_Exit();
  return 0;
}
END_OF_MAIN()

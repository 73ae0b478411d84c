/* A program of a user's, built against an installed rtsim: it starts the
 * library, shows one frame and ends. */
#include <stdio.h>

#include <rtsim/rtsim_main.h>

int main(void) {
  if (!rt_Init()) {
    fputs("consumer: no display mode could be opened\n", stderr);
    rt_Exit();
    return 1;
  }
  rt_Flip();
  rt_Exit();
  puts("consumer started");
  return 0;
}
END_OF_MAIN()

/*
 * rtsim-demo: a colour test card of all 256 colour bytes, redrawn every
 * frame until the window is closed.
 */
#include "demo.h"
#include "rtsim.h"

int main(void) { return demo_run(); }
END_OF_MAIN()

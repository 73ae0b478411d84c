/*
 * The demonstration program's run: start the library, show the colour test
 * card until the window is closed, shut down. Its main is one call of it;
 * a test program calls it twice in one process.
 */
#ifndef RTSIM_DEMO_DEMO_H
#define RTSIM_DEMO_DEMO_H

/* 0 after the window was closed; 1 when no display mode could be opened. */
int demo_run(void);

#endif

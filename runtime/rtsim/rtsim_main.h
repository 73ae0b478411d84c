/*
 * rtsim: what the file with a program's main() needs on its platform.
 *
 * Include it in that one file (it includes rtsim.h) and end the file with
 * `END_OF_MAIN()`, right after main:
 *
 *   #include <rtsim/rtsim_main.h>
 *
 *   int main(void) {
 *     if (!rt_Init()) return 1;
 *     ...
 *     rt_Exit();
 *     return 0;
 *   }
 *   END_OF_MAIN()
 *
 * On Windows and Mac OS X, Allegro 4 starts the program itself: its
 * `END_OF_MAIN()` renames main and runs it behind the desktop's own
 * start-up (on Mac OS X on a thread of its own). There this header
 * includes Allegro for it, so the file with main sees Allegro's names: keep
 * the program's own code in other files. On Linux and other Unix systems
 * Allegro adds nothing: `END_OF_MAIN()` is empty, no Allegro header is
 * included, and a program that leaves the marker out works the same.
 */
#ifndef RTSIM_MAIN_H
#define RTSIM_MAIN_H

#include "rtsim.h"

/* Whether Allegro replaces main here: where it does, Allegro itself
 * defines ALLEGRO_MAGIC_MAIN, and a build test checks the two agree. */
#if defined(_WIN32) || defined(__APPLE__)
#define RTSIM_ALLEGRO_STARTS_MAIN 1
#include <allegro.h>
#else
#define RTSIM_ALLEGRO_STARTS_MAIN 0
#ifndef END_OF_MAIN
#define END_OF_MAIN()
#endif
#endif

#endif /* RTSIM_MAIN_H */

// Test doubles for the graphics tests, linked into their binary in place
// of Allegro's own calls: create_bitmap and destroy_bitmap go on to Allegro, counted, and a test
// can make one creation fail.
#ifndef RTSIM_TESTS_GRAPHICS_ALLEGRO_DOUBLES_H
#define RTSIM_TESTS_GRAPHICS_ALLEGRO_DOUBLES_H

namespace allegrodouble {

extern int bitmapsCreated;
extern int bitmapsDestroyed;

// Makes the creation `calls` creations from now fail (0 = the next one).
void failBitmapCreation(int calls);
void reset();

}  // namespace allegrodouble

#endif

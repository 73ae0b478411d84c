/*
 * Defines Allegro's two bitmap calls under their own names, so callers land here before the
 * library.
 */
#include "tests/graphics/allegro_doubles.h"

#include <dlfcn.h>

#include <allegro.h>

namespace allegrodouble {

int bitmapsCreated;
int bitmapsDestroyed;

namespace {
int creationsBeforeFailure = -1;

template <typename F>
F real(const char *name) {
  // RTLD_NEXT skips this definition; a plain lookup could find it again and recurse.
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}
}  // namespace

void failBitmapCreation(int calls) { creationsBeforeFailure = calls; }

void reset() {
  bitmapsCreated = 0;
  bitmapsDestroyed = 0;
  creationsBeforeFailure = -1;
}

}  // namespace allegrodouble

using namespace allegrodouble;

extern "C" BITMAP *create_bitmap(int width, int height) {
  // From 2, two calls pass and the third fails, leaving -1, so later ones go through again.
  if (creationsBeforeFailure >= 0 && creationsBeforeFailure-- == 0) return nullptr;
  static auto forward = real<BITMAP *(*)(int, int)>("create_bitmap");
  BITMAP *bitmap = forward(width, height);
  if (bitmap) ++bitmapsCreated;
  return bitmap;
}

extern "C" void destroy_bitmap(BITMAP *bitmap) {
  static auto forward = real<void (*)(BITMAP *)>("destroy_bitmap");
  if (bitmap) ++bitmapsDestroyed;
  forward(bitmap);
}

/*
 * Graphic objects: the graphics memory budget.
 */
#include "graphics/graphics_private.h"

extern "C" {
int32_t __rt_freememory;
}

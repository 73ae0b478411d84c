/*
 * The kit as a whole: its end, which stops the effect and frees what the
 * kit's parts uploaded for themselves.
 *
 * Depends on the kit's parts.
 */
#include <rtsim/rtsim_kit.h>

#include "kit_private.h"

extern "C" {

void rtk_Close(void) {
  rtk_StopEffect();
  rtk::freeFont();
  rtk::freeDots();
}
}

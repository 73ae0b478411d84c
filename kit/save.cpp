/*
 * The save slot: a program's few bytes (a high score, settings) kept under
 * a name from one run to the next. This file checks what the program asks
 * for; where the bytes go is the platform's (kit/save_files.cpp on the
 * desktop, kit/save_web.cpp in the browser).
 *
 * Depends on the kit's private header alone.
 */
#include <rtsim/rtsim_kit.h>

#include "kit_private.h"

namespace {

// A name is a file's name on the desktop and part of a key in the
// browser: only characters that mean nothing to either.
bool goodName(const char *name) {
  if (!name) return false;
  int length = 0;
  for (const char *c = name; *c; ++c, ++length) {
    const bool letter = (*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z');
    const bool digit = *c >= '0' && *c <= '9';
    if (length == RTK_SAVE_NAME_MAX || !(letter || digit || *c == '_' || *c == '-')) return false;
  }
  return length > 0;
}

bool goodSize(const void *data, int size) { return data && size >= 0 && size <= RTK_SAVE_SIZE_MAX; }

}  // namespace

extern "C" {

int rtk_SaveData(const char *name, const void *data, int size) {
  if (!goodName(name) || !goodSize(data, size)) return -1;
  return rtk::storeSlot(name, data, size) ? 0 : -1;
}

int rtk_LoadData(const char *name, void *data, int size) {
  if (!goodName(name) || !goodSize(data, size)) return -1;
  return rtk::loadSlot(name, data, size);
}
}

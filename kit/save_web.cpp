/*
 * The save slot in the browser: a slot is an entry of the page's local
 * storage, which the browser keeps across reloads and restarts, under a
 * key of the page's path and the slot's name, so that two pages of one
 * site keep their slots apart. The bytes are kept as base64 text (local
 * storage holds text alone); setItem stores an entry whole or throws, so
 * that a full storage leaves the slot as it was.
 *
 * Depends on Emscripten (EM_JS) and the browser's localStorage; where the
 * program runs without one (Node), nothing is stored.
 */
#include <emscripten.h>

#include "kit_private.h"

namespace {

// JavaScript, which the formatter reads as C++ (it splits a strict equality).
// clang-format off
EM_JS(int, rtk_web_store, (const char *name, const void *data, int size), {
  try {
    const bytes = HEAPU8.subarray(data, data + size);
    let text = "";
    for (let i = 0; i < bytes.length; i += 8192) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
    localStorage.setItem("rtsim:" + location.pathname + ":" + UTF8ToString(name), btoa(text));
    return 1;
  } catch (e) {
    return 0;
  }
});
// clang-format on

// JavaScript, which the formatter reads as C++ (it splits a strict equality).
// clang-format off
EM_JS(int, rtk_web_load, (const char *name, void *data, int size), {
  try {
    const text = localStorage.getItem("rtsim:" + location.pathname + ":" + UTF8ToString(name));
    if (text === null) return -1;
    const bytes = atob(text);
    const n = Math.min(size, bytes.length);
    for (let i = 0; i < n; i++) HEAPU8[data + i] = bytes.charCodeAt(i);
    return n;
  } catch (e) {
    return -1;
  }
});
// clang-format on

}  // namespace

namespace rtk {

bool storeSlot(const char *name, const void *data, int size) { return rtk_web_store(name, data, size) != 0; }

int loadSlot(const char *name, void *data, int size) { return rtk_web_load(name, data, size); }

}  // namespace rtk

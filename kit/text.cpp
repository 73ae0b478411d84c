/*
 * Text: the kit's 5 x 7 font (kit/font_glyphs.h), written with the masked
 * blit.
 *
 * The glyphs are uploaded in colour mode RT_MODE_TINT, where the pixel
 * value is the tint (a colour byte's low 4 bits) and the variant the
 * luminance: a glyph pixel holds the tint written in, every other pixel
 * another value, the key, which the masked blit leaves alone. So one upload
 * for a tint writes it at every luminance; each tint in use has its own.
 *
 * Depends on rtsim's graphics calls alone.
 */
#include <climits>

#include <rtsim/rtsim_kit.h>

#include "font_glyphs.h"
#include "kit_private.h"

namespace {

constexpr int kW = RTK_GLYPH_WIDTH, kH = RTK_GLYPH_HEIGHT;
static_assert(kW == rtk::glyphs::kWidth && kH == rtk::glyphs::kHeight, "the glyphs' size as the header gives it");
constexpr int kMaxScale = 64;

using rtk::glyphs::kGlyphs;
constexpr int kGlyphCount = rtk::glyphs::kCount;
static_assert(kGlyphCount == RTK_FONT_GLYPHS, "the font's size as the header gives it");

int glyphIndex(unsigned char c) { return rtk::glyphs::indexOf(c); }

// The font in each tint, uploaded at the tint's first use.
rt_Graphic *font[RT_VARIANTS][kGlyphCount];

constexpr int kGlyphUploadCycles = kW * kH * 8 + 60;
static_assert(kGlyphCount * kGlyphUploadCycles == RTK_FONT_UPLOAD_CYCLES, "the upload's charge as documented");

// Uploads the font in `tint`: all of it, or (when a glyph is refused)
// nothing, freeing what was made. The cycles it charged.
int upload(int tint) {
  const uint8_t ink = static_cast<uint8_t>(tint), paper = static_cast<uint8_t>(tint ^ 1);
  int cycles = 0;
  for (int g = 0; g < kGlyphCount; ++g) {
    uint8_t pixels[kH][kW];
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) pixels[y][x] = (kGlyphs[g][y] >> (kW - 1 - x)) & 1 ? ink : paper;
    font[tint][g] = rt_UploadGraphic(RT_MODE_TINT, &pixels[0][0], RT_FORMAT_BYTE, kW, kH, paper);
    if (!font[tint][g]) {
      for (int made = 0; made < g; ++made) {
        rt_FreeGraphic(font[tint][made]);
        font[tint][made] = nullptr;
      }
      return cycles + g;
    }
    cycles += kGlyphUploadCycles;
  }
  return cycles;
}

// A measure as the kit gives it: exact, or -1 where an int cannot hold it.
int measure(int64_t pixels) { return pixels <= INT_MAX ? static_cast<int>(pixels) : -1; }

}  // namespace

namespace rtk {

void freeFont() {
  for (auto &tint : font)
    for (rt_Graphic *&glyph : tint) {
      rt_FreeGraphic(glyph);
      glyph = nullptr;
    }
}

}  // namespace rtk

extern "C" {

int rtk_DrawText(const char *text, int x, int y, int scale, int colour) {
  if (!text || scale < 1 || scale > kMaxScale || !rtSim_Running()) return 0;
  const int tint = colour & 15, luminance = (colour >> 4) & 15;
  int cycles = 0;
  if (!font[tint][0]) cycles += upload(tint);
  if (!font[tint][0]) return cycles;
  const int advance = RTK_CHAR_ADVANCE * scale, w = kW * scale, h = kH * scale;
  const int glyphCycles = RT_BLIT_COST(w, h);
  // In 64 bits: a text may reach far past the screen, and lie beyond it
  // by more than 32 bits can count.
  int64_t cx = x, cy = y;
  for (; *text; ++text) {
    if (*text == '\n') {
      cx = x;
      cy += RTK_LINE_ADVANCE * scale;
      continue;
    }
    // A glyph off the screen is not drawn, so it costs nothing; one on it
    // lies within a glyph of the screen, where 16.16 holds its corner.
    const bool onScreen = cx > -w && cx < RT_SCREEN_WIDTH && cy > -h && cy < RT_SCREEN_HEIGHT;
    if (*text != ' ' && onScreen) {
      rt_MaskedBlit(font[tint][glyphIndex(static_cast<unsigned char>(*text))], luminance,
                    RT_FIX(static_cast<int32_t>(cx)), RT_FIX(static_cast<int32_t>(cy)), RT_FIX(scale), RT_FIX(scale), 0,
                    0);
      cycles += glyphCycles;
    }
    cx += advance;
  }
  return cycles;
}

// The measures are counted in 64 bits and given when an int holds them.
int rtk_TextWidth(const char *text, int scale) {
  if (!text) return 0;
  if (scale < 1 || scale > kMaxScale) return -1;
  int64_t widest = 0, chars = 0;
  for (;; ++text) {
    if (*text == '\n' || !*text) {
      if (chars > widest) widest = chars;
      chars = 0;
      if (!*text) break;
    } else {
      ++chars;
    }
  }
  return measure(widest ? (widest * RTK_CHAR_ADVANCE - 1) * scale : 0);
}

int rtk_TextHeight(const char *text, int scale) {
  if (!text) return 0;
  if (scale < 1 || scale > kMaxScale) return -1;
  if (!*text) return 0;
  int64_t breaks = 0;
  for (; *text; ++text) breaks += *text == '\n';
  return measure((breaks * RTK_LINE_ADVANCE + kH) * scale);
}
}

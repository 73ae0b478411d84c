/*
 * The budget overlay: F3 (handled at the frame boundary, as Alt+Enter is:
 * the program's matrix has no F3, and nothing is charged) shows over the
 * presented picture, and there only, the frames a second shown, the last
 * picture's cycles as a share of the frame, a bar of the last 100
 * pictures' shares (red where a picture took more than a frame), how many
 * pictures took more than a frame in the last 10 s, and the audio output's
 * buffer and hold. The picture is copied and the overlay drawn on the
 * copy: the back buffers, and so screenshots and recordings, never hold it.
 *
 * The text is in the kit's font, whose table the library shares at compile
 * time (kit/font_glyphs.h): the library links nothing of the kit.
 *
 * Depends on Allegro's memory bitmaps, the desktop keys, the C library's
 * monotonic clock and the audio output's state.
 */
#include <time.h>

#include <cstdio>
#include <cstring>

#include "kit/font_glyphs.h"
#include "runtime/runtime_private.h"
#include "runtime/session.h"
#include "sound/sound.h"

namespace {

constexpr int kBarPictures = 100;
constexpr int kLateWindowSeconds = 10;
// Up to 10 s of pictures at 50 a second: their times, for the late count
// and the frames a second.
constexpr int kTimes = kLateWindowSeconds * RT_FRAMES_PER_SECOND;

constexpr int kLeft = 4, kTop = 4, kPad = 3;
constexpr int kLineAdvance = rtk::glyphs::kHeight + 2;
constexpr int kCharAdvance = rtk::glyphs::kWidth + 1;
constexpr int kPanelWidth = kBarPictures + 2 * kPad + 24;
constexpr int kBarHeight = 24;
constexpr int kFullFrameHeight = 20;  // a late picture's column is the whole bar
constexpr int kTextLines = 4;
constexpr int kPanelHeight = 2 * kPad + kTextLines * kLineAdvance + kBarHeight + 2;

// Palette indices: the colour byte XOR 0x0A.
constexpr uint8_t index(uint8_t colour) { return colour ^ rt::kPaletteIndexOfColour0; }
constexpr uint8_t kPanel = index(RT_TINTED(1, RT_TINT_GREY));
constexpr uint8_t kText = index(RT_TINTED(15, RT_TINT_GREY));
constexpr uint8_t kOnTime = index(RT_TINTED(9, RT_TINT_GREEN));
constexpr uint8_t kLate = index(RT_TINTED(7, RT_TINT_RED));
constexpr uint8_t kFrameLine = index(RT_TINTED(6, RT_TINT_GREY));

bool shown;
bool f3Held;
BITMAP *copy;

// The last pictures: their share of a frame in 1/256 (more than 256 for
// a late one), and when each was shown, in seconds.
uint32_t shares[kBarPictures];
bool late[kTimes];
double times[kTimes];
uint32_t pictures;

double now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void fill(BITMAP *b, int x, int y, int w, int h, uint8_t colour) {
  for (int row = y; row < y + h; ++row) std::memset(b->line[row] + x, colour, static_cast<size_t>(w));
}

void text(BITMAP *b, int x, int y, const char *s) {
  for (; *s; ++s, x += kCharAdvance) {
    if (*s == ' ') continue;
    const unsigned char *glyph = rtk::glyphs::kGlyphs[rtk::glyphs::indexOf(static_cast<unsigned char>(*s))];
    for (int gy = 0; gy < rtk::glyphs::kHeight; ++gy)
      for (int gx = 0; gx < rtk::glyphs::kWidth; ++gx)
        if (glyph[gy] >> (rtk::glyphs::kWidth - 1 - gx) & 1) b->line[y + gy][x + gx] = kText;
  }
}

void draw(BITMAP *b) {
  fill(b, kLeft, kTop, kPanelWidth, kPanelHeight, kPanel);
  const double at = now();
  const uint32_t kept = pictures < kTimes ? pictures : kTimes;
  int lastSecond = 0, lateInWindow = 0;
  for (uint32_t i = 0; i < kept; ++i) {
    const double age = at - times[i];
    lastSecond += age <= 1.0;
    lateInWindow += late[i] && age <= kLateWindowSeconds;
  }
  const uint32_t last = pictures ? shares[(pictures - 1) % kBarPictures] : 0;
  uint32_t buffer = 0;
  int32_t hold = 0;
  __ay_OutputState(&buffer, &hold);
  char line[kTextLines][32];
  std::snprintf(line[0], sizeof line[0], "%d FPS", lastSecond);
  std::snprintf(line[1], sizeof line[1], "FRAME %u%%", (last * 100 + 128) / 256);
  std::snprintf(line[2], sizeof line[2], "LATE %d IN %d S", lateInWindow, kLateWindowSeconds);
  std::snprintf(line[3], sizeof line[3], "AUDIO %u HOLD %d", buffer, hold);
  int y = kTop + kPad;
  for (int i = 0; i < 3; ++i, y += kLineAdvance) text(b, kLeft + kPad, y, line[i]);
  // The bar: one column a picture, oldest at the left, a full frame at the
  // line; a late picture's column reaches the top, in red.
  const int barTop = y + 1, base = barTop + kBarHeight;
  fill(b, kLeft + kPad, base - kFullFrameHeight, kBarPictures, 1, kFrameLine);
  const uint32_t bars = pictures < kBarPictures ? pictures : kBarPictures;
  for (uint32_t i = 0; i < bars; ++i) {
    const uint32_t share = shares[(pictures - bars + i) % kBarPictures];
    const bool over = share > 256;
    const int h = over ? kBarHeight : static_cast<int>(share * kFullFrameHeight / 256);
    fill(b, kLeft + kPad + static_cast<int>(kBarPictures - bars + i), base - h, 1, h, over ? kLate : kOnTime);
  }
  text(b, kLeft + kPad, base + 2, line[3]);
}

}  // namespace

extern "C" {

void __rt_CheckOverlayKey(void) {
  const bool down = rtSim_DesktopKeyDown(RT_DESKTOP_KEY_F3) != 0;
  if (down && !f3Held) shown = !shown;
  f3Held = down;
}

void __rt_NoteOverlayPicture(uint32_t cycles, uint32_t frames) {
  // cppcheck-suppress constStatement ; the braced cast (uint64_t{cycles}) reads to cppcheck 2.10 as an unused access
  shares[pictures % kBarPictures] = static_cast<uint32_t>((uint64_t{cycles} * 256) / rt::kCyclesPerFrame);
  late[pictures % kTimes] = frames > 1;
  times[pictures % kTimes] = now();
  ++pictures;
}

BITMAP *__rt_OverlaidPicture(BITMAP *picture) {
  if (!shown || !picture) return picture;
  if (!copy) copy = create_bitmap(rt::kScreenWidth, rt::kScreenHeight);
  if (!copy) return picture;
  for (int y = 0; y < rt::kScreenHeight; ++y) std::memcpy(copy->line[y], picture->line[y], rt::kScreenWidth);
  draw(copy);
  return copy;
}
}

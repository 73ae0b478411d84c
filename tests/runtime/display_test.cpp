// The display: the modes the toggle tries and its fall-backs, what it sets
// after a success, the Alt+Enter switch at frame boundaries, the palette and
// the flip. Mode setting goes through a double that can refuse modes; the
// modes it accepts are opened for real in the test's X server.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "input/input.h"
#include "palette_reference.h"
#include "runtime/runtime_private.h"
#include "tests/support/allegro_fixture.h"
#include "tests/support/gfx_double.h"
#include "tests/support/shown_screen.h"

#if RTSIM_X11
#include <sys/shm.h>
#include <xalleg.h>
#endif

namespace {

using gfxdouble::Mode;

const Mode kFull320{GFX_AUTODETECT_FULLSCREEN, 320, 240};
const Mode kFull640{GFX_AUTODETECT_FULLSCREEN, 640, 480};
const Mode kWindow{GFX_AUTODETECT_WINDOWED, 640, 480};

class DisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rttest::startDesktop();
    rttest::resetClock();
    gfxdouble::reset();
    __rt_running = -1;  // a display to switch, as after rt_Init
  }
  void TearDown() override { __rt_running = 0; }
};

struct ToggleCase {
  const char *name;
  int before;
  std::vector<Mode> refused;
  std::vector<Mode> tried;
  int result;
  int after;
};

class ToggleTest : public DisplayTest, public ::testing::WithParamInterface<ToggleCase> {};

TEST_P(ToggleTest, TriesModesInOrderAndFallsBack) {
  const ToggleCase &c = GetParam();
  __rt_fullscreen = c.before;
  for (const Mode &m : c.refused) gfxdouble::refuse(m);
  EXPECT_EQ(__rt_ToggleFullScreen(0), c.result);
  EXPECT_EQ(gfxdouble::tried, c.tried);
  EXPECT_EQ(__rt_fullscreen, c.after);
  if (c.result) {
    EXPECT_EQ(gfxdouble::paletteCalls, 1);
    EXPECT_EQ(std::count(gfxdouble::closeButtons.begin(), gfxdouble::closeButtons.end(), &__rt_quitfunc), 1);
    EXPECT_EQ(gfxdouble::cursors, std::vector<int>{c.after ? MOUSE_CURSOR_NONE : MOUSE_CURSOR_ARROW});
    EXPECT_EQ(rttest::shownColour(0, 0), rttest::colourOfIndex(10)) << "screen cleared to the dark green";
    EXPECT_EQ(rttest::shownColour(screen->w - 1, screen->h - 1), rttest::colourOfIndex(10));
  } else {
    EXPECT_EQ(gfxdouble::paletteCalls, 0);
    EXPECT_EQ(std::count(gfxdouble::closeButtons.begin(), gfxdouble::closeButtons.end(), &__rt_quitfunc), 0);
    EXPECT_TRUE(gfxdouble::cursors.empty());
  }
}

const std::vector<Mode> kAllModes{kFull320, kFull640, kWindow};

INSTANTIATE_TEST_SUITE_P(
    Modes, ToggleTest,
    ::testing::Values(ToggleCase{"WindowToFull320", 0, {}, {kFull320}, -1, -1},
                      ToggleCase{"WindowToFull640", 0, {kFull320}, {kFull320, kFull640}, -1, -1},
                      ToggleCase{"WindowStaysWindow", 0, {kFull320, kFull640}, {kFull320, kFull640, kWindow}, -1, 0},
                      ToggleCase{"WindowFailsWholly", 0, kAllModes, {kFull320, kFull640, kWindow}, 0, 0},
                      ToggleCase{"FullToWindow", -1, {}, {kWindow}, -1, 0},
                      ToggleCase{"FullStaysFull320", -1, {kWindow}, {kWindow, kFull320}, -1, -1},
                      ToggleCase{"FullStaysFull640", -1, {kWindow, kFull320}, {kWindow, kFull320, kFull640}, -1, -1},
                      ToggleCase{"FullFailsWholly", -1, kAllModes, {kWindow, kFull320, kFull640}, 0, -1}),
    [](const ::testing::TestParamInfo<ToggleCase> &info) { return std::string(info.param.name); });

TEST_F(DisplayTest, ToggleBeyondTheSecondLevelTouchesNothing) {
  __rt_fullscreen = 0;
  EXPECT_EQ(__rt_ToggleFullScreen(2), 0);
  EXPECT_TRUE(gfxdouble::tried.empty());
  EXPECT_EQ(__rt_fullscreen, 0);
}

// Crosses one frame boundary without waiting for real time.
void crossFrameBoundary() {
  __rt_timervar.store(5);
  rt_WaitEvent(1);
}

// Crosses one frame boundary with Alt and Enter held as given. Allegro
// releases every key when the window loses focus, so the state is set anew
// each time, as fingers on the keys would.
void crossFrameBoundaryWith(bool alt, bool enter) {
  key[KEY_ALT] = alt;
  key[KEY_ENTER] = enter;
  crossFrameBoundary();
}

TEST_F(DisplayTest, AltEnterSwitchesOncePerPress) {
  __rt_fullscreen = 0;
  key[KEY_ALT] = key[KEY_ENTER] = 1;
  rt_WaitCycles(100);  // no boundary: nothing happens
  EXPECT_TRUE(gfxdouble::tried.empty());
  crossFrameBoundaryWith(true, true);
  EXPECT_EQ(gfxdouble::tried, std::vector<Mode>{kFull320});
  crossFrameBoundaryWith(true, true);  // still held
  crossFrameBoundaryWith(true, true);
  EXPECT_EQ(gfxdouble::tried.size(), 1u);
  crossFrameBoundaryWith(true, false);
  EXPECT_EQ(gfxdouble::tried.size(), 1u);
  crossFrameBoundaryWith(true, true);  // a second press
  EXPECT_EQ(gfxdouble::tried, (std::vector<Mode>{kFull320, kWindow}));
  EXPECT_EQ(__rt_fullscreen, 0);
}

TEST_F(DisplayTest, RequestsWithoutKeysSwitchAtEachBoundaryTheyAreTakenBy) {
  __rt_fullscreen = 0;
  __rt_AskDisplaySwitch();
  __rt_AskDisplaySwitch();  // twice before one boundary: one switch
  crossFrameBoundaryWith(false, false);
  EXPECT_EQ(gfxdouble::tried, std::vector<Mode>{kFull320});
  __rt_AskDisplaySwitch();  // at the very next boundary: switched back
  crossFrameBoundaryWith(false, false);
  crossFrameBoundaryWith(false, false);
  EXPECT_EQ(gfxdouble::tried, (std::vector<Mode>{kFull320, kWindow}));
  crossFrameBoundaryWith(true, true);  // and a press of the keys just after
  EXPECT_EQ(gfxdouble::tried, (std::vector<Mode>{kFull320, kWindow, kFull320}));
}

TEST_F(DisplayTest, EitherKeyAloneDoesNotSwitch) {
  crossFrameBoundaryWith(true, false);
  crossFrameBoundaryWith(false, true);
  EXPECT_TRUE(gfxdouble::tried.empty());
}

TEST_F(DisplayTest, FailedSwitchIsIgnoredAndTheClockGoesOn) {
  gfxdouble::refuseAll();
  crossFrameBoundaryWith(true, true);
  EXPECT_EQ(gfxdouble::tried.size(), 3u);
  EXPECT_EQ(__rt_expendedcycles, 0);
}

// The palette as the tests work it out, apart from the library's code, in
// double precision from the BT.601 studio-range conversion.
TEST_F(DisplayTest, PaletteMatchesTheColourByteLayout) {
  __rt_SetPalette();
  PALETTE installed;
  get_palette(installed);
  for (int c = 0; c < 256; ++c) {
    const palettetest::Levels &want = palettetest::kLevels[c];
    const RGB &got = installed[c ^ 0x0A];
    EXPECT_EQ(got.r, want.r) << "colour byte " << c;
    EXPECT_EQ(got.g, want.g) << "colour byte " << c;
    EXPECT_EQ(got.b, want.b) << "colour byte " << c;
  }
}

TEST_F(DisplayTest, PaletteReferenceValues) {
  __rt_SetPalette();
  PALETTE installed;
  get_palette(installed);
  for (const palettetest::Reference &e : palettetest::kReferences) {
    const RGB &got = installed[e.colourByte ^ 0x0A];
    EXPECT_EQ(got.r, e.levels.r) << std::hex << e.colourByte;
    EXPECT_EQ(got.g, e.levels.g) << std::hex << e.colourByte;
    EXPECT_EQ(got.b, e.levels.b) << std::hex << e.colourByte;
  }
  const int greys[16] = {0, 3, 7, 11, 15, 19, 23, 27, 31, 35, 39, 43, 47, 51, 55, 59};
  for (int y = 0; y < 16; ++y) {
    const RGB &grey = installed[(y << 4 | 0x0A) ^ 0x0A];
    EXPECT_EQ(grey.r, greys[y]) << "grey " << y;
    EXPECT_EQ(grey.g, greys[y]) << "grey " << y;
    EXPECT_EQ(grey.b, greys[y]) << "grey " << y;
  }
}

TEST_F(DisplayTest, FlipChargesTheRestOfTheFrameAndAlternatesBuffers) {
  BITMAP *buffers[2] = {create_bitmap(320, 240), create_bitmap(320, 240)};
  __rt_backbuf[0] = buffers[0];
  __rt_backbuf[1] = buffers[1];
  __rt_bufptr = 0;
  ASSERT_EQ(__rt_ToggleFullScreen(0), -1);  // from the window to the 320 x 240 full screen
  clear_to_color(buffers[0], 0x33);
  clear_to_color(buffers[1], 0x44);
  __rt_expendedcycles = 1000;
  __rt_timervar.store(5);
  rt_Flip();
  EXPECT_EQ(__rt_TotalCycles, static_cast<uint32_t>(rt::kCyclesPerFrame - 1000));
  EXPECT_EQ(rttest::shownColour(0, 0), rttest::colourOfIndex(0x33));
  EXPECT_EQ(rttest::shownColour(319, 239), rttest::colourOfIndex(0x33));
  EXPECT_EQ(__rt_bufptr, 1);
  __rt_timervar.store(5);
  rt_Flip();  // on a boundary: a whole frame
  EXPECT_EQ(__rt_TotalCycles, static_cast<uint32_t>(2 * rt::kCyclesPerFrame - 1000));
  EXPECT_EQ(rttest::shownColour(160, 120), rttest::colourOfIndex(0x44));
  EXPECT_EQ(__rt_bufptr, 0);
  EXPECT_EQ(getpixel(buffers[0], 5, 5), 0x33) << "buffers are never cleared";
  __rt_backbuf[0] = __rt_backbuf[1] = nullptr;
  destroy_bitmap(buffers[0]);
  destroy_bitmap(buffers[1]);
}

TEST_F(DisplayTest, FlipInTheWindowScalesEveryPixelTwoByTwo) {
  BITMAP *buffer = create_bitmap(320, 240);
  __rt_backbuf[0] = __rt_backbuf[1] = buffer;
  __rt_fullscreen = -1;
  ASSERT_EQ(__rt_ToggleFullScreen(0), -1);
  ASSERT_EQ(gfx_driver->w, 640);
  clear_to_color(buffer, 1);
  putpixel(buffer, 319, 239, 7);
  putpixel(buffer, 0, 0, 9);
  __rt_timervar.store(5);
  rt_Flip();
  EXPECT_EQ(rttest::shownColour(0, 0), rttest::colourOfIndex(9));
  EXPECT_EQ(rttest::shownColour(1, 1), rttest::colourOfIndex(9));
  EXPECT_EQ(rttest::shownColour(2, 2), rttest::colourOfIndex(1));
  EXPECT_EQ(rttest::shownColour(638, 478), rttest::colourOfIndex(7));
  EXPECT_EQ(rttest::shownColour(639, 479), rttest::colourOfIndex(7));
  __rt_backbuf[0] = __rt_backbuf[1] = nullptr;
  destroy_bitmap(buffer);
}

TEST_F(DisplayTest, FlipWithoutAGraphicsDriverStillChargesAndSwaps) {
  gfxdouble::refuseAll();
  __rt_fullscreen = 0;
  ASSERT_EQ(__rt_ToggleFullScreen(0), 0);
  set_gfx_mode(GFX_TEXT, 0, 0, 0, 0);  // no driver at all
  ASSERT_EQ(gfx_driver, nullptr);
  BITMAP *buffer = create_bitmap(320, 240);
  __rt_backbuf[0] = __rt_backbuf[1] = buffer;
  __rt_bufptr = 1;
  __rt_timervar.store(5);
  rt_Flip();
  EXPECT_EQ(__rt_TotalCycles, static_cast<uint32_t>(rt::kCyclesPerFrame));
  EXPECT_EQ(__rt_bufptr, 0);
  __rt_backbuf[0] = __rt_backbuf[1] = nullptr;
  destroy_bitmap(buffer);
}

// Presentation shows the changed rows only. Built with X11, it sends the
// window one update of Allegro's X driver for each run of them, counted
// here: (top, height) of each. Allegro's X input thread redraws through
// the same routine when the server asks (an expose after a mode switch,
// whenever it comes): only the program's own thread's updates are the
// flips'. Built without X11, stretch_blit draws the rows, and what the
// screen bitmap holds shows what was drawn.
using Updates = std::vector<std::pair<int, int>>;
#if RTSIM_X11
Updates updates;
std::thread::id programThread;
void (*realRedrawer)(int, int, int, int);
void countingRedrawer(int x, int y, int w, int h) {
  if (std::this_thread::get_id() == programThread) {
    updates.emplace_back(y, h);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(w, gfx_driver->w);
  }
  realRedrawer(x, y, w, h);
}
#endif

class PresentationTest : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    picture_ = create_bitmap(320, 240);
    __rt_backbuf[0] = __rt_backbuf[1] = picture_;  // every flip shows the same bitmap
    std::mt19937 random(5);
    for (int y = 0; y < 240; ++y) {
      for (int x = 0; x < 320; ++x) picture_->line[y][x] = static_cast<uint8_t>(random());
    }
  }
  void TearDown() override {
#if RTSIM_X11
    if (realRedrawer) _xwin_window_redrawer = realRedrawer;
    realRedrawer = nullptr;
#endif
    __rt_backbuf[0] = __rt_backbuf[1] = nullptr;
    destroy_bitmap(picture_);
  }
  void openWindow() {
    __rt_fullscreen = -1;
    ASSERT_EQ(__rt_ToggleFullScreen(0), -1);
    ASSERT_EQ(gfx_driver->w, 640);
    countUpdates();
  }
  // Counts from here on; the redrawer is Allegro's again after the test.
  void countUpdates() {
#if RTSIM_X11
    programThread = std::this_thread::get_id();
    if (!realRedrawer) realRedrawer = _xwin_window_redrawer;
    _xwin_window_redrawer = countingRedrawer;
    updates.clear();
#endif
  }
  // The updates sent since countUpdates, where they are counted.
  void expectUpdates(const Updates &want) {
#if RTSIM_X11
    EXPECT_EQ(updates, want);
    updates.clear();
#else
    (void)want;
#endif
  }
  void flip() {
    __rt_timervar.store(5);
    rt_Flip();
  }
  // The screen shows what Allegro's own stretch_blit of the picture draws.
  void expectScreenAsStretchBlit() {
    BITMAP *want = create_bitmap(screen->w, screen->h);
    stretch_blit(picture_, want, 0, 0, 320, 240, 0, 0, want->w, want->h);
    int wrong = 0;
    for (int y = 0; y < want->h; ++y) {
      bool same = true;
      for (int x = 0; x < want->w && same; ++x)
        same = rttest::shownColour(x, y) == rttest::colourOfIndex(want->line[y][x]);
      wrong += !same;
    }
    EXPECT_EQ(wrong, 0) << "screen rows unlike stretch_blit's";
    destroy_bitmap(want);
  }
  BITMAP *picture_ = nullptr;
};

TEST_F(PresentationTest, TheScreenShowsWhatStretchBlitDrawsInEveryMode) {
  openWindow();
  flip();
  expectScreenAsStretchBlit();
  expectUpdates({{0, 480}});                // one update for the whole frame
  ASSERT_EQ(__rt_ToggleFullScreen(0), -1);  // the 320 x 240 full screen
  ASSERT_EQ(gfx_driver->w, 320);
  countUpdates();
  flip();
  expectScreenAsStretchBlit();
  expectUpdates({{0, 240}});
}

TEST_F(PresentationTest, OnlyTheRowsThatChangedArePresented) {
  openWindow();
  flip();
  // Marks on what the screen shows tell what a flip redraws.
  rttest::markShownRow(100);  // picture row 50
  rttest::markShownRow(300);  // picture row 150
  countUpdates();
  flip();
  expectUpdates({});  // the same picture again costs no update
  EXPECT_TRUE(rttest::shownRowMarked(100)) << "and no drawing";

  picture_->line[10][3] ^= 1;
  picture_->line[11][300] ^= 1;
  picture_->line[50][0] ^= 1;
  picture_->line[239][319] ^= 1;
  flip();
  expectUpdates({{20, 4}, {100, 2}, {478, 2}});  // one update for each run of changed rows
  for (int y : {20, 21, 22, 23, 100, 101, 478, 479}) {
    for (int x : {0, 1, 6, 7, 638, 639}) {
      EXPECT_EQ(rttest::shownColour(x, y), rttest::colourOfIndex(picture_->line[y / 2][x / 2])) << x << ", " << y;
    }
  }
  EXPECT_FALSE(rttest::shownRowMarked(100)) << "a changed row is drawn whole";
  EXPECT_TRUE(rttest::shownRowMarked(300)) << "an unchanged row is not drawn";
}

TEST_F(PresentationTest, AModeSwitchPresentsTheWholeFrameAgain) {
  openWindow();
  flip();
  ASSERT_EQ(__rt_ToggleFullScreen(0), -1);
  ASSERT_EQ(__rt_ToggleFullScreen(0), -1);  // and back to the window, cleared
  ASSERT_EQ(gfx_driver->w, 640);
  countUpdates();
  flip();
  expectUpdates({{0, 480}});
  expectScreenAsStretchBlit();
}

#if RTSIM_X11
// The one-pass presentation writes into the X driver's frame buffer and
// sends its update, as the driver's input thread does too: safe only
// because the flip holds the screen acquired, which takes that lock.
// The driver counts the lock's holds in lock_count under its mutex, and
// its input thread takes it every few milliseconds: so the count, read
// without the lock, moves; while the screen is held it is at least 1 and
// stands still, as nobody else can take the lock.
TEST_F(PresentationTest, AcquiringTheScreenTakesAllegrosXLock) {
  openWindow();
  ASSERT_NE(_xwin.mutex, nullptr) << "Allegro's X driver runs an input thread under a mutex";
  acquire_bitmap(screen);
  const int held = _xwin.lock_count;
  bool stood = true;
  for (int i = 0; i < 50; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    stood = stood && _xwin.lock_count == held;
  }
  release_bitmap(screen);
  EXPECT_GE(held, 1);
  EXPECT_TRUE(stood) << "the input thread took the lock while the screen was held";
}

// Allegro's X driver keeps each mode's X image in a shared memory segment
// where the server offers it (Xvfb does), and removes it only in its own
// exit: each is marked for removal at once, so that a process killed, or
// ended for a lost display, leaves none behind in the system.
TEST_F(PresentationTest, EachModesSharedImageGoesWithTheProcess) {
  openWindow();
  for (const char *mode : {"the window", "the mode after a toggle"}) {
    if (!_xwin.use_shm) GTEST_SKIP() << "the X server offers no shared memory";
    shmid_ds segment;
    ASSERT_EQ(shmctl(_xwin.shminfo.shmid, IPC_STAT, &segment), 0) << mode;
    EXPECT_NE(segment.shm_perm.mode & SHM_DEST, 0u) << mode << "'s segment is marked for removal";
    ASSERT_EQ(__rt_ToggleFullScreen(0), -1);
  }
}
#endif

}  // namespace

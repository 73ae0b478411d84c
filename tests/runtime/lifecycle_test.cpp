// Start-up and shut-down of the whole library. Each test needs a process of
// its own (ctest runs them so), since start-up happens once per program.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include <rtsim/rtsim_main.h>

#include "graphics/graphics_private.h"
#include "runtime/runtime_private.h"
#include "tests/support/gfx_double.h"
#include "tests/support/rest_double.h"
#include "tests/support/shown_screen.h"

#if RTSIM_X11
#include <allegro/platform/aintunix.h>

#include <atomic>
#include <chrono>
#include <thread>
#endif

namespace {
// Allegro's start-ups, counted; the next `refusals` of them fail with
// errno `refusedWith`, as its X driver's do when the server or the memory
// fails it.
int allegroStarts, refusals, refusedWith;
}  // namespace

// The executable's definition is found by the dynamic linker ahead of Allegro's own of the same
// name, so the library's start-up calls arrive here. The signature must match the real one, which
// takes over once the refusals are used up.
extern "C" int _install_allegro_version_check(int system, int *errnoPtr, int (*atexitPtr)(void (*)(void)),
                                              int version) {
  // RTLD_NEXT skips this definition; a plain lookup of the name could find it again and recurse
  // without end. Being static, the pointer is looked up once.
  static auto real = reinterpret_cast<int (*)(int, int *, int (*)(void (*)(void)), int)>(
      dlsym(RTLD_NEXT, "_install_allegro_version_check"));
  // Counted before the outcome is chosen, so refused starts count too: 3 refusals and the success
  // after them make 4.
  ++allegroStarts;
  if (refusals == 0) return real(system, errnoPtr, atexitPtr, version);
  --refusals;
  errno = refusedWith;
  return -1;
}

namespace {

// rtsim_main.h brings in Allegro exactly where Allegro replaces main, which
// it tells by defining ALLEGRO_MAGIC_MAIN: checked against the Allegro
// that this build uses.
#ifdef ALLEGRO_MAGIC_MAIN
constexpr bool kAllegroReplacesMain = true;
#else
constexpr bool kAllegroReplacesMain = false;
#endif
static_assert(kAllegroReplacesMain == (RTSIM_ALLEGRO_STARTS_MAIN == 1),
              "rtsim_main.h must include Allegro where, and only where, Allegro replaces main");

// Gives each test an Allegro not yet started and fresh doubles. The refusal counters above are not
// reset here, so they rely on the fresh process.
class LifecycleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp returns at once and keeps the test body from running.
    if (system_driver) GTEST_SKIP() << "Allegro already started in this process; run each test on its own";
    gfxdouble::reset();
    restdouble::simulate();  // the start-up frames take no real time
  }
};

// Compares whole bytes of each row, so it suits bitmaps of 8 bits a pixel only.
bool allPixelsAre(BITMAP *b, int value) {
  for (int y = 0; y < b->h; ++y)
    for (int x = 0; x < b->w; ++x)
      if (b->line[y][x] != value) return false;
  return true;
}

TEST_F(LifecycleTest, InitOpensTheWindowAndShowsSeventyFiveFrames) {
  ASSERT_EQ(rt_Init(), -1);
  EXPECT_EQ(rtSim_InitFailure(), nullptr);
  EXPECT_EQ(__rt_TotalCycles, 31908600u);
  EXPECT_EQ(__rt_expendedcycles, 0);
  EXPECT_EQ(__rt_bufptr, 1) << "75 flips from buffer 0";
  EXPECT_EQ(__rt_fullscreen, 0);
  EXPECT_EQ(__rt_freememory, 65536);
  EXPECT_EQ(gfxdouble::tried, (std::vector<gfxdouble::Mode>{{GFX_AUTODETECT_WINDOWED, 640, 480}}));
  EXPECT_EQ(std::count(gfxdouble::closeButtons.begin(), gfxdouble::closeButtons.end(), &__rt_quitfunc), 1);
  ASSERT_NE(gfx_driver, nullptr);
  EXPECT_EQ(gfx_driver->w, 640);
  EXPECT_EQ(gfx_driver->h, 480);
  EXPECT_EQ(bitmap_color_depth(screen), 8);
  for (BITMAP *b : __rt_backbuf) {
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->w, 320);
    EXPECT_EQ(b->h, 240);
    EXPECT_TRUE(allPixelsAre(b, 0));
  }
  EXPECT_EQ(rttest::shownColour(320, 240), 0u) << "the start-up frames show black";
  rt_Exit();
  EXPECT_EQ(__rt_backbuf[0], nullptr);
  EXPECT_EQ(__rt_backbuf[1], nullptr);
  rt_Exit();  // nothing left to release
}

TEST_F(LifecycleTest, InitWithNoDisplayModeReturnsZeroAndExitStillReleases) {
  // Only the display modes fail here; Allegro itself starts, which is why the back buffers exist
  // below and a failed rt_Init still needs rt_Exit.
  gfxdouble::refuseAll();
  EXPECT_EQ(rt_Init(), 0);
  EXPECT_STREQ(rtSim_InitFailure(), "no display mode could be opened");
  EXPECT_EQ(__rt_TotalCycles, 0u) << "no start-up frames";
  EXPECT_EQ(gfxdouble::tried.size(), 3u);
  EXPECT_EQ(std::count(gfxdouble::closeButtons.begin(), gfxdouble::closeButtons.end(), &__rt_quitfunc), 0);
  EXPECT_NE(__rt_backbuf[0], nullptr);
  EXPECT_NE(__rt_backbuf[1], nullptr);
  rt_Exit();
  EXPECT_EQ(__rt_backbuf[0], nullptr);
  EXPECT_EQ(__rt_backbuf[1], nullptr);
}

TEST_F(LifecycleTest, InitWithoutAnXDisplayReturnsZero) {
  unsetenv("DISPLAY");
  // Null also means that nothing was tried yet, so only the result of rt_Init tells success.
  EXPECT_EQ(rtSim_InitFailure(), nullptr) << "before any start-up";
  EXPECT_EQ(rt_Init(), 0);
  EXPECT_STREQ(rtSim_InitFailure(), "no X display (DISPLAY is not set)");
  EXPECT_EQ(__rt_backbuf[0], nullptr);
  rtSim_SetWindowTitle("no window");
  EXPECT_EQ(rtSim_QuitWanted(), 0);
  rt_Exit();
}

TEST_F(LifecycleTest, InitWithAnXDisplayThatIsNotThereSaysSo) {
  setenv("DISPLAY", ":65000", 1);  // no server listens there
  EXPECT_EQ(rt_Init(), 0);
  EXPECT_STREQ(rtSim_InitFailure(), "the X display named by DISPLAY cannot be reached");
  EXPECT_EQ(allegroStarts, 1) << "a server that is not there is not waited for";
  rt_Exit();
}

TEST_F(LifecycleTest, ServerClosingTheConnectionWhileItResetsIsTriedAgain) {
  // A reset connection is retried within one rt_Init: three refusals, then the fourth start
  // reaches Allegro.
  refusals = 3, refusedWith = ECONNRESET;
  EXPECT_EQ(rt_Init(), -1);
  EXPECT_EQ(rtSim_InitFailure(), nullptr);
  EXPECT_EQ(allegroStarts, 4);
  rt_Exit();
}

TEST_F(LifecycleTest, ServerThatKeepsClosingTheConnectionCannotBeReached) {
  // Far more refusals than the tries allowed, so the real start is never reached. The bounds below
  // leave the exact number of tries open.
  refusals = 100000, refusedWith = ECONNRESET;
  EXPECT_EQ(rt_Init(), 0);
  EXPECT_STREQ(rtSim_InitFailure(), "the X display named by DISPLAY cannot be reached");
  EXPECT_GT(allegroStarts, 4);
  EXPECT_LT(allegroStarts, 1000) << "the tries end";
}

TEST_F(LifecycleTest, AllegroStartFailingForMemorySaysSoAndIsNotRetried) {
  // One refusal only, so that the second rt_Init gets through: a failed start-up must not use up
  // the one start of the process.
  refusals = 1, refusedWith = ENOMEM;
  EXPECT_EQ(rt_Init(), 0);
  EXPECT_STREQ(rtSim_InitFailure(), "out of memory");
  EXPECT_EQ(allegroStarts, 1);
  EXPECT_EQ(rt_Init(), -1) << "a later start-up, with what it needs, opens the window";
  rt_Exit();
}

TEST_F(LifecycleTest, ExitCopesWithBuffersAlreadyGone) {
  ASSERT_EQ(rt_Init(), -1);
  destroy_bitmap(__rt_backbuf[1]);
  // Null marks the buffer as gone; a dangling pointer would look like one still to release.
  __rt_backbuf[1] = nullptr;
  rt_Exit();
  EXPECT_EQ(__rt_backbuf[0], nullptr);
}

TEST(QuitFlag, GoesFromZeroToMinusOneForGood) {
  EXPECT_EQ(rtSim_QuitWanted(), 0);
  __rt_quitfunc();
  EXPECT_EQ(rtSim_QuitWanted(), -1);
  EXPECT_EQ(rtSim_QuitWanted(), -1);
  __rt_quitfunc();
  EXPECT_EQ(rtSim_QuitWanted(), -1);
}

#if RTSIM_X11
// The background thread is the library's: it runs what Allegro's drivers
// register with it, at the pace of Allegro's own (10 ms) for a routine of
// a sound driver, and never while Allegro holds the routines off.
std::atomic<int> routineRuns;
void countingRoutine(int threaded) {
  EXPECT_EQ(threaded, 1);
  routineRuns.fetch_add(1);
}

// Whether the count reaches `runs` within a generous time.
bool runsReach(int runs) {
  for (int waited = 0; waited < 5000 && routineRuns.load() < runs; waited += 10)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return routineRuns.load() >= runs;
}

TEST_F(LifecycleTest, TheBackgroundThreadRunsAllegrosRoutinesUnlessHeldOff) {
  ASSERT_EQ(rt_Init(), -1);
  ASSERT_NE(_unix_bg_man, &_bg_man_pthreads) << "Allegro's own manager still in place";
  ASSERT_EQ(_unix_bg_man->register_func(countingRoutine), 0);
  EXPECT_TRUE(runsReach(5)) << "a registered routine runs over and over";

  _unix_bg_man->disable_interrupts();
  EXPECT_NE(_unix_bg_man->interrupts_disabled(), 0);
  const int held = routineRuns.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(routineRuns.load(), held) << "ran while held off";
  _unix_bg_man->enable_interrupts();
  EXPECT_EQ(_unix_bg_man->interrupts_disabled(), 0);
  EXPECT_TRUE(runsReach(held + 5)) << "runs again once let go";

  ASSERT_EQ(_unix_bg_man->unregister_func(countingRoutine), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // a run under way ends
  const int removed = routineRuns.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(routineRuns.load(), removed) << "ran once unregistered";
  rt_Exit();
}
#endif

}  // namespace

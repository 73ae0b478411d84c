// What the library does about a lost display and the end signals, after a
// real start-up (the real window in the test's own X server): the handlers
// are its own, not Allegro's or Xlib's, and act as they should. Each test
// needs a process of its own (ctest runs them so); the death tests run in
// a child that repeats the test from its start. What the child writes is
// matched at its end: alsa-lib may have spoken first.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "runtime/runtime_private.h"
#include "tests/support/case_names.h"
#include "tests/support/rest_double.h"
#include "tests/support/stream_double.h"

#if RTSIM_X11
#include <X11/Xlib.h>
#endif

// Allegro's start-up, through which a test may send a signal right after
// Allegro has set its own handlers, as if the signal came at that moment.
namespace {
int signalAfterAllegroStarts;
}

extern "C" int _install_allegro_version_check(int system, int *errnoPtr, int (*atexitPtr)(void (*)(void)),
                                              int version) {
  static auto real = reinterpret_cast<int (*)(int, int *, int (*)(void (*)(void)), int)>(
      dlsym(RTLD_NEXT, "_install_allegro_version_check"));
  const int result = real(system, errnoPtr, atexitPtr, version);
  if (signalAfterAllegroStarts) std::raise(signalAfterAllegroStarts);
  return result;
}

namespace {

class DesktopFaultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    restdouble::simulate();  // the start-up frames take no real time
    ASSERT_EQ(rt_Init(), -1);
  }
};

// Built with X11 only: without it a lost display is Xlib's own business.
#if RTSIM_X11
constexpr char kLostDisplayLine[] = "(^|\n)rtsim: lost the connection to the display\n$";

XIOErrorHandler currentIOErrorHandler() {
  const XIOErrorHandler handler = XSetIOErrorHandler(nullptr);
  XSetIOErrorHandler(handler);
  return handler;
}

TEST_F(DesktopFaultsTest, LostDisplayEndsTheProcessAtOnceWithOneLine) {
  const XIOErrorHandler handler = currentIOErrorHandler();
  ASSERT_NE(handler, nullptr);
  EXPECT_EXIT(handler(nullptr), ::testing::ExitedWithCode(1), kLostDisplayLine);
}

// Exit handlers would deadlock or crash in Allegro: none may run.
TEST_F(DesktopFaultsTest, LostDisplayRunsNoExitHandler) {
  const XIOErrorHandler handler = currentIOErrorHandler();
  EXPECT_EXIT(
      {
        std::atexit([] { std::fputs("an exit handler ran\n", stderr); });
        handler(nullptr);
      },
      ::testing::ExitedWithCode(1), kLostDisplayLine);
}
#endif

struct SignalPair {
  int first, second;
};

void PrintTo(const SignalPair &p, std::ostream *os) {
  const auto name = [](int s) { return s == SIGINT ? "SIGINT" : "SIGTERM"; };
  *os << name(p.first) << " then " << name(p.second);
}

class EndSignalsTest : public DesktopFaultsTest, public ::testing::WithParamInterface<SignalPair> {};

// Allegro's own handlers would shut Allegro down, say so and die of the
// first signal.
TEST_P(EndSignalsTest, FirstEndSignalAsksToQuitTheSecondKills) {
  const SignalPair p = GetParam();
  EXPECT_EXIT(
      {
        std::raise(p.first);
        if (rtSim_QuitWanted() != -1) std::_Exit(3);
        std::fputs("asked to quit\n", stderr);
        std::raise(p.second);
        std::_Exit(4);  // not reached: the second signal kills
      },
      ::testing::KilledBySignal(p.second), "(^|\n)asked to quit\n$");
}

INSTANTIATE_TEST_SUITE_P(Pairs, EndSignalsTest,
                         ::testing::Values(SignalPair{SIGINT, SIGINT}, SignalPair{SIGINT, SIGTERM},
                                           SignalPair{SIGTERM, SIGINT}, SignalPair{SIGTERM, SIGTERM}),
                         rttest::PrintedName());

// A signal while the library starts, before the run begins (here while the
// sound driver starts, which a busy sound server can make take seconds),
// is kept for the program to see once rt_Init returns, not forgotten with
// the requests made to an earlier run.
TEST(EndSignalsDuringStartUpTest, SignalWhileTheSoundStartsIsKept) {
  restdouble::simulate();
  streamdouble::reset();
  // Once: the start-up frames restart the sound that the double never plays.
  streamdouble::whileInstalling = [] {
    streamdouble::whileInstalling = nullptr;
    std::raise(SIGINT);
  };
  ASSERT_EQ(rt_Init(), -1);
  EXPECT_EQ(rtSim_QuitWanted(), -1);
  rt_Exit();
  streamdouble::reset();
}

TEST_F(DesktopFaultsTest, FirstEndSignalLeavesTheProgramRunning) {
  std::raise(SIGTERM);
  EXPECT_EQ(rtSim_QuitWanted(), -1);
  rt_Flip();  // the library goes on as after a click on the close button
  rt_Exit();
}

// A signal during the start-up, before the program could look at the
// flag: nothing clears it afterwards, and it is seen at once.
class StartUpSignalsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    restdouble::simulate();
  }
};

// Allegro's handler would shut Allegro down and die of the signal.
TEST_F(StartUpSignalsTest, SignalWhileAllegroStartsWaitsForTheLibrarysHandler) {
  signalAfterAllegroStarts = SIGTERM;
  ASSERT_EQ(rt_Init(), -1);
  signalAfterAllegroStarts = 0;
  EXPECT_EQ(rtSim_QuitWanted(), -1) << "the signal is kept";
  EXPECT_EQ(__rt_TotalCycles, 0u) << "no start-up frame shown for a program that is to end";
  EXPECT_EXIT(std::raise(SIGINT), ::testing::KilledBySignal(SIGINT), "") << "the next one is the second";
  rt_Exit();
}

constexpr uint32_t kStartUpFrames = 75;

struct FrameCase {
  const char *name;
  uint32_t frame;  // the start-up frame in whose wait the signal comes, or soon after
};

class SignalInStartUpFramesTest : public StartUpSignalsTest, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(SignalInStartUpFramesTest, CutsThemShortAndIsKept) {
  const uint32_t frame = GetParam().frame;
  uint32_t framesAtSignal = 0;
  restdouble::during = [&](unsigned) {
    // The timer's first burst of real ticks may spare the first frames
    // their wait: the signal comes in the first wait from that frame on.
    const uint32_t shown = __rt_TotalCycles / rt::kCyclesPerFrame;
    if (shown >= frame && !framesAtSignal) {
      framesAtSignal = shown;
      std::raise(SIGTERM);
    }
  };
  ASSERT_EQ(rt_Init(), -1);
  restdouble::during = nullptr;
  ASSERT_GE(framesAtSignal, frame);
  EXPECT_EQ(rtSim_QuitWanted(), -1);
  EXPECT_EQ(__rt_TotalCycles, framesAtSignal * rt::kCyclesPerFrame) << "the frame under way ends the start-up";
  EXPECT_EXIT(std::raise(SIGTERM), ::testing::KilledBySignal(SIGTERM), "");
  rt_Exit();
}

INSTANTIATE_TEST_SUITE_P(Frames, SignalInStartUpFramesTest,
                         ::testing::Values(FrameCase{"First", 1}, FrameCase{"Middle", 40},
                                           FrameCase{"Last", kStartUpFrames}),
                         [](const ::testing::TestParamInfo<FrameCase> &info) { return std::string(info.param.name); });

}  // namespace

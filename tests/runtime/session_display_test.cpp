// A display switch in a recorded session, on a real X server: Alt+Enter
// at a frame boundary is recorded there, and the replay, on the desktop,
// switches at that same boundary with no key down, its pictures matched.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "runtime/runtime_private.h"

namespace {

constexpr int kPictures = 20;
constexpr int kSwitchAt = 8;

// Flips kPictures pictures, Alt+Enter held over the boundary that ends
// picture kSwitchAt when `press`; the full-screen state after each flip.
std::string run(bool press) {
  std::string states;
  for (int i = 0; i < kPictures && !rtSim_QuitWanted(); ++i) {
    if (press) key[KEY_ALT] = key[KEY_ENTER] = i == kSwitchAt;
    rt_Flip();
    states += __rt_fullscreen ? 'F' : 'W';
  }
  key[KEY_ALT] = key[KEY_ENTER] = 0;
  return states;
}

TEST(SessionDisplayTest, ASwitchReplaysAtItsBoundary) {
  const std::string file = "/tmp/rtsim-switch-" + std::to_string(getpid()) + ".rec";
  setenv("RTSIM_RECORD", file.c_str(), 1);
  ASSERT_EQ(rt_Init(), -1) << rtSim_InitFailure();
  const std::string recorded = run(true);
  rt_Exit();
  std::ifstream in(file, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  EXPECT_NE(bytes.str().find('S'), std::string::npos) << "a switch record";
  const std::string want = std::string(kSwitchAt, 'W') + std::string(kPictures - kSwitchAt, 'F');
  ASSERT_EQ(recorded, want) << "the recorded run switched at the boundary after picture " << kSwitchAt;

  unsetenv("RTSIM_RECORD");
  setenv("RTSIM_REPLAY", file.c_str(), 1);
  ::testing::internal::CaptureStderr();
  ASSERT_EQ(rt_Init(), -1) << rtSim_InitFailure();
  // The new start-up opens the window again.
  EXPECT_EQ(__rt_fullscreen, 0);
  EXPECT_EQ(run(false), want);
  rt_Exit();
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("rtsim: replay matched " + std::to_string(kPictures) + " frames\n"), std::string::npos) << said;
  EXPECT_EQ(said.find("differs"), std::string::npos) << said;
  std::remove(file.c_str());
}

}  // namespace

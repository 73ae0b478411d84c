// A whole program's run on the real Allegro with no sound device: start-up
// leaves the output Silent, writes are stored and queued, frames and a
// display switch run on, and shut-down still removes the sound system.
#include <gtest/gtest.h>

#include <cstdlib>

#include "runtime/runtime_private.h"
#include "sound/output_private.h"
#include "tests/support/rest_double.h"

namespace {

TEST(NoSoundDeviceTest, ProgramRunsOnSilent) {
  // An ALSA configuration that names no device at all.
  setenv("ALSA_CONFIG_PATH", "/dev/null", 1);
  restdouble::simulate();  // the frames take no real time
  ASSERT_EQ(rt_Init(), -1);
  EXPECT_EQ(__ay_AudioEnabled, 0);
  EXPECT_EQ(__ay_audiostream, nullptr);
  ay_Write(0xFFFD, 8);
  ay_Write(0xBFFD, 15);
  EXPECT_EQ(ay_Read(), 15);
  const uint32_t queued = __ay_AudioWritePtr;
  key[KEY_ALT] = key[KEY_ENTER] = 1;
  for (int frame = 0; frame < 10; ++frame) rt_Flip();
  key[KEY_ALT] = key[KEY_ENTER] = 0;
  rt_Flip();
  EXPECT_EQ(__ay_AudioWritePtr, queued) << "no time markers while Silent";
  EXPECT_EQ(__ay_AudioReadPtr, 0u) << "nothing consumed";
  EXPECT_EQ(__rt_fullscreen, -1) << "the display did switch";
  EXPECT_EQ(__ay_audiostream, nullptr) << "and started no stream";
  rt_Exit();
}

}  // namespace

// Every public function in an order a half-ported program may use: rt_Init
// twice, calls before rt_Init and after rt_Exit, rt_Init again after
// rt_Exit. Each case runs in a process of its own on the real Allegro in an
// X server of its own; Allegro's sound streams are a double (there is no
// sound device) that tells when a stream would be made, and rest a
// simulated timer, so that the start-up frames take no real time.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "graphics/graphics_private.h"
#include "runtime/runtime_private.h"
#include "sound/output_private.h"
#include "tests/support/case_names.h"
#include "tests/support/gfx_double.h"
#include "tests/support/rest_double.h"
#include "tests/support/stream_double.h"

namespace {

constexpr int32_t kOne = 65536;

rt_Graphic *uploadBlock() {
  const uint8_t pixels[4 * 4] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 1};
  return rt_UploadGraphic(RT_MODE_TINT, pixels, RT_FORMAT_BYTE, 4, 4, 0);
}

// Every call a program can make, none of which needs the library running.
void everyCallOnce(rt_Graphic *graphic) {
  rt_WaitCycles(123);
  rt_WaitEvent(RT_EVENT_LINE);
  rt_WaitEvent(RT_EVENT_FRAME);
  rt_Flip();
  rt_Blit(graphic, 3, 0, 0, kOne, kOne, 0, 0);
  rt_MaskedBlit(graphic, 3, 0, 0, kOne, kOne, 0, 0);
  rt_Blit(nullptr, 0, 0, 0, kOne, kOne, 0, 0);
  rt_ReadKeyboard(4);
  ay_Write(AY_SELECT_PORT, AY_VOLUME_A);
  ay_Write(AY_DATA_PORT, 15);
  ay_Write(AY_MARKER_PORT, 1);
  ay_Read();
  psg_OpenFile("/nonexistent/music.psg", 1);
  psg_Update();
  psg_CloseFile();
  rtSim_SetWindowTitle("rtsim call order");
  rtSim_QuitWanted();
  rt_FreeGraphic(nullptr);
}

// Charges `seconds` of emulated time in writes to the chip.
void writeForSeconds(int seconds) {
  for (int frame = 0; frame < seconds * RT_FRAMES_PER_SECOND; ++frame) {
    ay_Write(AY_SELECT_PORT, AY_TONE_A_LOW);
    ay_Write(AY_DATA_PORT, frame);
    rt_WaitEvent(RT_EVENT_FRAME);
  }
}

struct OrderCase {
  const char *name;
  std::function<void()> run;
};

void PrintTo(const OrderCase &c, std::ostream *os) { *os << c.name; }

class CallOrderTest : public ::testing::TestWithParam<OrderCase> {
 protected:
  void SetUp() override {
    if (system_driver) GTEST_SKIP() << "Allegro already started in this process; run each case on its own";
    gfxdouble::reset();
    streamdouble::reset();
    restdouble::simulate();
  }
  void TearDown() override { EXPECT_EQ(streamdouble::badHandles, 0) << "a null or dead stream reached Allegro"; }
};

TEST_P(CallOrderTest, DoesItsJobOrNothingHarmful) { GetParam().run(); }

const OrderCase kOrders[] = {
    {"InitWhileRunningChangesNothing",
     [] {
       ASSERT_EQ(rt_Init(), -1);
       rt_Graphic *graphic = uploadBlock();
       ASSERT_NE(graphic, nullptr);
       BITMAP *const buffers[2] = {__rt_backbuf[0], __rt_backbuf[1]};
       AUDIOSTREAM *const stream = __ay_audiostream;
       const int32_t budget = __rt_freememory;
       const size_t modes = gfxdouble::tried.size(), soundCalls = streamdouble::calls.size();
       const uint32_t cycles = __rt_TotalCycles;
       EXPECT_EQ(rt_Init(), -1);
       EXPECT_EQ(__rt_backbuf[0], buffers[0]);
       EXPECT_EQ(__rt_backbuf[1], buffers[1]);
       EXPECT_EQ(__ay_audiostream, stream);
       EXPECT_EQ(__rt_freememory, budget);
       EXPECT_EQ(gfxdouble::tried.size(), modes) << "no mode was set again";
       EXPECT_EQ(streamdouble::calls.size(), soundCalls) << "the sound was not started again";
       EXPECT_EQ(__rt_TotalCycles, cycles) << "no start-up frames";
       ASSERT_NE(system_driver, nullptr) << "Allegro was left as it was";
       rt_Blit(graphic, 0, 0, 0, kOne, kOne, 0, 0);
       rt_Flip();
       rt_FreeGraphic(graphic);
       EXPECT_EQ(__rt_freememory, RT_GRAPHICS_MEMORY);
       rt_Exit();
     }},
    {"InitAgainAfterExitStartsAfresh",
     [] {
       ASSERT_EQ(rt_Init(), -1);
       rt_Graphic *kept = uploadBlock();
       ASSERT_NE(kept, nullptr);
       const int32_t cost = kept->cost;
       std::raise(SIGINT);  // the first run ended on Ctrl+C
       ASSERT_EQ(rtSim_QuitWanted(), -1);
       rt_Exit();
       EXPECT_EQ(__rt_backbuf[0], nullptr);
       gfxdouble::tried.clear();
       const size_t mark = streamdouble::calls.size();
       ASSERT_EQ(rt_Init(), -1);
       EXPECT_EQ(gfxdouble::tried, (std::vector<gfxdouble::Mode>{{GFX_AUTODETECT_WINDOWED, 640, 480}}));
       EXPECT_EQ(__rt_fullscreen, 0);
       EXPECT_EQ(rtSim_QuitWanted(), 0) << "a fresh start forgets the request to quit";
       std::raise(SIGTERM);  // would kill the process if it counted as a second signal
       EXPECT_EQ(rtSim_QuitWanted(), -1) << "the new run's first signal asks it to quit";
       EXPECT_EQ(__ay_AudioEnabled, -1);
       const std::vector<std::string> since(streamdouble::calls.begin() + mark, streamdouble::calls.end());
       EXPECT_NE(std::find(since.begin(), since.end(), "play_audio_stream 512 16 0 44100 128 128"), since.end())
           << "the sound is back";
       EXPECT_NE(__ay_audiostream, nullptr);
       EXPECT_EQ(__ay_audiostream, streamdouble::live());
       ASSERT_NE(__rt_backbuf[0], nullptr);
       ASSERT_NE(__rt_backbuf[1], nullptr);
       EXPECT_EQ(__rt_freememory, RT_GRAPHICS_MEMORY - cost) << "the kept graphic still holds its share";
       // The graphic kept across rt_Exit is still good to draw and free.
       rt_Blit(kept, 0, 0, 0, kOne, kOne, 0, 0);
       EXPECT_EQ(__rt_backbuf[__rt_bufptr]->line[0][0], (16 * 0 + 1) ^ 0x0A);
       rt_Flip();
       rt_FreeGraphic(kept);
       EXPECT_EQ(__rt_freememory, RT_GRAPHICS_MEMORY);
       rt_Exit();
     }},
    {"CallsBeforeInitChargeAndNeverWait",
     [] {
       everyCallOnce(nullptr);
       EXPECT_EQ(rt_UploadGraphic(RT_MODE_TINT, reinterpret_cast<const uint8_t *>("\1"), 1, 1, 1, 0), nullptr);
       const uint32_t before = __rt_TotalCycles;
       rt_WaitCycles(3 * RT_CYCLES_PER_FRAME);
       EXPECT_EQ(__rt_TotalCycles - before, 3u * RT_CYCLES_PER_FRAME) << "the charge is counted";
       EXPECT_TRUE(restdouble::sleeps.empty()) << "no timer, so nothing waits";
       EXPECT_EQ(streamdouble::streamsAskedFor(), 0);
       rt_Exit();
       EXPECT_EQ(streamdouble::calls, std::vector<std::string>{}) << "nothing to shut down";
       // The library still starts as usual afterwards.
       ASSERT_EQ(rt_Init(), -1);
       EXPECT_EQ(__rt_freememory, RT_GRAPHICS_MEMORY);
       rt_Exit();
     }},
    {"CallsAfterExitSkipWhatCannotBeDone",
     [] {
       ASSERT_EQ(rt_Init(), -1);
       rt_Graphic *kept = uploadBlock();
       ASSERT_NE(kept, nullptr);
       rt_Exit();
       const int streams = streamdouble::streamsAskedFor();
       everyCallOnce(kept);
       writeForSeconds(3);
       EXPECT_EQ(streamdouble::streamsAskedFor(), streams) << "no stream after rt_Exit";
       EXPECT_EQ(__ay_audiostream, nullptr);
       EXPECT_EQ(rt_UploadGraphic(RT_MODE_TINT, reinterpret_cast<const uint8_t *>("\1"), 1, 1, 1, 0), nullptr);
       const uint32_t before = __rt_TotalCycles;
       rt_Blit(kept, 0, 0, 0, kOne, kOne, 0, 0);
       EXPECT_EQ(__rt_TotalCycles - before, 25u + 4 * (15 + 4)) << "charged as specified, drawn nowhere";
       rt_FreeGraphic(kept);
       rt_Exit();
       rt_Exit();
     }},
    {"ExitWithoutInitDoesNothing",
     [] {
       rt_Exit();
       rt_Exit();
       EXPECT_EQ(streamdouble::calls, std::vector<std::string>{});
       EXPECT_EQ(system_driver, nullptr);
     }},
};

INSTANTIATE_TEST_SUITE_P(Orders, CallOrderTest, ::testing::ValuesIn(kOrders), rttest::PrintedName());

}  // namespace

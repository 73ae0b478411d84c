// The library's own ALSA driver on the real Allegro and alsa-lib, playing
// into ALSA's null device: which driver the start of the sound chooses by
// the user's allegro.cfg (none: the library's own; digi_card naming
// either: that one), that the library's gives way to Allegro's where ALSA
// has no default device (Allegro's plays the device its alsa_device
// names), that the chosen one plays the stream (buffers
// go on being handed out, 16-bit stereo at 44100 Hz as Allegro's own
// driver plays), that the library's driver mixes on a thread of its own
// that its shut-down ends, that its stream starts with buffers of one
// period, 256 samples (512 under Allegro's), and that a second start-up in
// the same process chooses the same again.
#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "runtime/runtime_private.h"
#include "sound/output_private.h"
#include "tests/support/case_names.h"

namespace {

constexpr int kLibraryDriver = AL_ID('R', 'T', 'S', 'A');
constexpr int kAllegroDriver = AL_ID('A', 'L', 'S', 'A');
constexpr char kThreadName[] = "rtsim sound";
constexpr int kFramesASecond = 50;  // paced by the real timer

struct Choice {
  const char *name;
  const char *allegroConfig;  // the [sound] section's lines
  const char *alsaConfig;     // ALSA's configuration
  int driver;
};

void PrintTo(const Choice &c, std::ostream *os) { *os << c.name; }

bool mixingThreadRuns() {
  DIR *tasks = opendir("/proc/self/task");
  bool found = false;
  while (dirent *task = tasks ? readdir(tasks) : nullptr) {
    std::ifstream comm(std::string("/proc/self/task/") + task->d_name + "/comm");
    std::string name;
    if (std::getline(comm, name) && name == kThreadName) found = true;
  }
  if (tasks) closedir(tasks);
  return found;
}

class AlsaDriverTest : public ::testing::TestWithParam<Choice> {
 protected:
  void SetUp() override {
    char scratch[] = "/tmp/rtsim-alsa-driver-XXXXXX";
    ASSERT_NE(mkdtemp(scratch), nullptr);
    folder_ = scratch;
    std::ofstream(folder_ + "/asound.conf") << GetParam().alsaConfig;
    std::ofstream(folder_ + "/allegro.cfg") << "[sound]\n" << GetParam().allegroConfig;
    setenv("ALSA_CONFIG_PATH", (folder_ + "/asound.conf").c_str(), 1);
    setenv("ALLEGRO", folder_.c_str(), 1);
  }

  void TearDown() override {
    for (const char *file : {"/asound.conf", "/allegro.cfg"}) std::remove((folder_ + file).c_str());
    std::remove(folder_.c_str());
  }

  std::string folder_;
};

TEST_P(AlsaDriverTest, ChosenDriverPlaysTheStream) {
  const Choice &choice = GetParam();
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE("start-up " + std::to_string(run));
    ASSERT_EQ(rt_Init(), -1);
    ASSERT_NE(digi_driver, nullptr);
    EXPECT_EQ(digi_card, choice.driver);
    EXPECT_EQ(get_mixer_frequency(), 44100);
    EXPECT_EQ(get_mixer_bits(), 16);
    EXPECT_EQ(get_mixer_channels(), 2);
    EXPECT_EQ(mixingThreadRuns(), choice.driver == kLibraryDriver);
    ASSERT_EQ(__ay_AudioEnabled, -1);
    EXPECT_EQ(__ay_CurrentBufferSize, choice.driver == kLibraryDriver ? 256u : 512u)
        << "the library's driver frees a stream buffer of a period at a time";
    // The sound is active while the stream handed out a buffer within the
    // last second: after each of three seconds it still does.
    for (int second = 1; second <= 3; ++second) {
      for (int frame = 0; frame < kFramesASecond; ++frame) rt_Flip();
      EXPECT_EQ(rtSim_SoundActive(), -1) << "the device still takes the stream after " << second << " s";
    }
    rt_Exit();
    EXPECT_FALSE(mixingThreadRuns()) << "the shut-down ended the mixing thread";
  }
}

constexpr char kNullDefault[] = "pcm.!default { type null }\n";

const Choice kChoices[] = {
    {"Unchosen", "", kNullDefault, kLibraryDriver},
    {"LibraryChosen", "digi_card = RTSA\n", kNullDefault, kLibraryDriver},
    {"AllegroChosen", "digi_card = ALSA\n", kNullDefault, kAllegroDriver},
    {"NoDefaultDevice", "alsa_device = other\n", "pcm.other { type null }\n", kAllegroDriver},
};

INSTANTIATE_TEST_SUITE_P(Choices, AlsaDriverTest, ::testing::ValuesIn(kChoices), rttest::PrintedName());

}  // namespace

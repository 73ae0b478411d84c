// The PSG player's tests share this: small files written for the test,
// the chip writes they make read back from the queue of timed writes (the
// sound output is off, so nothing consumes it), and the player as a fresh
// program has it.
#ifndef RTSIM_TESTS_PLAYER_FIXTURE_H
#define RTSIM_TESTS_PLAYER_FIXTURE_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "psg/psg_private.h"
#include "sound/sound_private.h"
#include "tests/support/allegro_fixture.h"

namespace playertest {

// The player's own state as the program starts.
inline void resetPlayer() {
  if (__psg_file) std::fclose(__psg_file);
  __psg_file = nullptr;
  __psg_loop = __psg_framewait = 0;
  __psg_mask = __psg_paused = 0;
  __psg_musicwritten = 0;
  std::fill(std::begin(__psg_musicregisters), std::end(__psg_musicregisters), 0);
  std::fill(std::begin(__psg_pausedvolumes), std::end(__psg_pausedvolumes), 0);
}

using Bytes = std::vector<uint8_t>;
using Writes = std::vector<std::pair<int, int>>;  // (register, value) in order

const Writes kSilence{{7, 255}};
const Bytes kSignature{'P', 'S', 'G', 0x1A};

inline Bytes psg(const Bytes &commands) {
  Bytes file = kSignature;
  file.insert(file.end(), commands.begin(), commands.end());
  return file;
}

class PlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rttest::resetClock();
    rttest::resetSound();
    resetPlayer();
  }
  void TearDown() override {
    for (const std::string &path : files_) unlink(path.c_str());
  }

  // A file holding exactly these bytes. With RTSIM_PSG_SEED_DIR set, every
  // such file is also kept there: the fuzz target's seed corpus.
  std::string file(const Bytes &bytes) {
    std::string path = ::testing::TempDir() + "psg-XXXXXX";
    const int fd = mkstemp(path.data());
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
    files_.push_back(path);
    if (const char *seeds = std::getenv("RTSIM_PSG_SEED_DIR")) {
      std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
      std::replace(test.begin(), test.end(), '/', '-');
      const std::string name = std::string(seeds) + "/" + test + "-" + std::to_string(files_.size()) + ".psg";
      FILE *seed = std::fopen(name.c_str(), "wb");
      EXPECT_NE(seed, nullptr) << name;
      if (seed) {
        std::fwrite(bytes.data(), 1, bytes.size(), seed);
        std::fclose(seed);
      }
    }
    return path;
  }

  // The chip writes queued since the last call.
  Writes writes() {
    Writes out;
    for (; seen_ != __ay_AudioWritePtr; seen_ = (seen_ + 1) & ay::kRingMask) {
      const __ay_AudioEvent &e = __ay_AudioBuffer[seen_];
      if (e.reg < ay::kRegisterCount) out.emplace_back(e.reg, e.value);
    }
    return out;
  }

  std::string open(const Bytes &bytes, int loop) {
    const std::string path = file(bytes);
    EXPECT_EQ(psg_OpenFile(path.c_str(), loop), -1);
    EXPECT_EQ(writes(), kSilence);
    return path;
  }

  uint32_t seen_ = 0;  // the next queued event that writes() has not given

 private:
  std::vector<std::string> files_;
};

}  // namespace playertest

#endif

// rtsim-play's WAV files: a render that reaches the most a WAV can hold
// ends there, complete, with one line saying where; a file whose folder is
// moved while it is written ends in that folder when finished and leaves
// nothing there when dropped, made nameless or (on a file system without
// nameless files, for which openat is replaced) with a temporary name; a
// render never takes standard input, output or error for its files.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/case_names.h"

extern "C" {
#include "play.h"
#include "wav.h"
}

namespace {

// While set, the file system makes no nameless files.
bool noNamelessFiles = false;

}  // namespace

// openat as on a file system without O_TMPFILE, while the test asks.
extern "C" int openat(int folder, const char *path, int flags, ...) {
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
  }
  if (noNamelessFiles && (flags & O_TMPFILE) == O_TMPFILE) {
    errno = EOPNOTSUPP;
    return -1;
  }
  static auto real = reinterpret_cast<int (*)(int, const char *, int, ...)>(dlsym(RTLD_NEXT, "openat"));
  return real(folder, path, flags, mode);
}

namespace {

constexpr int kSamplesPerFrame = 882;
constexpr int kHeaderBytes = 44;

std::string readAll(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t le32(const std::string &bytes, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; i--) v = v << 8 | static_cast<uint8_t>(bytes[at + i]);
  return v;
}

std::vector<std::string> entries(const std::string &folder) {
  std::vector<std::string> names;
  DIR *d = opendir(folder.c_str());
  if (!d) return names;
  while (dirent *e = readdir(d))
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
  closedir(d);
  return names;
}

// The samples of a complete WAV file, or -1 when its sizes are not the
// file's own.
long samplesOf(const std::string &wav) {
  if (wav.size() < kHeaderBytes || wav.compare(0, 4, "RIFF") != 0) return -1;
  const uint32_t data = le32(wav, 40);
  if (le32(wav, 4) != 36 + data || wav.size() != kHeaderBytes + data) return -1;
  return data / 2;
}

class WavTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("DISPLAY");
    char name[] = "/tmp/rtsim-wav-test-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    folder = name;
  }
  void TearDown() override { std::system(("rm -rf " + folder).c_str()); }

  // A PSG file of `frames` frames of a tone.
  std::string music(int frames) {
    const std::string path = folder + "/tone.psg";
    std::string bytes = "PSG\x1a";
    bytes += std::string("\x07\x3e\x08\x0f\x00\x64", 6);
    for (int i = 0; i < frames; i++) bytes += '\xff';
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // render_wav's status, with what it wrote on standard error.
  int render(const std::string &psg, const std::string &out, long samples, int exact, uint32_t most,
             std::string *said) {
    const std::string errors = folder + "/stderr";
    const int saved = dup(2);
    const int to = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(to, 2);
    close(to);
    const int status = render_wav(psg.c_str(), out.c_str(), samples, exact, most);
    dup2(saved, 2);
    close(saved);
    *said = readAll(errors);
    unlink(errors.c_str());
    return status;
  }

  std::string folder;
};

struct Limit {
  uint32_t most;  // the most samples a WAV holds
  long seconds;   // --seconds in samples; -1: the whole music
  int exact;
  long expected;   // the samples in the file
  const char *at;  // where the render says it ended; nullptr: it says nothing
  friend void PrintTo(const Limit &l, std::ostream *os) {
    *os << "most " << l.most << " samples " << l.seconds << (l.exact ? " exact" : " band limited");
  }
};

class WavLimitTest : public WavTest, public ::testing::WithParamInterface<Limit> {};

// 100 frames of music: 88200 samples, 2 s.
const Limit kLimits[] = {
    {1000, -1, 1, 1000, "0:00:00.022 of the music (1000 samples)"},
    {1000, -1, 0, 1000, "0:00:00.022 of the music (1000 samples)"},
    {3 * kSamplesPerFrame, -1, 1, 3 * kSamplesPerFrame, "0:00:00.060 of the music (2646 samples)"},
    {44100 + 4096, -1, 0, 44100 + 4096, "0:00:01.092 of the music (48196 samples)"},
    {100 * kSamplesPerFrame, -1, 1, 100 * kSamplesPerFrame, nullptr},
    {WAV_MOST_SAMPLES, -1, 1, 100 * kSamplesPerFrame, nullptr},
    {1000, 500, 1, 500, nullptr},
    {1000, 1000, 0, 1000, nullptr},
};

TEST_P(WavLimitTest, TheRenderEndsCompleteAtTheMostAWavHolds) {
  const Limit &l = GetParam();
  const std::string out = folder + "/out.wav";
  std::string said;
  ASSERT_EQ(render(music(100), out, l.seconds, l.exact, l.most, &said), 0) << said;
  EXPECT_EQ(samplesOf(readAll(out)), l.expected);
  if (l.at) {
    EXPECT_EQ(said, "rtsim-play: " + out + ": a WAV file holds no more: the render ends at " + l.at + "\n");
  } else {
    EXPECT_EQ(said, "");
  }
}

INSTANTIATE_TEST_SUITE_P(Limits, WavLimitTest, ::testing::ValuesIn(kLimits), rttest::PrintedName());

// The writer's own count: it takes what fits and no more, and stays full.
TEST_F(WavTest, TheWriterTakesWhatFitsAndNoMore) {
  const std::string out = folder + "/out.wav";
  const char *why = nullptr;
  WavFile *wav = wav_create(out.c_str(), "", 10000, &why);
  ASSERT_NE(wav, nullptr) << why;
  std::vector<uint16_t> chip(9000, 100);
  EXPECT_EQ(wav_write(wav, chip.data(), 9000), 9000);
  EXPECT_EQ(wav_write(wav, chip.data(), 9000), 1000);
  EXPECT_EQ(wav_write(wav, chip.data(), 1), 0);
  std::vector<float> band(10, 100);
  EXPECT_EQ(wav_write_band_limited(wav, band.data(), 10), 0);
  ASSERT_EQ(wav_finish(wav, &why), 1) << why;
  EXPECT_EQ(samplesOf(readAll(out)), 10000);
}

// The folder moved while the WAV is written: finished, the WAV is in it
// under its name; dropped, nothing is left in it. Without nameless files
// the unfinished file has a temporary name, which goes the same way.
TEST_F(WavTest, AFolderMovedMeanwhileHoldsTheWavOrNothing) {
  for (int nameless : {1, 0})
    for (int finish : {1, 0}) {
      SCOPED_TRACE(std::string(finish ? "finished" : "dropped") + (nameless ? ", nameless" : ", named"));
      noNamelessFiles = !nameless;
      const std::string from = folder + "/from", to = folder + "/to";
      ASSERT_EQ(mkdir(from.c_str(), 0755), 0);
      const char *why = nullptr;
      WavFile *wav = wav_create((from + "/out.wav").c_str(), "", WAV_MOST_SAMPLES, &why);
      noNamelessFiles = false;
      ASSERT_NE(wav, nullptr) << why;
      std::vector<uint16_t> chip(5000, 200);
      ASSERT_EQ(wav_write(wav, chip.data(), 5000), 5000);
      const std::vector<std::string> unfinished = entries(from);
      if (nameless) {
        EXPECT_EQ(unfinished, std::vector<std::string>{}) << "nothing has the unfinished file's name";
      } else {
        ASSERT_EQ(unfinished.size(), 1u);
        EXPECT_EQ(unfinished[0].rfind("out.wav.partial-", 0), 0u) << unfinished[0];
      }
      ASSERT_EQ(rename(from.c_str(), to.c_str()), 0);
      if (finish) {
        ASSERT_EQ(wav_finish(wav, &why), 1) << why;
        EXPECT_EQ(entries(to), std::vector<std::string>{"out.wav"});
        EXPECT_EQ(samplesOf(readAll(to + "/out.wav")), 5000);
      } else {
        wav_abandon(wav);
        EXPECT_EQ(entries(to), std::vector<std::string>{});
      }
      std::system(("rm -rf " + to).c_str());
    }
}

// Started with standard input, output and error closed, the writer's
// descriptors are none of them.
TEST_F(WavTest, TheFilesNeverTakeTheStandardDescriptors) {
  const std::string out = folder + "/out.wav";
  const int saved[3] = {dup(0), dup(1), dup(2)};
  for (int fd = 0; fd < 3; fd++) close(fd);
  const char *why = nullptr;
  WavFile *wav = wav_create(out.c_str(), "", WAV_MOST_SAMPLES, &why);
  int free_again[3];
  for (int fd = 0; fd < 3; fd++) free_again[fd] = fcntl(fd, F_GETFD) < 0;
  const int finished = wav ? wav_finish(wav, &why) : 0;
  for (int fd = 0; fd < 3; fd++) {
    dup2(saved[fd], fd);
    close(saved[fd]);
  }
  ASSERT_EQ(finished, 1) << why;
  EXPECT_EQ(free_again[0] + free_again[1] + free_again[2], 3);
  EXPECT_EQ(samplesOf(readAll(out)), 0);
}

}  // namespace

// A run's session, headless: the profile's rows and columns, exactly, and
// its files that cannot be written; a session recorded and replayed, the
// same program matching and a changed one parting at the picture, in what
// it changed; recordings refused, cut short anywhere, and the seed they
// give back. Each test runs in a process of its own (ctest runs them so).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/runtime_private.h"
#include "tests/support/case_names.h"

namespace {

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("DISPLAY");
    for (const char *name : {"RTSIM_PROFILE", "RTSIM_RECORD", "RTSIM_REPLAY"}) unsetenv(name);
    setenv("RTSIM_HEADLESS", "1", 1);
    char dir[] = "/tmp/rtsim-session-XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    dir_ = dir;
  }
  void TearDown() override {
    rt_Exit();
    std::system(("rm -rf " + dir_).c_str());
  }
  std::string path(const char *name) const { return dir_ + "/" + name; }
  std::string dir_;
};

std::string read(const std::string &file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void write(const std::string &file, const std::string &bytes) { std::ofstream(file, std::ios::binary) << bytes; }

// ---- Headless.

// No display is needed, the start-up frames are charged as on screen, the
// clock never waits (500 frames, 10 s paced, are no wait at all: the timer
// was never installed), and an end signal still asks the program to end.
TEST_F(SessionTest, HeadlessStartsWithoutADisplayAndRunsUnpaced) {
  const uint32_t before = __rt_TotalCycles;
  ASSERT_EQ(rt_Init(), -1) << rtSim_InitFailure();
  EXPECT_EQ(__rt_TotalCycles - before, 75u * RT_CYCLES_PER_FRAME);
  EXPECT_FALSE(__rt_paced);
  EXPECT_EQ(rtSim_SoundActive(), 0);
  for (int i = 0; i < 500; ++i) rt_Flip();
  EXPECT_EQ(rtSim_QuitWanted(), 0);
  raise(SIGINT);
  EXPECT_EQ(rtSim_QuitWanted(), -1);
}

// ---- The profile.

std::vector<std::vector<long long>> rowsOf(const std::string &csv, std::string *header) {
  std::istringstream in(csv);
  std::getline(in, *header);
  std::vector<std::vector<long long>> rows;
  for (std::string line; std::getline(in, line);) {
    std::vector<long long> row;
    std::istringstream fields(line);
    for (std::string field; std::getline(fields, field, ',');) row.push_back(std::stoll(field));
    rows.push_back(row);
  }
  return rows;
}

enum Column { kPicture, kCycles, kFrames, kBlits, kSound, kKeys, kUploads, kWaits, kFill };

TEST_F(SessionTest, ProfileRowsSayWhatEachPictureCharged) {
  setenv("RTSIM_PROFILE", path("profile.csv").c_str(), 1);
  ASSERT_EQ(rt_Init(), -1);
  struct Run {
    int pictures, cycles;
  };
  const Run runs[] = {{50, 100000}, {10, 500000}, {50, 100000}};
  for (const Run &run : runs)
    for (int i = 0; i < run.pictures; ++i) {
      rt_WaitCycles(run.cycles);
      rt_Flip();
    }
  rt_Exit();
  std::string header;
  const auto rows = rowsOf(read(path("profile.csv")), &header);
  EXPECT_EQ(header, "picture,cycles,frames,blits,sound,keys,uploads,waits,fill");
  ASSERT_EQ(rows.size(), 110u);
  int picture = 0;
  for (const Run &run : runs)
    for (int i = 0; i < run.pictures; ++i, ++picture) {
      const long long frames = run.cycles > RT_CYCLES_PER_FRAME ? 2 : 1;
      const std::vector<long long> want = {
          picture, run.cycles, frames, 0, 0, 0, 0, run.cycles, frames * RT_CYCLES_PER_FRAME - run.cycles};
      ASSERT_EQ(rows[picture], want) << "picture " << picture;
    }
}

// Each family's calls counted in its own column, the program's waits in
// theirs, all of a picture's cycles in one of them.
TEST_F(SessionTest, ProfileCountsEachFamilyApart) {
  setenv("RTSIM_PROFILE", path("profile.csv").c_str(), 1);
  ASSERT_EQ(rt_Init(), -1);
  const uint8_t pixels[4 * 2] = {1, 2, 3, 4, 5, 6, 7, 8};
  rt_Graphic *graphic = rt_UploadGraphic(RT_MODE_LUMINANCE, pixels, RT_FORMAT_BYTE, 4, 2, 0);
  rt_Blit(graphic, 0, RT_FIX(10), RT_FIX(10), RT_FIX(1), RT_FIX(1), 0, 0);
  for (int row = 0; row < 11; ++row) rt_ReadKeyboard(row);
  rt_WaitEvent(RT_EVENT_LINE);
  const uint32_t before = __rt_TotalCycles;
  ay_Write(AY_SELECT_PORT, 8);
  ay_Write(AY_DATA_PORT, 15);
  const long long sound = __rt_TotalCycles - before;
  rt_FreeGraphic(graphic);
  rt_WaitCycles(1000);
  rt_Flip();
  rt_Exit();
  std::string header;
  const auto rows = rowsOf(read(path("profile.csv")), &header);
  ASSERT_EQ(rows.size(), 1u);
  const auto &row = rows[0];
  EXPECT_EQ(row[kBlits], RT_BLIT_COST(4, 2));
  EXPECT_EQ(row[kKeys], 11);
  EXPECT_EQ(row[kSound], sound);
  EXPECT_EQ(row[kUploads], 4 * 2 * 8 + 60 + 1);
  EXPECT_EQ(row[kWaits], row[kCycles] - row[kBlits] - row[kKeys] - row[kSound] - row[kUploads]);
  EXPECT_GE(row[kWaits], 1000 + 1);
  EXPECT_EQ(row[kCycles] + row[kFill], RT_CYCLES_PER_FRAME);
}

// A profile that cannot be written costs a line, never the program.
class ProfileFileTest : public SessionTest, public ::testing::WithParamInterface<const char *> {};

TEST_P(ProfileFileTest, AFileThatCannotBeWrittenIsALine) {
  setenv("RTSIM_PROFILE", GetParam(), 1);
  ::testing::internal::CaptureStderr();
  ASSERT_EQ(rt_Init(), -1);
  for (int i = 0; i < 2000; ++i) rt_Flip();  // past the buffer's 8 KiB
  rt_Exit();
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find(std::string("rtsim: RTSIM_PROFILE: ") + GetParam() + ": "), std::string::npos) << said;
  EXPECT_EQ(said.find('\n'), said.size() - 1) << "one line: " << said;
}

INSTANTIATE_TEST_SUITE_P(Files, ProfileFileTest, ::testing::Values("/dev/full", "/nonexistent/folder/profile.csv"),
                         rttest::PrintedName());

// A process ended by a second end signal still leaves every picture shown
// in its profile and its recording: the buffers go out from the handler.
TEST_F(SessionTest, ASecondEndSignalLeavesTheFilesWrittenToTheLastPicture) {
  constexpr int kShown = 100;
  setenv("RTSIM_PROFILE", path("profile.csv").c_str(), 1);
  setenv("RTSIM_RECORD", path("session.rec").c_str(), 1);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (!rt_Init()) _exit(2);
    for (int i = 0; i < kShown; ++i) rt_Flip();
    raise(SIGINT);  // the quit request, which this program does not heed
    raise(SIGINT);
    _exit(3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << "status " << status;
  std::string header;
  EXPECT_EQ(rowsOf(read(path("profile.csv")), &header).size(), static_cast<size_t>(kShown));
  unsetenv("RTSIM_PROFILE");
  unsetenv("RTSIM_RECORD");
  setenv("RTSIM_REPLAY", path("session.rec").c_str(), 1);
  ::testing::internal::CaptureStderr();
  ASSERT_EQ(rt_Init(), -1);
  for (int i = 0; i < kShown && !rtSim_QuitWanted(); ++i) rt_Flip();
  rt_Exit();
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("after " + std::to_string(kShown) + " frames: the replay ends there"), std::string::npos) << said;
}

// ---- Record and replay.

// How a program run differs from the recorded one, from picture 30 on.
enum Change { kSame, kChangedPicture, kChangedSound, kChangedReads };

void PrintTo(Change c, std::ostream *os) {
  static const char *const names[] = {"same", "picture", "sound", "reads"};
  *os << names[c];
}

constexpr int kPictures = 60;
constexpr int kChangeAt = 30;

// How the program ends after its pictures: its user asks it to (as the
// window's close button would), it ends by itself (as on Esc), or it runs
// on until the quit flag is raised (by the replay); or its user asks it to
// end halfway, at picture kChangeAt.
enum Ending { kUserQuits, kEndsItself, kRunsOn, kUserQuitsHalfway };

// A program that reads the keys, draws a moving dot and plays a tone each
// picture, and ends so. Returns the pictures it showed.
int play(Change change, Ending ending) {
  const uint8_t dot = 15;
  rt_Graphic *graphic = rt_UploadGraphic(RT_MODE_LUMINANCE, &dot, RT_FORMAT_BYTE, 1, 1, 0);
  int shown = 0;
  for (;; ++shown) {
    if (ending == kUserQuits && shown == kPictures) __rt_quitfunc();
    if (ending == kEndsItself && shown == kPictures) break;
    if (ending == kUserQuitsHalfway && shown == kChangeAt) __rt_quitfunc();
    if (rtSim_QuitWanted()) break;
    const bool changed = shown >= kChangeAt;
    for (int row = 0; row < (changed && change == kChangedReads ? 10 : 11); ++row) rt_ReadKeyboard(row);
    rt_Blit(graphic, shown & 15, RT_FIX(shown), RT_FIX(changed && change == kChangedPicture ? 21 : 20), RT_FIX(1),
            RT_FIX(1), 0, 0);
    ay_Write(AY_SELECT_PORT, 0);
    ay_Write(AY_DATA_PORT, changed && change == kChangedSound ? 101 : 100 + (shown & 1));
    rt_Flip();
  }
  rt_FreeGraphic(graphic);
  return shown;
}

// Records a session of the program unchanged, ended as `ending` says.
std::string recordSession(const std::string &file, Ending ending = kUserQuits) {
  setenv("RTSIM_RECORD", file.c_str(), 1);
  EXPECT_EQ(rt_Init(), -1);
  EXPECT_EQ(play(kSame, ending), kPictures);
  rt_Exit();
  unsetenv("RTSIM_RECORD");
  return read(file);
}

class ReplayTest : public SessionTest, public ::testing::WithParamInterface<Change> {};

TEST_P(ReplayTest, TheSameProgramMatchesAndAChangedOnePartsWhereItChanged) {
  recordSession(path("session.rec"));
  setenv("RTSIM_REPLAY", path("session.rec").c_str(), 1);
  ::testing::internal::CaptureStderr();
  ASSERT_EQ(rt_Init(), -1) << rtSim_InitFailure();
  const int shown = play(GetParam(), kRunsOn);
  rt_Exit();
  const std::string said = ::testing::internal::GetCapturedStderr();
  std::ostringstream want;
  if (GetParam() == kSame) {
    want << "rtsim: replay matched " << kPictures << " frames\n";
    EXPECT_EQ(shown, kPictures);
  } else {
    want << "rtsim: replay differs from the recording at frame " << kChangeAt << " ("
         << ::testing::PrintToString(GetParam()) << ")\n";
    EXPECT_EQ(shown, kChangeAt + 1) << "the quit flag raised at the difference";
  }
  EXPECT_EQ(said, want.str());
}

INSTANTIATE_TEST_SUITE_P(Changes, ReplayTest, ::testing::Values(kSame, kChangedPicture, kChangedSound, kChangedReads),
                         rttest::PrintedName());

// What rt_Init says of a file that is no recording of this version.
struct Refusal {
  const char *name;
  std::string bytes;
  const char *why;
};

void PrintTo(const Refusal &r, std::ostream *os) { *os << r.name; }

class RefusalTest : public SessionTest, public ::testing::WithParamInterface<Refusal> {};

std::string header(uint16_t version, uint32_t seed) {
  std::string h = "RTSIMREC";
  h += static_cast<char>(version & 0xFF);
  h += static_cast<char>(version >> 8);
  h += std::string(2, '\0');
  for (int i = 0; i < 4; ++i) h += static_cast<char>(seed >> (8 * i));
  return h;
}

std::string randomBytes() {
  std::string bytes;
  uint32_t x = 12345;
  for (int i = 0; i < 4096; ++i) bytes += static_cast<char>((x = x * 1103515245 + 12345) >> 24);
  return bytes;
}

TEST_P(RefusalTest, RtInitRefusesNamingTheFileAndWhy) {
  const Refusal &r = GetParam();
  const std::string file = path("bad.rec");
  if (r.bytes != "none") write(file, r.bytes);
  setenv("RTSIM_REPLAY", file.c_str(), 1);
  EXPECT_EQ(rt_Init(), 0);
  EXPECT_FALSE(__rt_running) << "nothing started";
  ASSERT_TRUE(rtSim_InitFailure());
  EXPECT_EQ(std::string(rtSim_InitFailure()), "RTSIM_REPLAY: " + file + ": " + r.why);
}

INSTANTIATE_TEST_SUITE_P(
    Files, RefusalTest,
    ::testing::Values(Refusal{"empty", "", "empty (0 bytes), not a recording"},
                      Refusal{"random bytes", randomBytes(), "not a recording of an rtsim session"},
                      Refusal{"a short header", "RTSIMREC\1", "not a recording of an rtsim session"},
                      Refusal{"version 2", header(2, 0) + "E\0\0\0\0",
                              "a recording of format version 2; this library reads version 1"},
                      Refusal{"missing", "none", "No such file or directory"}),
    rttest::PrintedName());

// A recording cut anywhere past its header replays up to the cut, says
// where the cut is, and raises the quit flag there: nothing is read past it.
TEST_F(SessionTest, ARecordingCutAnywhereReplaysToTheCut) {
  const std::string whole = recordSession(path("session.rec"));
  ASSERT_GT(whole.size(), 16u + 1000u);
  // The recording ends in the last picture (17 bytes), the quit request (1)
  // and the end (5): every cut before them loses a picture.
  const size_t lastPicture = whole.size() - 23 - 17;
  for (size_t cut = 16; cut <= lastPicture; cut += lastPicture / 37) {
    write(path("cut.rec"), whole.substr(0, cut));
    setenv("RTSIM_REPLAY", path("cut.rec").c_str(), 1);
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(rt_Init(), -1) << "cut at " << cut;
    const int shown = play(kSame, kRunsOn);
    rt_Exit();
    const std::string said = ::testing::internal::GetCapturedStderr();
    const std::string cutLine = "rtsim: " + path("cut.rec") + ": the recording is cut short at byte ";
    ASSERT_EQ(said.find(cutLine), 0u) << said;
    unsigned at = 0, frames = 0;
    ASSERT_EQ(std::sscanf(said.c_str() + cutLine.size(), "%u, after %u frames", &at, &frames), 2) << said;
    EXPECT_LE(at, cut);
    EXPECT_LT(frames, static_cast<unsigned>(kPictures));
    // The picture being made at the cut is finished before the flag is seen.
    EXPECT_TRUE(shown == static_cast<int>(frames) || shown == static_cast<int>(frames) + 1) << shown << " " << said;
  }
}

// The recorded program ended by itself; one that runs on past the
// recording's end is asked to end there.
TEST_F(SessionTest, TheQuitFlagIsRaisedWhereTheRecordingEnds) {
  recordSession(path("session.rec"), kEndsItself);
  setenv("RTSIM_REPLAY", path("session.rec").c_str(), 1);
  ::testing::internal::CaptureStderr();
  ASSERT_EQ(rt_Init(), -1);
  EXPECT_EQ(play(kSame, kRunsOn), kPictures);
  rt_Exit();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "rtsim: replay matched " + std::to_string(kPictures) + " frames\n");
}

TEST_F(SessionTest, AQuitRequestStopsAReplayShortWithoutADifference) {
  recordSession(path("session.rec"));
  setenv("RTSIM_REPLAY", path("session.rec").c_str(), 1);
  ::testing::internal::CaptureStderr();
  ASSERT_EQ(rt_Init(), -1);
  EXPECT_EQ(play(kSame, kUserQuitsHalfway), kChangeAt);
  rt_Exit();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "rtsim: replay stopped by a quit request after " +
                                                          std::to_string(kChangeAt) +
                                                          " matched frames, before the recording's end\n");
}

TEST_F(SessionTest, AReplayGivesTheRecordedSeed) {
  write(path("seeded.rec"), header(1, 0xC0FFEE42u) + "E" + std::string(4, '\0'));
  setenv("RTSIM_REPLAY", path("seeded.rec").c_str(), 1);
  ASSERT_EQ(rt_Init(), -1);
  EXPECT_EQ(rtSim_RandomSeed(), 0xC0FFEE42u);
}

TEST_F(SessionTest, ARecordingThatCannotBeWrittenIsALineAndTheProgramRunsOn) {
  setenv("RTSIM_RECORD", "/nonexistent/folder/session.rec", 1);
  ::testing::internal::CaptureStderr();
  ASSERT_EQ(rt_Init(), -1);
  EXPECT_EQ(play(kSame, kUserQuits), kPictures);
  rt_Exit();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "rtsim: RTSIM_RECORD: /nonexistent/folder/session.rec: No such file or directory; the program runs on "
            "without it\n");
}

}  // namespace

// The kit's save slot on the desktop: a slot is a file of its name in the
// program's folder under $XDG_DATA_HOME/rtsim/ (or ~/.local/share), saved
// whole or not at all, and read back never beyond the buffer; bad names,
// sizes and pointers refused without a file touched.
#include <gtest/gtest.h>

#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <rtsim/rtsim_kit.h>

#include "tests/support/case_names.h"

namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<char>;

// The values rise by one from `first` and wrap at a byte's end, so bytes(3, 'a') is "abc" and a
// longer run repeats after 256 bytes.
Bytes bytes(int size, char first) {
  Bytes out(size);
  for (int i = 0; i < size; ++i) out[i] = static_cast<char>(first + i);
  return out;
}

// SetUp gives each test a fresh data home, so slots saved by one test are never seen by the next.
// It sets XDG_DATA_HOME again each time, so a test may change that variable freely.
class SaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/rtsim-save-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    base_ = pattern;
    setenv("XDG_DATA_HOME", base_.c_str(), 1);
    // Only the path is worked out here. The folder itself appears with the first save, which is
    // why files() has to cope with its absence.
    folder_ = base_ / "rtsim" / program_invocation_short_name;
  }
  void TearDown() override { fs::remove_all(base_); }

  // The names in the program's folder.
  std::set<std::string> files() const {
    std::set<std::string> names;
    // directory_iterator throws on a missing folder. With this check a program folder not yet made
    // counts as one with no names.
    if (fs::exists(folder_))
      for (const auto &entry : fs::directory_iterator(folder_)) names.insert(entry.path().filename());
    return names;
  }
  // Reads the file without the kit, so a save can be checked apart from rtk_LoadData. A missing
  // file reads as empty here, the same as an empty save; files() tells the two apart.
  Bytes onDisk(const std::string &name) const {
    std::ifstream in(folder_ / name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // What rtk_LoadData copies into a buffer of `size` bytes and a guard
  // after them; -1 and the buffer untouched when it refuses.
  static Bytes load(const char *name, int size, int *result) {
    // The 16 guard bytes also keep data() a real pointer when `size` is 0, so such a load tries
    // the size and not a null buffer.
    Bytes buffer(size + 16, '#');
    *result = rtk_LoadData(name, buffer.data(), size);
    for (int i = size; i < size + 16; ++i) EXPECT_EQ(buffer[i], '#') << "written beyond the size, at " << i;
    // A refused load and a load of an empty slot both come back as no bytes. Callers must look at
    // *result, -1 or 0, to know which it was.
    buffer.resize(*result < 0 ? 0 : *result);
    return buffer;
  }

  fs::path base_, folder_;
};

TEST_F(SaveTest, ASaveIsAFileOfItsNameInTheProgramsFolderAndComesBack) {
  const Bytes score = bytes(3, 'a');
  ASSERT_EQ(rtk_SaveData("high-score_1", score.data(), 3), 0);
  EXPECT_EQ(files(), std::set<std::string>{"high-score_1"}) << "no other file left beside it";
  EXPECT_EQ(onDisk("high-score_1"), score);
  // The mask drops bits such as set-group-ID, which a parent folder may pass on, and leaves the
  // nine access bits to compare with 0700.
  EXPECT_EQ(fs::status(folder_).permissions() & fs::perms::all, fs::perms::owner_all) << "the user's alone";
  int got;
  EXPECT_EQ(load("high-score_1", 100, &got), score);
  EXPECT_EQ(got, 3);

  const Bytes longer = bytes(1000, 'A');
  ASSERT_EQ(rtk_SaveData("high-score_1", longer.data(), 1000), 0) << "a save replaces what the name held";
  EXPECT_EQ(load("high-score_1", 2000, &got), longer);
  // A size of 0 empties the slot and does not remove it: the name is still listed below, and a
  // load gives 0 and not -1.
  ASSERT_EQ(rtk_SaveData("high-score_1", longer.data(), 0), 0) << "an empty save";
  EXPECT_EQ(load("high-score_1", 10, &got), Bytes());
  EXPECT_EQ(got, 0);
  EXPECT_EQ(files(), std::set<std::string>{"high-score_1"});
}

TEST_F(SaveTest, ALoadCopiesAtMostItsSize) {
  // The bytes run from 0 to 99. A copy that stopped at a zero byte, as for a string, would bring
  // back nothing.
  const Bytes data = bytes(100, 0);
  ASSERT_EQ(rtk_SaveData("s", data.data(), 100), 0);
  int got;
  EXPECT_EQ(load("s", 10, &got), Bytes(data.begin(), data.begin() + 10));
  EXPECT_EQ(got, 10);
  // No bytes copied can mean two things: 0 says that the slot is there, -1 that it is not.
  EXPECT_EQ(load("s", 0, &got), Bytes());
  EXPECT_EQ(got, 0) << "a slot that exists, into no room";
  EXPECT_EQ(load("never-saved", 10, &got), Bytes());
  EXPECT_EQ(got, -1);
}

// The accepting side of both limits. The refusing side, one character or one byte more, is among
// the cases of BadInputTest.
TEST_F(SaveTest, TheLongestNameAndTheLargestSizeAreTaken) {
  const std::string name(RTK_SAVE_NAME_MAX, 'z');
  const Bytes data = bytes(RTK_SAVE_SIZE_MAX, 7);
  ASSERT_EQ(rtk_SaveData(name.c_str(), data.data(), RTK_SAVE_SIZE_MAX), 0);
  int got;
  EXPECT_EQ(load(name.c_str(), RTK_SAVE_SIZE_MAX, &got), data);
}

// One refused call. Each case has a single thing wrong with it, so a failure points at the check
// that let it through; `what` names that thing.
struct Bad {
  const char *what;
  const char *name;
  bool nullData;
  int size;
};

// GoogleTest finds this by the argument's type, so it has to stay in Bad's namespace. Without it a
// case would be printed as raw bytes, pointers included.
void PrintTo(const Bad &b, std::ostream *os) { *os << b.what; }

// WithParamInterface adds the parameter to SaveTest's own ::testing::Test; TestWithParam would
// bring in a second one.
class BadInputTest : public SaveTest, public ::testing::WithParamInterface<Bad> {};

TEST_P(BadInputTest, IsRefusedAndNoFileIsTouched) {
  const Bad &bad = GetParam();
  // A slot beside: it must stay as it is, and no name may reach it.
  const Bytes kept = bytes(8, 'k');
  ASSERT_EQ(rtk_SaveData("ok", kept.data(), 8), 0);
  const Bytes data = bytes(16, 'x');
  // `data` holds 16 bytes whatever bad.size claims, so the size must be refused before any byte is
  // read.
  EXPECT_EQ(rtk_SaveData(bad.name, bad.nullData ? nullptr : data.data(), bad.size), -1);
  EXPECT_EQ(files(), std::set<std::string>{"ok"});
  EXPECT_EQ(onDisk("ok"), kept);
  EXPECT_FALSE(fs::exists(base_ / "rtsim" / "ok")) << "a file outside the program's folder";
  if (bad.nullData) {
    EXPECT_EQ(rtk_LoadData(bad.name, nullptr, bad.size), -1);
  } else {
    // The slot holds 8 bytes: a refusal is the only way to read none.
    Bytes buffer(16, '#');
    // For the size over the limit the buffer is shorter than claimed. A load that went ahead would
    // still copy just the 8 bytes of "ok", inside the buffer, and the comparison below would show
    // them.
    EXPECT_EQ(rtk_LoadData(bad.name, buffer.data(), bad.size), -1);
    EXPECT_EQ(buffer, Bytes(16, '#'));
  }
}

// Bad keeps only a pointer, so the string must live as long as the tests do. A temporary in the
// list below would be gone before they run.
const std::string kTooLong(RTK_SAVE_NAME_MAX + 1, 'a');

// In a program called kit_tests, "../kit_tests/ok" leads back to the slot "ok" itself. Were the
// name simply joined to the folder, the 'k' bytes there would be overwritten with 'x', and onDisk
// would tell.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadInputTest,
    ::testing::Values(Bad{"a slash", "a/ok", false, 8}, Bad{"up a folder", "..", false, 8},
                      Bad{"up to the slot", "../kit_tests/ok", false, 8}, Bad{"a dot", ".", false, 8},
                      Bad{"a dot inside", "ok.old", false, 8}, Bad{"empty", "", false, 8},
                      Bad{"65 characters", kTooLong.c_str(), false, 8}, Bad{"a space", "o k", false, 8},
                      Bad{"a letter outside ASCII", "\xc3\xa9t\xc3\xa9", false, 8},
                      Bad{"a backslash", "a\\b", false, 8}, Bad{"a null name", nullptr, false, 8},
                      Bad{"a negative size", "ok", false, -1}, Bad{"the smallest size", "ok", false, INT_MIN},
                      Bad{"one byte over 64 KiB", "ok", false, RTK_SAVE_SIZE_MAX + 1}, Bad{"null data", "ok", true, 8}),
    rttest::PrintedName());

TEST_F(SaveTest, ASlotCutShortGivesWhatIsThere) {
  const Bytes data = bytes(100, 0);
  ASSERT_EQ(rtk_SaveData("cut", data.data(), 100), 0);
  // The lengths must go down. Cut to 0 first and then set to 10, the file would hold ten zero
  // bytes and not 0 to 9.
  for (int left : {10, 0}) {
    fs::resize_file(folder_ / "cut", left);
    int got;
    EXPECT_EQ(load("cut", 100, &got), Bytes(data.begin(), data.begin() + left));
    EXPECT_EQ(got, left);
  }
}

TEST_F(SaveTest, ASlotThatIsNoPlainFileReadsAsNothing) {
  ASSERT_EQ(rtk_SaveData("x", "1", 1), 0);  // makes the folder
  fs::create_directory(folder_ / "folder");
  ASSERT_EQ(mkfifo((folder_ / "fifo").c_str(), 0600), 0);
  // Opening a FIFO to read normally waits for a writer, and here none ever comes: a load that
  // waited would hang the whole run.
  for (const char *name : {"folder", "fifo"}) {
    int got;
    load(name, 16, &got);  // a FIFO with no writer must not hold it
    EXPECT_EQ(got, -1) << name;
  }
  EXPECT_EQ(rtk_SaveData("folder", "1", 1), -1) << "a folder in the slot's place stays";
  EXPECT_TRUE(fs::is_directory(folder_ / "folder"));
  EXPECT_EQ(files(), (std::set<std::string>{"x", "folder", "fifo"})) << "no file left behind";
}

// The new save is 64 KiB and the limit 4096 bytes, so the failure comes in the middle of writing,
// after the old slot could already have been damaged.
TEST_F(SaveTest, AFullDiskLeavesTheSlotAsItWas) {
  const Bytes before = bytes(100, 'b');
  ASSERT_EQ(rtk_SaveData("slot", before.data(), 100), 0);
  // The file size limit stands for the disk's end: a write past it fails
  // (EFBIG, with its signal ignored) as it would with ENOSPC.
  rlimit was;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &was), 0);
  // Only the soft limit is lowered. A lowered hard limit could not be raised again without
  // privilege, and later tests would run under it.
  rlimit small = was;
  small.rlim_cur = 4096;
  // The signal's default action ends the process, so it must be ignored before the limit takes
  // effect.
  const auto handler = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const Bytes after = bytes(RTK_SAVE_SIZE_MAX, 'a');
  const int result = rtk_SaveData("slot", after.data(), RTK_SAVE_SIZE_MAX);
  // The limit and the handler go back before anything is checked, because a failing check prints,
  // and that output may go to a file under the same limit.
  setrlimit(RLIMIT_FSIZE, &was);
  signal(SIGXFSZ, handler);
  EXPECT_EQ(result, -1);
  EXPECT_EQ(onDisk("slot"), before) << "the old save whole";
  EXPECT_EQ(files(), std::set<std::string>{"slot"}) << "the half-written file removed";
}

TEST_F(SaveTest, WithoutAnAbsoluteDataHomeTheSlotsAreInTheHomesLocalShare) {
  const fs::path home = base_ / "home";
  // A home inside base_ keeps the real one untouched, and TearDown removes it with the rest.
  setenv("HOME", home.c_str(), 1);
  const fs::path folder = home / ".local/share/rtsim" / program_invocation_short_name;
  // Null stands for an unset variable. The cast gives both entries the same type, without which
  // the list's type could not be deduced.
  for (const char *data : {static_cast<const char *>(nullptr), "relative/data"}) {
    if (data) setenv("XDG_DATA_HOME", data, 1);
    else unsetenv("XDG_DATA_HOME");
    // Without this the second round could pass on the file of the first. The save also has to make
    // each missing folder on the way, the home included.
    fs::remove_all(home);
    ASSERT_EQ(rtk_SaveData("s", "hi", 2), 0);
    EXPECT_TRUE(fs::is_regular_file(folder / "s")) << (data ? data : "unset");
  }
  EXPECT_FALSE(fs::exists("relative")) << "the relative XDG_DATA_HOME was not used";
}

}  // namespace

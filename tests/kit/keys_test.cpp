// The kit's keys: one poll a frame of the whole matrix (Allegro's key
// array), a press and a release each seen on the one frame they happen,
// and a name for every key that the font can write.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include <rtsim/rtsim_kit.h>

#include "runtime/runtime_private.h"
#include "tests/support/allegro_fixture.h"

namespace {

// Sets keys down and up in Allegro's key array and checks what the kit answers after each poll.
// The answers come from the last poll and the one before it, so a change in the array shows only
// once the next poll has run. The array is global and outlives a test, so the tests let go of the
// keys they hold, and the fixture polls that state in before the next test asks anything.
class KeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rttest::resetClock();
    // One poll is not enough: a key down at the last poll of the test before, as S is in one
    // below, would still read as released.
    rtk_PollKeys();
    rtk_PollKeys();  // no key down at either poll
  }
  static void hold(int code, bool down) { key[code] = down ? 1 : 0; }
};

TEST_F(KeysTest, APressIsSeenOnTheFrameItGoesDownAndNotAfter) {
  hold(KEY_SPACE, true);
  rtk_PollKeys();
  EXPECT_EQ(rtk_KeyDown(RT_KEY_SPACE), -1);
  EXPECT_EQ(rtk_KeyPressed(RT_KEY_SPACE), -1);
  EXPECT_EQ(rtk_KeyReleased(RT_KEY_SPACE), 0);
  EXPECT_EQ(rtk_AnyKeyPressed(), RT_KEY_SPACE);
  EXPECT_EQ(rtk_KeyPressed(RT_KEY_SPACE), -1) << "asked again in the same frame";
  rtk_PollKeys();
  EXPECT_EQ(rtk_KeyDown(RT_KEY_SPACE), -1);
  EXPECT_EQ(rtk_KeyPressed(RT_KEY_SPACE), 0) << "held: no second press";
  EXPECT_EQ(rtk_AnyKeyPressed(), 0);
  hold(KEY_SPACE, false);
  rtk_PollKeys();
  EXPECT_EQ(rtk_KeyDown(RT_KEY_SPACE), 0);
  EXPECT_EQ(rtk_KeyReleased(RT_KEY_SPACE), -1);
  rtk_PollKeys();
  EXPECT_EQ(rtk_KeyReleased(RT_KEY_SPACE), 0);
}

TEST_F(KeysTest, KeysBetweenPollsAreTheLastPollsAndAKeyOfTheSameRowIsItsOwn) {
  hold(KEY_A, true);
  rtk_PollKeys();
  hold(KEY_A, false);
  hold(KEY_S, true);
  EXPECT_EQ(rtk_KeyDown(RT_KEY_A), -1) << "until the next poll";
  EXPECT_EQ(rtk_KeyDown(RT_KEY_S), 0);
  rtk_PollKeys();
  EXPECT_EQ(rtk_KeyReleased(RT_KEY_A), -1);
  EXPECT_EQ(rtk_KeyPressed(RT_KEY_S), -1);
  EXPECT_EQ(rtk_KeyPressed(RT_KEY_D), 0);
  hold(KEY_S, false);
}

TEST_F(KeysTest, OnePollReadsTheElevenRows) {
  const uint32_t before = __rt_TotalCycles;
  rtk_PollKeys();
  EXPECT_EQ(__rt_TotalCycles - before, static_cast<uint32_t>(RT_KEY_ROWS));
  // The answers are thrown away: only the clock matters, which must still stand one poll past the
  // start.
  rtk_KeyDown(RT_KEY_A);
  rtk_KeyPressed(RT_KEY_A);
  rtk_KeyName(RT_KEY_A);
  EXPECT_EQ(__rt_TotalCycles - before, static_cast<uint32_t>(RT_KEY_ROWS)) << "the answers cost nothing";
}

TEST_F(KeysTest, WithEveryKeyDownANumberThatIsNoKeyReadsUp) {
  std::memset(const_cast<char *>(key), 1, KEY_MAX);
  rtk_PollKeys();
  // A key's number is its row shifted left by 8, or'd with its bit. Among these are a row with no
  // bit (4 << 8), two bits of one row (A with S), a bit no key has (4 << 8 | 1) and row 11, one
  // past the last.
  for (const int notAKey : {0, -1, RT_KEY_A | RT_KEY_S, 4 << 8 | 1, 11 << 8 | 0x80, 0x7FFF0080, 4 << 8}) {
    EXPECT_EQ(rtk_KeyDown(notAKey), 0) << notAKey;
    EXPECT_EQ(rtk_KeyPressed(notAKey), 0) << notAKey;
    EXPECT_STREQ(rtk_KeyName(notAKey), "") << notAKey;
  }
  // A real key reads down, so the zeros above do not come from a poll that saw nothing.
  EXPECT_EQ(rtk_KeyDown(RT_KEY_LEFT), -1);
  std::memset(const_cast<char *>(key), 0, KEY_MAX);
}

// Each name is the key's own and can be written with the kit's font.
TEST(KeyNames, EveryKeyHasANameOfItsOwnInTheFontsCharacters) {
  std::set<std::string> names;
  int keys = 0;
// Expanded once for each key of the matrix. The set refuses a name it already holds, and the
// ranges leave out a to z, so a lower-case name fails.
#define KIT_CHECK_NAME_(name, row, bit)                                                                      \
  {                                                                                                          \
    const std::string shown = rtk_KeyName(RT_KEY_##name);                                                    \
    EXPECT_FALSE(shown.empty()) << #name;                                                                    \
    for (char c : shown) EXPECT_TRUE(c == ' ' || (c >= '!' && c <= '`') || (c >= '{' && c <= '~')) << #name; \
    EXPECT_TRUE(names.insert(shown).second) << #name << ": " << shown << " again";                           \
    ++keys;                                                                                                  \
  }
  RT_KEY_MATRIX(KIT_CHECK_NAME_)
#undef KIT_CHECK_NAME_
  EXPECT_EQ(keys, 62);
  EXPECT_STREQ(rtk_KeyName(RT_KEY_SPACE), "SPACE");
  EXPECT_STREQ(rtk_KeyName(RT_KEY_Q), "Q");
  EXPECT_STREQ(rtk_KeyName(RT_KEY_7), "7");
  EXPECT_STREQ(rtk_KeyName(RT_KEY_STOP), ".");
  EXPECT_STREQ(rtk_KeyName(RT_KEY_LSHIFT), "LEFT SHIFT");
}

}  // namespace

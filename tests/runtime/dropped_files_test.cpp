// Files given to the program while it runs: handed out in the order they
// came, as copies, one path valid until the next call, with the queue's
// and the path's limits; before any start-up too.
#include <gtest/gtest.h>

#include <rtsim/rtsim.h>

#include <string>

namespace {

// Empties the queue that an earlier test may have left.
void drain() {
  while (rtSim_DroppedFile()) {}
}

TEST(DroppedFiles, NoneWaitingGivesNull) {
  drain();
  EXPECT_EQ(rtSim_DroppedFile(), nullptr);
}

TEST(DroppedFiles, HandedOutInTheOrderGivenAsCopies) {
  drain();
  char path[] = "/files/1/a.psg";
  ASSERT_EQ(rtSim_DropFile(path), -1);
  path[sizeof path - 6] = 'b';  // the caller's text changes after the call
  ASSERT_EQ(rtSim_DropFile(path), -1);
  ASSERT_EQ(rtSim_DropFile("/files/3/c.psg"), -1);
  EXPECT_STREQ(rtSim_DroppedFile(), "/files/1/a.psg");
  const char *second = rtSim_DroppedFile();
  EXPECT_STREQ(second, "/files/1/b.psg");
  // Valid until the next call, whatever is given meanwhile.
  ASSERT_EQ(rtSim_DropFile("/files/4/d.psg"), -1);
  EXPECT_STREQ(second, "/files/1/b.psg");
  EXPECT_STREQ(rtSim_DroppedFile(), "/files/3/c.psg");
  EXPECT_STREQ(rtSim_DroppedFile(), "/files/4/d.psg");
  EXPECT_EQ(rtSim_DroppedFile(), nullptr);
}

TEST(DroppedFiles, RefusesNullEmptyAndOverlongPaths) {
  drain();
  EXPECT_EQ(rtSim_DropFile(nullptr), 0);
  EXPECT_EQ(rtSim_DropFile(""), 0);
  EXPECT_EQ(rtSim_DropFile(std::string(4096, 'x').c_str()), 0);
  const std::string longest(4095, 'y');
  EXPECT_EQ(rtSim_DropFile(longest.c_str()), -1);
  EXPECT_EQ(rtSim_DroppedFile(), longest);
  EXPECT_EQ(rtSim_DroppedFile(), nullptr);
}

TEST(DroppedFiles, HoldsSixteenAtMostAndTakesMoreOnceThereIsRoom) {
  drain();
  for (int i = 0; i < 16; ++i) ASSERT_EQ(rtSim_DropFile(("/f" + std::to_string(i)).c_str()), -1) << i;
  EXPECT_EQ(rtSim_DropFile("/f16"), 0);
  EXPECT_STREQ(rtSim_DroppedFile(), "/f0");
  EXPECT_EQ(rtSim_DropFile("/f16"), -1);
  for (int i = 1; i <= 16; ++i) EXPECT_EQ(rtSim_DroppedFile(), "/f" + std::to_string(i)) << i;
  EXPECT_EQ(rtSim_DroppedFile(), nullptr);
}

}  // namespace

// The kit's chance and rectangle overlap: PCG32's published draws, results
// in range and without modulo bias, seeds that repeat, the library's seed
// taken at the first draw; overlaps exact at the ends of int.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include <rtsim/rtsim_kit.h>

#include "tests/support/case_names.h"

namespace {

std::vector<uint32_t> draws(int count, uint32_t n) {
  std::vector<uint32_t> out;
  for (int i = 0; i < count; ++i) out.push_back(rtk_Random(n));
  return out;
}

// A recording keeps only the seed: the draws of a seed may never change
// from one version to the next. Seed 42: PCG32's (XSH RR, sequence 54)
// first six numbers, worked out apart from the kit.
TEST(Chance, ASeedsDrawsStayTheSameInEveryVersion) {
  rtk_Seed(42);
  EXPECT_EQ(draws(6, 0),
            (std::vector<uint32_t>{0x815c02b7, 0xe591753b, 0x43256ceb, 0xdeacdff6, 0xa5e20b05, 0xe3c35fff}));
}

TEST(Chance, TheSameSeedGivesTheSameDraws) {
  rtk_Seed(7);
  const std::vector<uint32_t> first = draws(100, 1000);
  rtk_Seed(8);
  EXPECT_NE(draws(100, 1000), first);
  rtk_Seed(7);
  EXPECT_EQ(draws(100, 1000), first);
}

TEST(Chance, TheFirstDrawSeedsWithTheLibrarysSeed) {
  const std::vector<uint32_t> unseeded = draws(20, 0);
  rtk_Seed(rtSim_RandomSeed());
  EXPECT_EQ(draws(20, 0), unseeded);
  EXPECT_EQ(rtSim_RandomSeed(), rtSim_RandomSeed()) << "one seed a run";
}

class RangeTest : public ::testing::TestWithParam<uint32_t> {};

TEST_P(RangeTest, EveryDrawIsBelowN) {
  rtk_Seed(1);
  const uint32_t n = GetParam();
  for (uint32_t v : draws(20000, n)) ASSERT_LT(v, n);
}

INSTANTIATE_TEST_SUITE_P(Ns, RangeTest, ::testing::Values(1u, 2u, 3u, 7u, 1000u, 0x80000001u, UINT32_MAX),
                         rttest::PrintedName());

// Six faces each come a sixth of the time, within five standard deviations.
TEST(Chance, SmallRangesAreEven) {
  rtk_Seed(3);
  constexpr int kDraws = 60000;
  int counts[6] = {};
  for (uint32_t v : draws(kDraws, 6)) ++counts[v];
  for (int c : counts) EXPECT_NEAR(c, kDraws / 6, 5 * 91.3) << "sd of a sixth of 60000 draws: 91.3";
}

// With n = 3 x 2^30, a draw modulo n would land below 2^30 half the time
// (2^32 mod n = 2^30 of its values twice): unbiased, a third of the time.
TEST(Chance, LargeRangesHaveNoModuloBias) {
  rtk_Seed(4);
  constexpr int kDraws = 30000;
  int low = 0;
  for (uint32_t v : draws(kDraws, 0xC0000000u)) low += v < 0x40000000u;
  EXPECT_NEAR(low, kDraws / 3, 5 * 81.6) << "sd of a third of 30000 draws: 81.6";
}

struct Pair {
  int x1, y1, w1, h1, x2, y2, w2, h2;
  int overlap;
};

void PrintTo(const Pair &p, std::ostream *os) {
  *os << p.x1 << " " << p.y1 << " " << p.w1 << " " << p.h1 << " and " << p.x2 << " " << p.y2 << " " << p.w2 << " "
      << p.h2;
}

class OverlapTest : public ::testing::TestWithParam<Pair> {};

// Either way round the same answer.
TEST_P(OverlapTest, SharesAPixelOrNot) {
  const Pair &p = GetParam();
  EXPECT_EQ(rtk_Overlap(p.x1, p.y1, p.w1, p.h1, p.x2, p.y2, p.w2, p.h2), p.overlap);
  EXPECT_EQ(rtk_Overlap(p.x2, p.y2, p.w2, p.h2, p.x1, p.y1, p.w1, p.h1), p.overlap);
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, OverlapTest,
    ::testing::Values(Pair{0, 0, 10, 10, 5, 5, 10, 10, -1}, Pair{0, 0, 10, 10, 10, 0, 5, 5, 0},  // touching
                      Pair{0, 0, 10, 10, 9, 9, 1, 1, -1}, Pair{0, 0, 10, 10, 0, 10, 10, 1, 0},
                      Pair{0, 0, 10, 10, 2, 2, 3, 3, -1},                                     // inside
                      Pair{0, 0, 10, 10, 3, 3, 0, 3, 0}, Pair{0, 0, 10, 10, 3, 3, 3, -1, 0},  // empty
                      Pair{0, 0, 10, 10, -5, 20, 30, 2, 0}, Pair{-10, -10, 11, 11, 0, 0, 1, 1, -1},
                      Pair{INT_MAX - 1, 0, INT_MAX, 1, INT_MAX, 0, 1, 1, -1},  // its end far past INT_MAX
                      Pair{INT_MAX, 0, 1, 1, INT_MIN, 0, INT_MAX, 1, 0},
                      Pair{INT_MIN, INT_MIN, INT_MAX, INT_MAX, -2, -2, 1, 1, -1},
                      Pair{INT_MIN, INT_MIN, INT_MAX, INT_MAX, -1, -1, 1, 1, 0},  // it ends at -1, exclusive
                      Pair{INT_MIN, 0, INT_MAX, 1, INT_MAX - 1, 0, INT_MAX, 1, 0}),
    rttest::PrintedName());

}  // namespace

#include <gtest/gtest.h>

#include <set>

#include "core/Random.h"

using namespace ng;

TEST(Random, IntegersExcludeMaxAndReachMin) {
  Rng r(7);
  std::set<int> seen;
  for (int i = 0; i < 2000; ++i) {
    int v = r.Range(3, 7);
    ASSERT_GE(v, 3);
    ASSERT_LT(v, 7);
    seen.insert(v);
  }
  EXPECT_EQ(seen, (std::set<int>{3, 4, 5, 6}));
  EXPECT_EQ(r.Range(5, 5), 5);  // empty range answers min
  EXPECT_EQ(r.Range(5, 2), 5);
  EXPECT_EQ(r.Range(-2, -1), -2);
  // The whole int range does not overflow.
  for (int i = 0; i < 100; ++i) {
    int v = r.Range(INT32_MIN, INT32_MAX);
    EXPECT_LT(v, INT32_MAX);
  }
}

TEST(Random, FloatsIncludeBothEnds) {
  Rng r(11);
  for (int i = 0; i < 200000; ++i) {
    float v = r.Range(1.0f, 2.0f);
    ASSERT_GE(v, 1.0f);
    ASSERT_LE(v, 2.0f);
  }
  // The lowest and highest draws map exactly onto the ends, even where rounding could miss.
  EXPECT_EQ(Rng::FloatFromBits(0, 0.1f, 0.7f), 0.1f);
  EXPECT_EQ(Rng::FloatFromBits(0xFFFFFFu, 0.1f, 0.7f), 0.7f);
  EXPECT_EQ(Rng::FloatFromBits(0xFFFFFFu, -3.3f, 9.1f), 9.1f);
  EXPECT_LT(Rng::FloatFromBits(0xFFFFFEu, 0.0f, 1.0f), 1.0f);
  // Reversed arguments still stay between them.
  float v = r.Range(5.0f, 1.0f);
  EXPECT_GE(v, 1.0f);
  EXPECT_LE(v, 5.0f);
}

TEST(Random, SameSeedSameSequence) {
  Random::InitState(42);
  int a[5];
  for (int& v : a) v = Random::Range(0, 1000);
  Random::InitState(42);
  for (int v : a) EXPECT_EQ(Random::Range(0, 1000), v);
  Rng other(43);
  bool differs = false;
  Random::InitState(42);
  for (int i = 0; i < 5; ++i) differs |= other.Range(0, 1000) != Random::Range(0, 1000);
  EXPECT_TRUE(differs);
}

// The time left as both front ends show it: steady from one look to the
// next however unevenly the objects weigh, close to the truth on a run of
// even speed, and 0 at the end.
#include "jobs/time_left.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

namespace qd {
namespace {

// A run of objects that each take one second and weigh as given (their
// records), looked at ten times a second.
struct Look {
  double Elapsed;
  double TrueLeft;
  std::optional<double> Shown;
};

std::vector<Look> Watch(const std::vector<double>& weights) {
  TqdTimeLeft left;
  const double total = std::accumulate(weights.begin(), weights.end(), 0.0);
  std::vector<Look> looks;
  double before = 0;
  for (size_t object = 0; object < weights.size(); ++object) {
    for (int tenth = 1; tenth <= 10; ++tenth) {
      double elapsed = static_cast<double>(object) + tenth / 10.0;
      double fraction = (before + weights[object] * tenth / 10.0) / total;
      if (tenth == 10) left.ObjectEnded(elapsed, fraction);
      looks.push_back({elapsed, static_cast<double>(weights.size()) - elapsed, left.At(elapsed, fraction)});
    }
    before += weights[object];
  }
  return looks;
}

TEST(TimeLeft, MovesLittleBetweenLooksHoweverTheObjectsWeigh) {
  const std::vector<std::vector<double>> runs = {
      {10, 1000, 10, 10, 10, 10, 10, 10, 10, 10}, {1000, 1, 1, 1, 1, 1, 1, 1, 1, 1},
      {1, 50, 1, 50, 1, 50, 1, 50, 1, 50}, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5}};
  for (const std::vector<double>& run : runs) {
    std::vector<Look> looks = Watch(run);
    // Up to the last look, which says 0 whatever came before.
    for (size_t i = 1; i + 1 < looks.size(); ++i) {
      if (!looks[i - 1].Shown || !looks[i].Shown) continue;
      // Counting down by the tenth of a second that passed, give or take a
      // little of what it shows.
      double moved = *looks[i].Shown - (*looks[i - 1].Shown - 0.1);
      EXPECT_LT(std::abs(moved), 0.5 + 0.05 * *looks[i - 1].Shown)
          << "at " << looks[i].Elapsed << " s of run " << run[0] << "," << run[1];
    }
    ASSERT_TRUE(looks.back().Shown);
    EXPECT_EQ(*looks.back().Shown, 0.0);
  }
}

TEST(TimeLeft, IsCloseToTheTruthAtAnEvenSpeed) {
  std::vector<Look> looks = Watch(std::vector<double>(20, 7));
  for (const Look& look : looks) {
    if (look.Elapsed < 2 || look.TrueLeft <= 0) continue;
    ASSERT_TRUE(look.Shown) << look.Elapsed;
    EXPECT_NEAR(*look.Shown, look.TrueLeft, 0.5) << look.Elapsed;
  }
}

// A heavy first object makes the run look nearly done; the objects after it
// show the real speed, and the estimate follows it.
TEST(TimeLeft, FollowsTheSpeedOfTheLastObjects) {
  std::vector<Look> looks = Watch({1000, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
  const Look& mid = looks[10 * 12 - 1];  // 12 s in, 8 s left
  ASSERT_TRUE(mid.Shown);
  EXPECT_NEAR(*mid.Shown, mid.TrueLeft, 2.5);
}

TEST(TimeLeft, NothingBeforeASpeedIsKnown) {
  TqdTimeLeft left;
  EXPECT_FALSE(left.At(0.2, 0.3));
  EXPECT_FALSE(left.At(1.5, 0.5));  // no object ended, and early
  EXPECT_EQ(left.At(0.1, 1.0), 0.0);
}

}  // namespace
}  // namespace qd

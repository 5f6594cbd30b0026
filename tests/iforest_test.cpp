#include "core/iforest.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr std::size_t WIDTH = 4;

// `count` rows of four independent normal features (row after row), from a fixed seed.
std::vector<double> normal_rows(std::size_t count, std::uint64_t seed) {
  std::mt19937_64 rng{seed};
  std::normal_distribution<double> normal(0.0, 1.0);
  std::vector<double> rows(count * WIDTH);
  for (double& value : rows) value = normal(rng);
  return rows;
}

std::size_t count_below_zero(const std::vector<double>& scores) {
  return static_cast<std::size_t>(
      std::count_if(scores.begin(), scores.end(), [](double s) { return s < 0.0; }));
}

TEST(IsolationForest, AboutTheContaminationShareOfTrainingRowsScoresBelowZero) {
  struct Case {
    std::size_t rows;
    double contamination;
  };
  const Case cases[] = {
      {30, 0.05},    // a short baseline, the common case
      {365, 0.001},  // the longest baseline, the smallest share: at most one row
      {365, 0.2},    // the largest share
      {1000, 0.05},  // more rows than one tree samples
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rows << " rows, " << c.contamination);
    const std::vector<double> rows = normal_rows(c.rows, 7);
    const auto forest = core::train_isolation_forest(
        rows, WIDTH, core::ForestOptions{.contamination = c.contamination});
    const double expected = c.contamination * static_cast<double>(c.rows);
    const auto below = static_cast<double>(count_below_zero(core::decision_scores(forest, rows)));
    EXPECT_LE(below, std::ceil(expected) + 1);
    EXPECT_GE(below, std::floor(expected) - 1);
  }
}

TEST(IsolationForest, SameInputsGiveBitIdenticalScoresAndTheSeedMatters) {
  const std::vector<double> rows = normal_rows(120, 3);
  const std::vector<double> probe = normal_rows(50, 4);
  const auto first = core::decision_scores(core::train_isolation_forest(rows, WIDTH, {}), probe);
  const auto again = core::decision_scores(core::train_isolation_forest(rows, WIDTH, {}), probe);
  EXPECT_EQ(first, again);
  const auto other = core::decision_scores(
      core::train_isolation_forest(rows, WIDTH, core::ForestOptions{.seed = 43}), probe);
  EXPECT_NE(first, other);
}

TEST(IsolationForest, AFarPointIsAnOutlierAndTheCentreIsNot) {
  const std::vector<double> rows = normal_rows(60, 11);
  const auto forest = core::train_isolation_forest(rows, WIDTH, {});
  const std::vector<double> probe = {0.0,  0.0, 0.0,  0.0,   // the middle of the cloud
                                     0.0,  0.0, 9.0,  0.0,   // far out in one feature
                                     -6.0, 6.0, -6.0, 6.0};  // far out in all
  const auto scores = core::decision_scores(forest, probe);
  EXPECT_GT(scores[0], 0.0);
  EXPECT_LT(scores[1], scores[0]);
  EXPECT_LT(scores[2], 0.0);
}

TEST(IsolationForest, ConstantFeaturesAreNeverSplitOn) {
  // Three features constant over the training rows, one that varies: values of the
  // constant features cannot change any path, so they cannot change a score.
  std::vector<double> rows;
  for (int i = 0; i < 40; ++i) {
    rows.insert(rows.end(), {24.0, 5.0, 0.0, 100.0 + 0.37 * ((i * 17) % 40)});
  }
  const auto forest = core::train_isolation_forest(rows, WIDTH, {});
  const auto scores = core::decision_scores(forest, std::vector<double>{24.0, 5.0, 0.0, 103.3,  //
                                                                        0.0, 99.0, -7.0, 103.3});
  EXPECT_EQ(scores[0], scores[1]);

  // Every feature constant: every tree is one leaf and all rows score alike.
  const std::vector<double> same(20 * WIDTH, 1.5);
  const auto flat = core::decision_scores(core::train_isolation_forest(same, WIDTH, {}), same);
  for (double s : flat) EXPECT_EQ(s, flat.front());
  EXPECT_FALSE(std::isnan(flat.front()));
}

}  // namespace

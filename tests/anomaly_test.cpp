#include "core/anomaly.hpp"

#include "core/iforest.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <vector>

namespace {

struct Well {
  std::vector<double> offsets, oil, water, gas, uptime;
  core::WellDays days() const { return {offsets, oil, water, gas, uptime}; }
};

// A declining, noisy, steadily producing well of `rows` consecutive days.
Well steady_well(std::size_t rows, std::uint64_t seed = 5) {
  std::mt19937_64 rng{seed};
  std::normal_distribution<double> noise(0.0, 0.03);
  Well w;
  for (std::size_t i = 0; i < rows; ++i) {
    const double x = static_cast<double>(i);
    w.offsets.push_back(x);
    w.oil.push_back(800.0 * std::exp(-0.01 * x) * (1.0 + noise(rng)));
    w.water.push_back((200.0 + 2.0 * x) * (1.0 + noise(rng)));
    w.gas.push_back(0.0);  // a well that never produced gas
    w.uptime.push_back(24.0);
  }
  return w;
}

// ln(1 + v) − ln(1 + trend), the trend being the least-squares line of ln(v) on offset over
// the positive baseline values, written out here independently of the library.
std::vector<double> detrended(const std::vector<double>& x, const std::vector<double>& v,
                              std::size_t baseline) {
  std::vector<double> xs, ys;
  for (std::size_t i = 0; i < baseline; ++i) {
    if (v[i] > 0) {
      xs.push_back(x[i]);
      ys.push_back(std::log(v[i]));
    }
  }
  const double n = static_cast<double>(xs.size());
  const double mx = std::accumulate(xs.begin(), xs.end(), 0.0) / n;
  const double my = std::accumulate(ys.begin(), ys.end(), 0.0) / n;
  double sxx = 0, sxy = 0;
  for (std::size_t i = 0; i < xs.size(); ++i) {
    sxx += (xs[i] - mx) * (xs[i] - mx);
    sxy += (xs[i] - mx) * (ys[i] - my);
  }
  const double slope = sxy / sxx;
  const double intercept = my - slope * mx;
  std::vector<double> out;
  for (std::size_t i = 0; i < v.size(); ++i) {
    const double expected = std::exp(std::clamp(slope * x[i] + intercept, -30.0, 30.0));
    out.push_back(std::log(1.0 + v[i]) - std::log(1.0 + expected));
  }
  return out;
}

TEST(ScoreAnomalies, DetrendsEachVolumeWithTenPositiveBaselineDays) {
  // 20 baseline rows. Oil is positive on all of them; water on exactly 10; gas never.
  // The model must see detrended oil, detrended water, raw gas and raw uptime. With water
  // positive on only 9 baseline days, water stays raw.
  for (const std::size_t water_days : {10u, 9u}) {
    SCOPED_TRACE(water_days);
    Well w = steady_well(60);
    for (std::size_t i = water_days; i < 20; ++i) w.water[i] = 0.0;
    const auto oil = detrended(w.offsets, w.oil, 20);
    const auto water = water_days >= 10 ? detrended(w.offsets, w.water, 20) : w.water;
    std::vector<double> features;
    for (std::size_t i = 0; i < 60; ++i)
      features.insert(features.end(), {oil[i], water[i], 0.0, 24.0});

    const auto forest =
        core::train_isolation_forest(std::span<const double>(features).first(20 * 4), 4,
                                     core::ForestOptions{.contamination = 0.1});
    const auto want = core::decision_scores(forest, features);
    const auto got = core::score_anomalies(w.days(), 20, 0.1);
    ASSERT_EQ(got.anomaly_score.size(), 60u);
    for (std::size_t i = 0; i < 60; ++i) EXPECT_NEAR(got.anomaly_score[i], -want[i], 1e-9) << i;
  }
}

TEST(ScoreAnomalies, FlagsOnlyRowsAfterTheBaselineThatScoreAboveZero) {
  Well w = steady_well(80);
  // Shut in for three days right after a gap that follows the 30-row baseline.
  for (std::size_t i = 30; i < 80; ++i) w.offsets[i] += 5.0;
  for (std::size_t i = 30; i < 33; ++i) w.oil[i] = w.water[i] = w.uptime[i] = 0.0;
  const auto first = core::score_anomalies(w.days(), 30, 0.05);
  EXPECT_EQ(first.anomaly_score, core::score_anomalies(w.days(), 30, 0.05).anomaly_score);

  bool positive_baseline_score = false;
  for (std::size_t i = 0; i < 80; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(std::isfinite(first.anomaly_score[i]));
    const bool beyond = first.anomaly_score[i] > 0.0;
    EXPECT_EQ(first.anomaly[i] != 0, i >= 30 && beyond);
    positive_baseline_score = positive_baseline_score || (i < 30 && beyond);
  }
  EXPECT_TRUE(positive_baseline_score);  // about 5 % of the baseline lies beyond, unflagged
  for (std::size_t i = 30; i < 33; ++i) EXPECT_EQ(first.anomaly[i], 1) << i;
}

TEST(ScoreAnomalies, AWellInsideItsBaselineIsScoredButNeverFlagged) {
  const Well w = steady_well(20);
  const auto scores = core::score_anomalies(w.days(), 20, 0.2);
  ASSERT_EQ(scores.anomaly_score.size(), 20u);
  for (std::size_t i = 0; i < 20; ++i) EXPECT_EQ(scores.anomaly[i], 0);
}

TEST(ScoreAnomalies, SteepTrendsStayFiniteFarAhead) {
  Well w = steady_well(1000);
  for (std::size_t i = 0; i < 1000; ++i)
    w.oil[i] = std::exp(0.8 * static_cast<double>(i % 300) / 10.0);
  for (const double score : core::score_anomalies(w.days(), 14, 0.05).anomaly_score) {
    ASSERT_TRUE(std::isfinite(score));
  }
}

}  // namespace

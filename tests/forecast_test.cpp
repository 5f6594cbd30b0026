#include "core/forecast.hpp"

#include "core/errors.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr core::Day JAN_1_2026 = 20454;

struct Well {
  std::vector<double> offsets;
  std::vector<double> oil;
};

// `rows` consecutive days of oil = level × e^(slope × offset).
Well exponential_well(std::size_t rows, double level, double slope) {
  Well w;
  for (std::size_t i = 0; i < rows; ++i) {
    const double x = static_cast<double>(i);
    w.offsets.push_back(x);
    w.oil.push_back(level * std::exp(slope * x));
  }
  return w;
}

core::WellForecast run(const Well& w, std::size_t horizon = 30) {
  return core::forecast(w.offsets, w.oil, JAN_1_2026 + static_cast<core::Day>(w.offsets.back()),
                        horizon);
}

// Linear-interpolation quantile, written out independently of the library.
double quantile_90(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const double q = 0.9 * static_cast<double>(values.size() - 1);
  const auto lo = static_cast<std::size_t>(q);
  return values[lo] + (q - static_cast<double>(lo)) * (values[lo + 1] - values[lo]);
}

TEST(Forecast, HoldoutGrowsWithTheRowCount) {
  struct Case {
    std::size_t rows;
    std::size_t holdout;
  };
  const Case cases[] = {{40, 8}, {44, 8}, {45, 9}, {149, 29}, {150, 30}, {1000, 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    const auto f = run(exponential_well(c.rows, 300.0, -0.003));
    ASSERT_TRUE(f.available);
    EXPECT_EQ(f.holdout_days, static_cast<std::int64_t>(c.holdout));
  }
}

TEST(Forecast, NeedsFortyRowsAndThirtyOilDays) {
  EXPECT_FALSE(run(exponential_well(39, 300.0, -0.003)).available);

  Well thirty_positive = exponential_well(40, 300.0, -0.003);
  for (std::size_t i = 0; i < 10; ++i) thirty_positive.oil[3 * i + 1] = 0.0;
  EXPECT_TRUE(run(thirty_positive).available);

  Well twenty_nine = thirty_positive;
  twenty_nine.oil[0] = 0.0;
  EXPECT_FALSE(run(twenty_nine).available);
}

TEST(Forecast, TooFewPositiveTrainingDaysEndsTheForecast) {
  // Eligible (40 oil days in 150 rows) but only 10 of them lie before the 30-row holdout.
  Well late_start = exponential_well(150, 300.0, -0.003);
  std::fill_n(late_start.oil.begin(), 110, 0.0);
  try {
    run(late_start);
    FAIL() << "forecast succeeded";
  } catch (const core::ValueError& e) {
    EXPECT_STREQ(e.what(), "Too few positive training days.");
  }
}

TEST(Forecast, CleanExponentialWellIsRecoveredAndBeatsTheNaiveMean) {
  // Ten missing days before the end: offsets jump, the holdout is still the last 20 rows.
  Well w = exponential_well(100, 800.0, -0.01);
  for (std::size_t i = 90; i < 100; ++i) {
    w.offsets[i] += 10.0;
    w.oil[i] = 800.0 * std::exp(-0.01 * w.offsets[i]);
  }
  const auto f = run(w, 3);
  ASSERT_TRUE(f.available);
  EXPECT_EQ(f.holdout_days, 20);
  EXPECT_NEAR(f.daily_log_slope, -0.01, 1e-12);
  EXPECT_NEAR(f.mae_bpd, 0.0, 1e-9);

  double naive = 0.0;
  for (std::size_t i = 73; i < 80; ++i) naive += w.oil[i] / 7.0;
  double naive_mae = 0.0;
  for (std::size_t i = 80; i < 100; ++i) naive_mae += std::abs(w.oil[i] - naive) / 20.0;
  EXPECT_NEAR(f.naive_mae_bpd, naive_mae, 1e-9);
  EXPECT_TRUE(f.beats_naive);

  ASSERT_EQ(f.rows.size(), 3u);
  const core::Day last = JAN_1_2026 + 109;
  for (std::size_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    const double want = 800.0 * std::exp(-0.01 * (109.0 + static_cast<double>(k) + 1.0));
    EXPECT_EQ(f.rows[k].date, last + static_cast<core::Day>(k) + 1);
    EXPECT_NEAR(f.rows[k].oil_bpd, want, want * 1e-12);
    EXPECT_NEAR(f.rows[k].low_bpd, want, 1e-9);
    EXPECT_NEAR(f.rows[k].high_bpd, want, 1e-9);
  }
}

TEST(Forecast, BandIsTheNinetiethPercentileOfHoldoutErrors) {
  // Exact trend on the training rows; known deviations in the 8-row holdout of a 40-row
  // well, one of them a shut-in day that counts with its whole prediction as error. A
  // shut-in inside the training rows takes no part in the fit.
  Well w = exponential_well(40, 50.0, -0.02);
  w.oil[5] = 0.0;
  const double deviation[8] = {3.0, -1.0, 0.5, 2.0, -4.0, 1.5, 0.0, -2.5};
  std::vector<double> errors;
  for (std::size_t j = 0; j < 8; ++j) {
    w.oil[32 + j] += deviation[j];
    errors.push_back(std::abs(deviation[j]));
  }
  const double shut_in_prediction = w.oil[38];
  w.oil[38] = 0.0;
  errors[6] = shut_in_prediction;

  const auto f = run(w, 180);
  ASSERT_TRUE(f.available);
  double mae = 0.0;
  for (double e : errors) mae += e / 8.0;
  EXPECT_NEAR(f.mae_bpd, mae, 1e-9);

  const double spread = quantile_90(errors);
  ASSERT_EQ(f.rows.size(), 180u);
  bool clipped = false;
  for (const auto& row : f.rows) {
    EXPECT_NEAR(row.high_bpd - row.oil_bpd, spread, 1e-9);
    EXPECT_NEAR(row.low_bpd, std::max(0.0, row.oil_bpd - spread), 1e-9);
    if (row.oil_bpd < spread - 1e-6) {
      EXPECT_EQ(row.low_bpd, 0.0);  // exactly zero, never a tiny negative
      clipped = true;
    }
  }
  EXPECT_TRUE(clipped);  // far ahead the centre falls below the spread
  EXPECT_EQ(f.rows.back().date, JAN_1_2026 + 39 + 180);
}

TEST(Forecast, SteepTrendStaysFinite) {
  const auto f = run(exponential_well(60, 1.0, 0.5), 180);  // e^(0.5 x) far beyond e^30
  ASSERT_TRUE(f.available);
  for (const auto& row : f.rows) EXPECT_LE(row.oil_bpd, std::exp(30.0));
  EXPECT_TRUE(std::isfinite(f.mae_bpd));
}

}  // namespace

/*
 * Builds a row-major matrix of one row per day, trains an isolation forest on its leading baseline
 * rows and scores all rows with it. The trend fits see the same baseline rows and nothing later,
 * so a change in the well's behaviour cannot shift the yardstick it is measured by.
 */
#include "core/anomaly.hpp"

#include "core/iforest.hpp"
#include "core/stats.hpp"

#include <array>
#include <cassert>
#include <cmath>

namespace core {
namespace {

constexpr std::size_t FEATURES = 4;  // oil, water, gas, uptime

// Writes one volume's feature column into the row-major matrix.
void fill_volume_feature(std::span<const double> offsets, std::span<const double> volume,
                         std::size_t baseline_rows, std::size_t column,
                         std::vector<double>& matrix) {
  const auto trend =
      fit_log_linear(offsets.first(baseline_rows), volume.first(baseline_rows), MIN_DETREND_POINTS);
  for (std::size_t i = 0; i < volume.size(); ++i) {
    double feature = volume[i];
    if (trend) {
      const double expected = trend_value(*trend, offsets[i]);
      // A day of 50 where the trend expects 100 enters as ln 51 − ln 101, about −0.68. log1p keeps
      // a volume of zero finite.
      feature = std::log1p(volume[i]) - std::log1p(expected);
    }
    matrix[i * FEATURES + column] = feature;
  }
}

}  // namespace

AnomalyScores score_anomalies(const WellDays& days, std::size_t baseline_rows,
                              double anomaly_fraction) {
  const std::size_t n = days.offsets.size();
  assert(baseline_rows >= 1 && baseline_rows <= n && "baseline must be leading rows");
  std::vector<double> matrix(n * FEATURES);
  const std::array volumes{days.oil_volume_bbl, days.water_volume_bbl, days.gas_volume_mscf};
  for (std::size_t v = 0; v < volumes.size(); ++v) {
    fill_volume_feature(days.offsets, volumes[v], baseline_rows, v, matrix);
  }
  for (std::size_t i = 0; i < n; ++i) matrix[i * FEATURES + 3] = days.uptime_hours[i];

  const std::span<const double> all(matrix);
  const IsolationForest forest =
      train_isolation_forest(all.first(baseline_rows * FEATURES), FEATURES,
                             ForestOptions{.contamination = anomaly_fraction});
  AnomalyScores result;
  result.anomaly_score = decision_scores(forest, all);
  result.anomaly.assign(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    // The decision is negative for outliers, so its sign is turned: −0.12 after the baseline
    // becomes a score of 0.12 and a flag. Baseline rows get a score but are never flagged.
    const double decision = result.anomaly_score[i];
    result.anomaly_score[i] = -decision;
    result.anomaly[i] = i >= baseline_rows && decision < 0.0;
  }
  return result;
}

}  // namespace core

// core/anomaly.hpp — flags the days on which a well behaves unlike its own baseline.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace core {

// Rows a volume needs on the baseline, with a positive value, to be detrended.
inline constexpr std::size_t MIN_DETREND_POINTS = 10;

// One well's rows in date order: day offsets from the well's first date, daily volumes
// after the rate basis and uptime hours, all of equal length.
struct WellDays {
  std::span<const double> offsets;
  std::span<const double> oil_volume_bbl;
  std::span<const double> water_volume_bbl;
  std::span<const double> gas_volume_mscf;
  std::span<const double> uptime_hours;
};

struct AnomalyScores {
  std::vector<double> anomaly_score;  // every row; above zero lies beyond the threshold
  std::vector<std::uint8_t> anomaly;  // 1 for a flagged row after the baseline
};

// Trains an isolation forest on the first `baseline_rows` rows (at least 1, at most the
// row count) and scores every row. Volumes with at least MIN_DETREND_POINTS positive
// baseline values enter as ln(1 + v) − ln(1 + trend); others, and uptime, enter raw.
AnomalyScores score_anomalies(const WellDays& days, std::size_t baseline_rows,
                              double anomaly_fraction);

}  // namespace core

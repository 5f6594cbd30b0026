// core/stats.hpp — small numeric helpers shared by the anomaly model, the forecast and
// the well analysis: means, medians, interpolated quantiles and the log-linear trend.
#pragma once
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace core {

// Exponents of the log-linear trend are held to this range, so e^x stays finite.
inline constexpr double TREND_EXPONENT_LIMIT = 30.0;

// ln(value) = slope × offset + intercept, fitted by ordinary least squares.
struct LogLinearTrend {
  double slope = 0.0;
  double intercept = 0.0;
};

// e^(slope × offset + intercept) with the exponent clipped to ±TREND_EXPONENT_LIMIT.
double trend_value(const LogLinearTrend& trend, double offset);

// The least-squares line of ln(value) on offset over the entries whose value is > 0.
// Returns nullopt when fewer than `min_points` such entries exist. `offsets` and
// `values` have the same length; the kept offsets must not all be equal.
std::optional<LogLinearTrend> fit_log_linear(std::span<const double> offsets,
                                             std::span<const double> values,
                                             std::size_t min_points);

// The values added in order (0 for none).
double sum(std::span<const double> values);

// Sum of `values` divided by their count; `values` must not be empty.
double mean(std::span<const double> values);

// The middle value, or the mean of the two middle values for an even count; `values`
// must not be empty.
double median(std::vector<double> values);

// The `p` quantile (0 ≤ p ≤ 1) by linear interpolation between order statistics:
// position p × (n − 1) in the sorted values. `values` must not be empty.
double quantile(std::vector<double> values, double p);

}  // namespace core

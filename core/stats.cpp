/*
 * Computes plain statistics over number sequences, and fits and evaluates a straight line through
 * logarithms. trend_value() turns a line from fit_log_linear() back into a value. median() and
 * quantile() reorder their own copy of the values, so the caller's order survives.
 */
#include "core/stats.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace core {

double trend_value(const LogLinearTrend& trend, double offset) {
  const double exponent = trend.slope * offset + trend.intercept;
  return std::exp(std::clamp(exponent, -TREND_EXPONENT_LIMIT, TREND_EXPONENT_LIMIT));
}

std::optional<LogLinearTrend> fit_log_linear(std::span<const double> offsets,
                                             std::span<const double> values,
                                             std::size_t min_points) {
  assert(offsets.size() == values.size() && "offsets and values must pair up");
  std::size_t count = 0;
  double sum_x = 0.0;
  double sum_y = 0.0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    // The negated test skips NaN along with zero and negatives. The second pass must skip the same
    // entries, or its sums would not match these means.
    if (!(values[i] > 0.0)) continue;
    ++count;
    sum_x += offsets[i];
    sum_y += std::log(values[i]);
  }
  // The test for zero protects the divisions below when `min_points` is 0.
  if (count < min_points || count == 0) return std::nullopt;
  const double mean_x = sum_x / static_cast<double>(count);
  const double mean_y = sum_y / static_cast<double>(count);
  // Centred sums keep the slope accurate when offsets are large.
  double sxx = 0.0;
  double sxy = 0.0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (!(values[i] > 0.0)) continue;
    const double dx = offsets[i] - mean_x;
    sxx += dx * dx;
    sxy += dx * (std::log(values[i]) - mean_y);
  }
  // Values 100, 0, 25 at offsets 0, 1, 2 keep two entries: mean_x is 1, sxx is 2 and sxy is -ln 4,
  // so the slope is about -0.693 and the intercept ln 100.
  const double slope = sxy / sxx;
  return LogLinearTrend{.slope = slope, .intercept = mean_y - slope * mean_x};
}

double sum(std::span<const double> values) {
  double total = 0.0;
  for (double v : values) total += v;
  return total;
}

double mean(std::span<const double> values) {
  assert(!values.empty() && "mean of nothing");
  return sum(values) / static_cast<double>(values.size());
}

double median(std::vector<double> values) {
  assert(!values.empty() && "median of nothing");
  const std::size_t half = values.size() / 2;
  std::nth_element(values.begin(), values.begin() + half, values.end());
  const double upper = values[half];
  if (values.size() % 2 == 1) return upper;
  // nth_element leaves the smaller half in front but unsorted, so its largest is the lower middle:
  // 7, 1, 5, 3 gives 3 and 5, hence 4.
  const double lower = *std::max_element(values.begin(), values.begin() + half);
  return (lower + upper) / 2.0;
}

double quantile(std::vector<double> values, double p) {
  assert(!values.empty() && "quantile of nothing");
  std::sort(values.begin(), values.end());
  const double position = p * static_cast<double>(values.size() - 1);
  const auto below = static_cast<std::size_t>(std::floor(position));
  // At p = 1, or with a single value, there is no next value to interpolate towards. For 1, 3, 5,
  // 7 and p = 0.25 the position is 0.75, giving 1 + 0.75 × 2 = 2.5.
  if (below + 1 >= values.size()) return values.back();
  const double fraction = position - static_cast<double>(below);
  return values[below] + fraction * (values[below + 1] - values[below]);
}

}  // namespace core

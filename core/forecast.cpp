/*
 * Fits a log-linear trend to one well's oil and extends it day by day past the last date. The
 * trend is first fitted without the newest rows and its errors on those rows are compared with a
 * flat seven-row mean. A second fit over all rows then gives the forecast centre, while the band
 * width still comes from the errors of the first fit, which had not seen those days.
 */
#include "core/forecast.hpp"

#include "core/errors.hpp"
#include "core/stats.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace core {
namespace {

constexpr std::size_t NAIVE_WINDOW = 7;
constexpr double SPREAD_QUANTILE = 0.9;

LogLinearTrend fit(std::span<const double> offsets, std::span<const double> oil) {
  const auto trend = fit_log_linear(offsets, oil, MIN_TRAINING_POSITIVE_DAYS);
  if (!trend) throw ValueError(TOO_FEW_TRAINING_DAYS);
  return *trend;
}

bool has_enough_history(std::span<const double> oil) {
  const auto positive = std::count_if(oil.begin(), oil.end(), [](double y) { return y > 0.0; });
  return oil.size() >= MIN_FORECAST_ROWS &&
         static_cast<std::size_t>(positive) >= MIN_FORECAST_POSITIVE_DAYS;
}

}  // namespace

// 40 rows hold out 40 / 5 = 8, and from 150 rows on the cap of 30 applies.
std::size_t holdout_rows(std::size_t rows) {
  return std::max<std::size_t>(7, std::min<std::size_t>(30, rows / 5));
}

WellForecast forecast(std::span<const double> offsets, std::span<const double> oil_volume_bbl,
                      Day last_date, std::size_t horizon_days) {
  assert(offsets.size() == oil_volume_bbl.size() && "offsets and oil must pair up");
  if (!has_enough_history(oil_volume_bbl)) return WellForecast{};
  const std::size_t n = oil_volume_bbl.size();
  const std::size_t h = holdout_rows(n);
  const std::size_t train = n - h;
  // This can throw although the history check passed: if the only 30 positive days of 150 rows are
  // the last 30, the holdout takes them all.
  const LogLinearTrend trained = fit(offsets.first(train), oil_volume_bbl.first(train));

  // The history check leaves at least 32 rows before the holdout, so this subtraction cannot wrap.
  const double naive = mean(oil_volume_bbl.subspan(train - NAIVE_WINDOW, NAIVE_WINDOW));
  std::vector<double> errors(h);
  double error_sum = 0.0;
  double naive_sum = 0.0;
  for (std::size_t j = 0; j < h; ++j) {
    const double y = oil_volume_bbl[train + j];
    errors[j] = std::abs(y - trend_value(trained, offsets[train + j]));
    error_sum += errors[j];
    naive_sum += std::abs(y - naive);
  }
  const double hd = static_cast<double>(h);
  WellForecast result{.available = true,
                      .holdout_days = static_cast<std::int64_t>(h),
                      .mae_bpd = error_sum / hd,
                      .naive_mae_bpd = naive_sum / hd};
  result.beats_naive = result.mae_bpd < result.naive_mae_bpd;

  const LogLinearTrend all = fit(offsets, oil_volume_bbl);
  result.daily_log_slope = all.slope;
  // The errors are moved away here, so the sums must be finished before.
  const double spread = quantile(std::move(errors), SPREAD_QUANTILE);
  const double last_offset = offsets[n - 1];
  result.rows.reserve(horizon_days);
  for (std::size_t k = 1; k <= horizon_days; ++k) {
    const double centre = trend_value(all, last_offset + static_cast<double>(k));
    result.rows.push_back(ForecastRow{.date = last_date + static_cast<Day>(k),
                                      .oil_bpd = centre,
                                      .low_bpd = std::max(0.0, centre - spread),
                                      .high_bpd = centre + spread});
  }
  return result;
}

}  // namespace core

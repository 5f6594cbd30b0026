// core/forecast.hpp — one well's oil forecast: a log-linear trend in calendar time,
// tested first on the well's last rows against a seven-row mean.
#pragma once
#include "core/result.hpp"
#include "core/table.hpp"

#include <cstddef>
#include <span>

namespace core {

inline constexpr const char* TOO_FEW_TRAINING_DAYS = "Too few positive training days.";
inline constexpr std::size_t MIN_FORECAST_ROWS = 40;
inline constexpr std::size_t MIN_FORECAST_POSITIVE_DAYS = 30;
inline constexpr std::size_t MIN_TRAINING_POSITIVE_DAYS = 20;

// Rows held out for validation from `rows` rows: max(7, min(30, rows / 5)).
std::size_t holdout_rows(std::size_t rows);

// Forecast of the `horizon_days` days after `last_date`, from one well's rows in date
// order: `offsets` are days from the well's first date, `oil_volume_bbl` the daily oil.
// Returns the unavailable form below 40 rows or 30 positive days. Throws ValueError
// (TOO_FEW_TRAINING_DAYS) when fewer than 20 positive days precede the holdout.
WellForecast forecast(std::span<const double> offsets, std::span<const double> oil_volume_bbl,
                      Day last_date, std::size_t horizon_days);

}  // namespace core

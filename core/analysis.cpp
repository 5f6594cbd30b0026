/*
 * Turns daily well rates and settings into volumes, anomaly flags, forecasts, well summaries and
 * field totals. Row quantities come first, because the work on each well reads its volumes from
 * them and writes its anomaly fields back into the same columns. Wells are handled in parallel on
 * separate runs of rows, and their outcomes are then collected in table order. Daily and field
 * totals come last, once the anomaly flags are in place. The table must have at least one row,
 * with each well's rows together and in date order.
 */
#include "core/analysis.hpp"

#include "core/anomaly.hpp"
#include "core/document.hpp"
#include "core/forecast.hpp"
#include "core/parallel.hpp"
#include "core/result.hpp"
#include "core/stats.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <utility>

namespace core {
namespace {

// A well with fewer baseline rows gets a warning instead of anomaly scores; its summary and
// forecast are still made.
constexpr std::size_t MIN_BASELINE_ROWS = 14;
constexpr Day RECENT_DAYS = 7;
constexpr const char* VARYING_REPORTING_WELLS =
    "Daily reporting-well count varies; field totals are not directly comparable across all "
    "dates.";

// The settings as the computation uses them, read once after validation.
struct Options {
  // True when rates are per producing day and must be scaled by uptime to give volumes.
  bool flowing_day = false;
  // Kept as a double, so a window of 14.5 days is allowed: it takes offsets 0 to 14.
  double baseline_days = 30.0;
  std::size_t forecast_days = 30;
  double oil_price = 65.0;
  double water_cost = 3.0;
  double anomaly_fraction = 0.05;
};

// Expects validated settings: converting a negative or oversized horizon to an unsigned count
// would be undefined.
Options options_from(const Settings& settings) {
  // A horizon that is not whole covers its whole days only: 2.5 gives 2 forecast days.
  const double horizon = std::floor(number_of(settings.forecast_days, "forecast_days"));
  return Options{
      .flowing_day = settings.rate_basis == "flowing_day",
      .baseline_days = number_of(settings.baseline_days, "baseline_days"),
      .forecast_days = static_cast<std::size_t>(horizon),
      .oil_price = number_of(settings.oil_price_usd_bbl, "oil_price_usd_bbl"),
      .water_cost = number_of(settings.water_cost_usd_bbl, "water_cost_usd_bbl"),
      .anomaly_fraction = number_of(settings.anomaly_fraction, "anomaly_fraction"),
  };
}

// Volumes, water cut, GOR and net value over whole columns; anomaly fields start unset.
AnalyzedRows row_quantities(const ProductionTable& table, const Options& options) {
  const std::size_t n = table.size();
  // A calendar-day rate already is the day's volume, so its factor stays 1. A flowing-day rate is
  // scaled by the hours produced: 240 bbl/day over 12 hours gives 120 bbl.
  std::vector<double> factor(n, 1.0);
  if (options.flowing_day) {
    for (std::size_t i = 0; i < n; ++i) factor[i] = table.uptime_hours.values[i] / 24.0;
  }
  const auto volume = [&](const NumericColumn& rate) {
    std::vector<double> out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = rate.values[i] * factor[i];
    return out;
  };
  // NaN marks a quantity that has no value. It spreads through arithmetic, so these columns must
  // not be summed without a check.
  constexpr double NULL_VALUE = std::numeric_limits<double>::quiet_NaN();
  AnalyzedRows rows{.oil_volume_bbl = volume(table.oil_bpd),
                    .water_volume_bbl = volume(table.water_bpd),
                    .gas_volume_mscf = volume(table.gas_mscfd),
                    .water_cut_pct = std::vector<double>(n),
                    .gor_scf_stb = std::vector<double>(n),
                    .net_oil_water_usd = std::vector<double>(n),
                    .anomaly = std::vector<std::uint8_t>(n, 0),
                    .anomaly_score = std::vector<double>(n, NULL_VALUE)};
  for (std::size_t i = 0; i < n; ++i) {
    const double oil = rows.oil_volume_bbl[i];
    const double water = rows.water_volume_bbl[i];
    const double liquid = oil + water;
    // Oil 80 and water 20 give 20 %. A day without liquid has no cut, rather than a cut of 0.
    rows.water_cut_pct[i] = liquid > 0.0 ? (100.0 * water) / liquid : NULL_VALUE;
    // The factor 1000 turns Mscf into scf: 50 Mscf with 100 bbl of oil gives 500 scf/bbl. Without
    // oil there is no ratio.
    rows.gor_scf_stb[i] = oil > 0.0 ? (1000.0 * rows.gas_volume_mscf[i]) / oil : NULL_VALUE;
    // At prices of 65 and 3, 100 bbl of oil and 20 bbl of water give 6500 - 60 = 6440. Gas is not
    // valued.
    rows.net_oil_water_usd[i] = oil * options.oil_price - water * options.water_cost;
  }
  return rows;
}

// Half-open: `end` is one past the well's last row.
struct WellRange {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t size() const { return end - begin; }
};

// The table is sorted by well, so each well is one run of rows.
std::vector<WellRange> well_ranges(const ProductionTable& table) {
  // Names A, A, B give [0, 2) and [2, 3). A name that came back after another well would open a
  // second range and be treated as a separate well.
  std::vector<WellRange> ranges;
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (i == 0 || table.well[i] != table.well[i - 1]) ranges.push_back({.begin = i, .end = i});
    ranges.back().end = i + 1;
  }
  return ranges;
}

// Median oil per 24 producing hours over the baseline rows that produced at all.
std::optional<double> baseline_potential(std::span<const double> oil,
                                         std::span<const double> uptime) {
  // A day of 50 bbl in 12 hours counts as 100, so short days do not lower the potential. Days with
  // zero uptime are left out, which also avoids dividing by zero. If none remain, the result is
  // empty rather than 0.
  std::vector<double> per_day;
  for (std::size_t i = 0; i < oil.size(); ++i) {
    if (uptime[i] > 0.0) per_day.push_back((oil[i] * 24.0) / uptime[i]);
  }
  if (per_day.empty()) return std::nullopt;
  return median(std::move(per_day));
}

// Everything one well contributes: its summary, its forecast and its warnings. Writes the
// well's anomaly fields into `rows`.
struct WellOutcome {
  WellSummary summary;
  WellForecast forecast;
  std::vector<std::string> warnings;
};

// Needs a range with at least one row. It may run at the same time as calls for other wells, so
// anything it writes to `rows` must stay inside its own range.
WellOutcome analyze_well(const ProductionTable& table, AnalyzedRows& rows, WellRange range,
                         const Options& options) {
  WellOutcome outcome;
  std::vector<std::string>& warnings = outcome.warnings;
  const std::size_t n = range.size();
  const std::span<const Day> dates = std::span(table.date).subspan(range.begin, n);
  const auto column = [&](const std::vector<double>& values) {
    return std::span<const double>(values).subspan(range.begin, n);
  };
  const auto oil = column(rows.oil_volume_bbl);
  const auto uptime = column(table.uptime_hours.values);
  const std::string& well = table.well[range.begin];
  const Day first = dates.front();
  const Day last = dates.back();

  // Calendar span minus rows: days 10 to 19 with 8 rows leave 2 missing. This counts correctly
  // only with one row per day. Both sides are signed so the subtraction cannot wrap.
  const auto missing = static_cast<std::int64_t>(last - first + 1) - static_cast<std::int64_t>(n);
  if (missing > 0) {
    warnings.push_back(well + ": " + std::to_string(missing) +
                       " missing daily records; no volumes imputed.");
  }

  std::vector<double> offsets(n);
  // Offsets count calendar days, so a gap uses up part of the baseline window instead of extending
  // it.
  for (std::size_t i = 0; i < n; ++i) offsets[i] = static_cast<double>(dates[i] - first);
  // Number of leading rows inside the window. With 30 days and five of them missing this is 25.
  // Because dates ascend, these rows are a prefix and can be taken with first(baseline) below.
  const auto baseline = static_cast<std::size_t>(
      std::find_if(offsets.begin(), offsets.end(),
                   [&](double offset) { return !(offset < options.baseline_days); }) -
      offsets.begin());

  std::int64_t anomaly_days = 0;
  if (baseline >= MIN_BASELINE_ROWS) {
    const WellDays days{.offsets = offsets,
                        .oil_volume_bbl = oil,
                        .water_volume_bbl = column(rows.water_volume_bbl),
                        .gas_volume_mscf = column(rows.gas_volume_mscf),
                        .uptime_hours = uptime};
    const AnomalyScores scores = score_anomalies(days, baseline, options.anomaly_fraction);
    // The scores go back to this well's place in the shared columns. They must not be longer than
    // the range, or the copy would run into the next well's rows.
    std::copy(scores.anomaly_score.begin(), scores.anomaly_score.end(),
              rows.anomaly_score.begin() + static_cast<std::ptrdiff_t>(range.begin));
    std::copy(scores.anomaly.begin(), scores.anomaly.end(),
              rows.anomaly.begin() + static_cast<std::ptrdiff_t>(range.begin));
    anomaly_days = std::count(scores.anomaly.begin(), scores.anomaly.end(), 1);
  } else {
    // The well's rows keep their starting values, a NaN score and a flag of 0, and its
    // anomaly_days stays 0.
    warnings.push_back(well + ": insufficient baseline for anomaly model.");
  }

  // Recent rows: dated after last − 7 days; the last row always counts.
  std::size_t recent_begin = n - 1;
  while (recent_begin > 0 && dates[recent_begin - 1] > last - RECENT_DAYS) --recent_begin;
  // With a last date of 100 this averages the rows dated 94 to 100. Missing days are not filled
  // in, so the mean may cover fewer than seven rows; shut-in days count with their actual volume.
  const double recent = mean(oil.subspan(recent_begin));
  const auto potential = baseline_potential(oil.first(baseline), uptime.first(baseline));
  std::optional<double> gap;
  // A well producing above its baseline has a gap of 0, not a negative one. Without a potential
  // the gap stays empty, which keeps "unknown" apart from "none".
  if (potential) gap = std::max(0.0, *potential - recent);

  outcome.summary = WellSummary{
      .well = well,
      .last_date = last,
      .records = static_cast<std::int64_t>(n),
      .missing_days = missing,
      .oil_bbl = sum(oil),
      .water_bbl = sum(column(rows.water_volume_bbl)),
      .gas_mscf = sum(column(rows.gas_volume_mscf)),
      .uptime_pct_observed = mean(uptime) / 24.0 * 100.0,
      .recent_oil_bpd = recent,
      .baseline_potential_bpd = potential,
      .potential_gap_bpd = gap,
      .anomaly_days = anomaly_days,
  };
  // Gets the whole history, not just the baseline, and runs whether or not the anomaly model did.
  outcome.forecast = forecast(offsets, oil, last, options.forecast_days);
  return outcome;
}

// One entry per date with rows, ascending; within a date rows add up in table order.
std::vector<DailyTotal> daily_totals(const ProductionTable& table, const AnalyzedRows& rows) {
  const std::size_t n = table.size();
  // Dereferencing the minimum requires a table that is not empty.
  const Day earliest = *std::min_element(table.date.begin(), table.date.end());
  std::vector<std::uint64_t> keys(n);
  for (std::size_t i = 0; i < n; ++i) {
    // Packs the day into the upper 32 bits and the row index into the lower 32, so one integer
    // sort orders by date and then by table row. Day 2, row 5 becomes 2 × 2^32 + 5. Row indexes
    // must fit in 32 bits, or they would spill into the day. Adding the rows in a fixed order also
    // keeps the floating-point sums repeatable.
    keys[i] = (static_cast<std::uint64_t>(table.date[i] - earliest) << 32) | i;
  }
  std::sort(keys.begin(), keys.end());
  std::vector<DailyTotal> daily;
  for (std::uint64_t key : keys) {
    const std::size_t i = key & 0xffffffffu;
    // Equal dates are adjacent after the sort, so comparing with the last entry is enough to group
    // them.
    if (daily.empty() || daily.back().date != table.date[i]) {
      daily.push_back({.date = table.date[i]});
    }
    DailyTotal& day = daily.back();
    day.oil_bbl += rows.oil_volume_bbl[i];
    day.water_bbl += rows.water_volume_bbl[i];
    day.gas_mscf += rows.gas_volume_mscf[i];
    ++day.reporting_wells;  // one row per well and day
  }
  return daily;
}

// Comparing with the first day suffices, since all counts are equal exactly when each equals the
// first. An empty list gives false without touching front().
bool reporting_wells_vary(const std::vector<DailyTotal>& daily) {
  return std::any_of(daily.begin(), daily.end(), [&](const DailyTotal& day) {
    return day.reporting_wells != daily.front().reporting_wells;
  });
}

// Sums only columns that hold a value in each row; water cut and gas-oil ratio may be NaN and are
// left out. The flags must already be filled in.
FieldTotals field_totals(const AnalyzedRows& rows, std::size_t wells) {
  return FieldTotals{
      .oil_bbl = sum(rows.oil_volume_bbl),
      .water_bbl = sum(rows.water_volume_bbl),
      .gas_mscf = sum(rows.gas_volume_mscf),
      .well_count = static_cast<std::int64_t>(wells),
      .record_count = static_cast<std::int64_t>(rows.oil_volume_bbl.size()),
      .anomaly_days = std::count(rows.anomaly.begin(), rows.anomaly.end(), 1),
      .net_oil_water_usd = sum(rows.net_oil_water_usd),
  };
}

// The one change a fresh import makes to a table load_csv returned: an integer column
// writes -0 as 0.
void drop_negative_zeros(ProductionTable& table) {
  const auto drop = [](std::vector<double>& values) {
    for (double& value : values) value += 0.0;  // -0 + 0 is +0; every other value stays
  };
  // Columns not marked as integer are left as they are, including any -0 in them.
  for (NumericColumn* column :
       {&table.oil_bpd, &table.water_bpd, &table.gas_mscfd, &table.uptime_hours})
    if (column->integer) drop(column->values);
  for (ExtraColumn& column : table.extras)
    if (column.kind == CellKind::Integer) drop(column.numbers);
}

}  // namespace

// Settings are checked before the table goes through CSV text and back, so bad ones are rejected
// without that cost.
AnalysisResult analyze(const ProductionTable& input, const Settings& settings) {
  validate(settings);
  // Work on a fresh import, so the analysed table obeys every import rule.
  return analyze_imported(load_csv(write_csv(input)), settings);
}

// For a table that load_csv has just returned; it skips the round trip that analyze makes. The
// table is taken by value, so a caller can move it in.
AnalysisResult analyze_imported(ProductionTable imported, const Settings& settings) {
  validate(settings);
  AnalysisResult result;
  result.table = std::move(imported);
  // Must come before the volumes are computed, since they would otherwise carry the sign of a -0
  // along.
  drop_negative_zeros(result.table);
  const ProductionTable& table = result.table;
  const Options options = options_from(settings);
  result.settings = settings;
  result.rows = row_quantities(table, options);

  const std::vector<WellRange> ranges = well_ranges(table);
  // Wells are independent (each writes only its own rows), so they are analysed side by
  // side, each on one thread; their outcomes are then taken in well order.
  std::vector<WellOutcome> outcomes(ranges.size());
  // The outcomes are sized beforehand, so each call assigns its own slot and nothing is
  // reallocated while threads run. The flags are bytes rather than vector<bool>, whose packed bits
  // would let neighbouring wells write to the same memory.
  for_each_piece(ranges.size(), [&](std::size_t w) {
    outcomes[w] = analyze_well(table, result.rows, ranges[w], options);
  });
  result.wells.reserve(ranges.size());
  result.forecasts.reserve(ranges.size());
  for (WellOutcome& outcome : outcomes) {
    // Summaries and forecasts are added together, so the same index means the same well in both.
    // Warnings follow well order, whichever thread finished first.
    result.wells.push_back(std::move(outcome.summary));
    result.forecasts.push_back(std::move(outcome.forecast));
    for (std::string& warning : outcome.warnings) result.warnings.push_back(std::move(warning));
  }
  result.daily = daily_totals(table, result.rows);
  if (reporting_wells_vary(result.daily)) result.warnings.push_back(VARYING_REPORTING_WELLS);
  // Runs after all wells are done, because it counts the flags they wrote.
  result.totals = field_totals(result.rows, ranges.size());
  return result;
}

}  // namespace core

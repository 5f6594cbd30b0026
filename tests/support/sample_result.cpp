/*
 * Builds a synthetic result document from closed formulas, so equal arguments give equal documents
 * and a test can recompute a number by hand. One pass over wells and days feeds the row table, the
 * per-well summaries, the per-day sums and the totals, which keeps those sections in step.
 * Forecasts carry the same oil formula on past the last day. A separate helper turns a thrown
 * missing-key error into a string that a test can compare.
 */
#include "support/sample_result.hpp"

#include "core/errors.hpp"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace testing_support {
namespace {
// Calendar arithmetic on sys_days carries over month ends: offset 0 is 2025-01-01 and offset 31 is
// 2025-02-01.
std::string day_text(int offset) {
  using namespace std::chrono;
  const year_month_day day{sys_days{2025y / January / 1} + days{offset}};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(day.year()),
                static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
  return text;
}

// Takes a zero-based index, so 0 gives "W-001". Rows, summaries and forecast keys are matched by
// this text, so they must all take it from here.
std::string well_name(int index) {
  char text[16];
  std::snprintf(text, sizeof text, "W-%03d", index + 1);
  return text;
}

// A falling line with a sine of at most 20 on top, shifted by the well index. Well 0 starts at
// 400. The gas-oil ratio divides by this value, and for well 0 the line less the full swing stays
// above zero up to day 316.
double oil_of(int well, int day) {
  return 400.0 + 35.0 * well - 1.2 * day + 20.0 * std::sin(day * 0.4 + well);
}
double water_of(int well, int day) { return 120.0 + 10.0 * well + 0.8 * day; }

// Rows start at offset `days`, the day after the last measured one: with 40 days the data end on
// 2025-02-09 and the forecast starts on 2025-02-10.
core::Json forecast_of(int well, int days) {
  // The first well takes this branch whatever `days` is; the reason is fixed text, not the outcome
  // of a count.
  if (well == 0)
    return {{"available", false},
            {"reason", "At least 40 daily rows and 30 positive oil days required."}};
  core::Json rows = core::Json::array();
  for (int d = 0; d < 3; ++d) {
    const double oil = oil_of(well, days + d);
    rows.push_back({{"date", day_text(days + d)},
                    {"oil_bpd", oil},
                    {"low_bpd", oil * 0.9},
                    {"high_bpd", oil * 1.1}});
  }
  // beats_naive follows the parity of the index and is not computed from the two errors. Index 1
  // has 12.25 against 20.04 and gives true; index 2 has 13.25 against 3.5 and gives false.
  return {
      {"available", true},
      {"method", "Log-linear trend on positive calendar oil days"},
      {"holdout_days", 14},
      {"mae_bpd", 11.25 + well},
      {"naive_mae_bpd", well % 2 == 1 ? 20.04 : 3.5},
      {"beats_naive", well % 2 == 1},
      {"daily_log_slope", -0.003},
      {"assumption",
       "No future shut-ins or operating changes. Range uses holdout absolute errors; it is not a "
       "calibrated confidence interval."},
      {"rows", rows}};
}
}  // namespace

// Expects `days` to be at least 1, since the summaries read day `days - 1`.
core::Json sample_result(int wells, int days) {
  core::Json summaries = core::Json::array();
  core::Json forecasts = core::Json::object();
  core::Json rows = core::Json::array();
  // Both vectors start at zero and gather one sum per day across the wells.
  std::vector<double> daily_oil(static_cast<std::size_t>(days));
  std::vector<double> daily_water(static_cast<std::size_t>(days));
  double oil_total = 0;
  double water_total = 0;
  for (int w = 0; w < wells; ++w) {
    double oil = 0;
    double water = 0;
    for (int d = 0; d < days; ++d) {
      oil += oil_of(w, d);
      water += water_of(w, d);
      daily_oil[d] += oil_of(w, d);
      daily_water[d] += water_of(w, d);
      // Rows are grouped by well, then by day: with 10 days, index 1 on day 3 is row 13. Volumes
      // equal rates because uptime is a full 24 hours. Well 0 on day 0 has 400 oil and 120 water,
      // so its net value is 65 * 400 - 3 * 120 = 25640.
      rows.push_back({{"date", day_text(d)},
                      {"well", well_name(w)},
                      {"oil_bpd", oil_of(w, d)},
                      {"water_bpd", water_of(w, d)},
                      {"gas_mscfd", 500.0},
                      {"uptime_hours", 24},
                      {"oil_volume_bbl", oil_of(w, d)},
                      {"water_volume_bbl", water_of(w, d)},
                      {"gas_volume_mscf", 500.0},
                      {"water_cut_pct", 100 * water_of(w, d) / (oil_of(w, d) + water_of(w, d))},
                      {"gor_scf_stb", 500000.0 / oil_of(w, d)},
                      {"net_oil_water_usd", 65 * oil_of(w, d) - 3 * water_of(w, d)},
                      {"anomaly", d == 7},
                      {"anomaly_score", d == 7 ? -0.12 : 0.05}});
    }
    oil_total += oil;
    water_total += water;
    const double recent = oil_of(w, days - 1);
    // The baseline is the recent rate plus the gap, so the two fields agree: index 3 gets a gap of
    // 30 and index 4 a gap of 0. The anomaly count matches the `d == 7` test in the rows, as day 7
    // exists from eight days on.
    summaries.push_back(
        {{"well", well_name(w)},
         {"last_date", day_text(days - 1)},
         {"records", days},
         {"missing_days", 0},
         {"oil_bbl", oil},
         {"water_bbl", water},
         {"gas_mscf", 500.0 * days},
         {"uptime_pct_observed", 97.25 - w % 5},
         {"recent_oil_bpd", recent},
         {"baseline_potential_bpd", w == 1 ? core::Json() : core::Json(recent + 10.0 * (w % 4))},
         {"potential_gap_bpd", w == 1 ? core::Json() : core::Json(10.0 * (w % 4))},
         {"anomaly_days", days > 7 ? 1 : 0}});
    forecasts[well_name(w)] = forecast_of(w, days);
  }
  core::Json daily = core::Json::array();
  // Needs its own loop, because a day's sum is complete only after the last well has been added.
  for (int d = 0; d < days; ++d) {
    daily.push_back({{"date", day_text(d)},
                     {"oil_bbl", daily_oil[d]},
                     {"water_bbl", daily_water[d]},
                     {"gas_mscf", 500.0 * wells},
                     {"reporting_wells", wells}});
  }
  // The prices under settings repeat the 65 and 3 used for the net values in the rows and totals;
  // change them together.
  return {
      {"settings",
       {{"rate_basis", "calendar_day"},
        {"baseline_days", 30},
        {"forecast_days", 3},
        {"oil_price_usd_bbl", 65.0},
        {"water_cost_usd_bbl", 3.0},
        {"anomaly_fraction", 0.05}}},
      {"wells", summaries},
      {"warnings", {"Well W-001 has fewer than 40 daily rows; its forecast is not available."}},
      {"forecasts", forecasts},
      {"totals",
       {{"oil_bbl", oil_total},
        {"water_bbl", water_total},
        {"gas_mscf", 500.0 * wells * days},
        {"well_count", wells},
        {"record_count", wells * days},
        {"anomaly_days", days > 7 ? wells : 0},
        {"net_oil_water_usd", 65 * oil_total - 3 * water_total}}},
      {"daily", daily},
      {"rows", rows},
      {"notes",
       {"Anomaly score is a model decision score, not a failure probability.",
        "Potential gap compares recent production with initial operating baseline; decline and "
        "constraints "
        "can explain it. It is not proven recoverable production.",
        "Net value includes only oil revenue and water handling; gas revenue, capex, taxes and "
        "other opex are "
        "excluded."}},
      {"provenance", "Synthetic demonstration data"},
      {"project_name", "Sample project"},
  };
}

// An exception that is not a core::MissingKey passes through to the caller.
std::string missing_key(const std::function<void()>& call) {
  try {
    call();
  } catch (const core::MissingKey& error) {
    return error.key();
  }
  return "(no MissingKey)";
}

}  // namespace testing_support

// core/decline.hpp — Arps decline fits per well: the curve, its terminal decline, the oil
// it gives until the economic limit (EUR, remaining) and its error on the last rows.
//
// The fit works on the oil rate per producing day, q = oil_volume_bbl × 24 / uptime_hours,
// over the days with uptime and oil, t in years (365.25 days) from the fit's first day:
// least squares on ln q, made robust by Tukey bisquare weights (iteratively reweighted) and
// then trimmed (plain least squares on the days within 3.5 robust sigmas), so a few outlying
// days count for nothing. Both the exponential (b = 0) and the hyperbolic curve (b in
// [0, 1.5], D > 0) are fitted; the hyperbolic one is taken only when it lowers AIC on the
// same kept days, and it is called harmonic when |b − 1| ≤ 0.05.
#pragma once
#include "core/dates.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "core/table.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace core {

inline constexpr double DAYS_PER_YEAR = 365.25;
inline constexpr double DEFAULT_ECONOMIC_LIMIT_BPD = 5.0;
inline constexpr double DEFAULT_TERMINAL_DECLINE_PCT = 6.0;  // effective % per year
inline constexpr std::size_t MIN_DECLINE_DAYS = 30;          // producing days in the window
inline constexpr double MAX_ARPS_B = 1.5;
inline constexpr double HARMONIC_B_TOLERANCE = 0.05;
inline constexpr double MAX_LIMIT_YEARS = 50.0;  // the curve is followed at most this long

// Reasons of a well without a fit, one sentence each.
inline constexpr const char* TOO_FEW_PRODUCING_DAYS =
    "Fewer than 30 producing days in the fit window.";
inline constexpr const char* NO_DECLINE = "The oil rate does not decline in the fit window.";
inline constexpr const char* WELL_NOT_FOUND = "Well not found.";

enum class DeclineModel { Exponential, Hyperbolic, Harmonic };

// "exponential", "hyperbolic" or "harmonic".
std::string_view model_name(DeclineModel model);

// What the caller chooses. `terminal_decline_pct` is an effective decline in % per year
// (0 means pure Arps, below 100); `economic_limit_bpd` is greater than 0.
struct DeclineOptions {
  double economic_limit_bpd = DEFAULT_ECONOMIC_LIMIT_BPD;
  double terminal_decline_pct = DEFAULT_TERMINAL_DECLINE_PCT;
  std::optional<Day> fit_from;  // first day of the fit window; nullopt: the well's first day
};

// q(t) = qi / (1 + b·D·t)^(1/b) in bbl/day at t years after the fit start (qi·e^(−D·t)
// for b = 0). Where its instantaneous decline D / (1 + b·D·t) falls to `terminal_per_year`
// (a nominal rate; 0 for none) it continues exponentially at that rate; a curve whose D is
// already at or below it continues at D. So the decline never falls below the smaller of
// the two.
struct ArpsCurve {
  double qi_bpd = 0.0;
  double di_per_year = 0.0;  // nominal, at t = 0
  double b = 0.0;
  double terminal_per_year = 0.0;
};

// The nominal rate per year of an effective decline in % per year: −ln(1 − pct / 100).
double nominal_decline(double effective_pct);

// The curve's rate in bbl/day at `years` (≥ 0).
double curve_rate(const ArpsCurve& curve, double years);

// The curve's oil in bbl from `from_years` to `to_years` (0 ≤ from ≤ to).
double curve_oil_bbl(const ArpsCurve& curve, double from_years, double to_years);

// The first time in years at which the rate is `rate_bpd` (> 0) or lower; nullopt when the
// curve never gets there (no decline left).
std::optional<double> years_to_rate(const ArpsCurve& curve, double rate_bpd);

// One well's days, in date order, as the analysis holds them.
struct DeclineRows {
  std::span<const Day> dates;
  std::span<const double> oil_volume_bbl;
  std::span<const double> uptime_hours;
};

// One well's answer. With `model` nullopt the well has no fit and `reason` says why; the
// members marked "fit only" then mean nothing.
struct WellDecline {
  std::string well;
  std::optional<DeclineModel> model;
  std::string reason;
  double qi_bpd = 0.0;           // fit only
  double di_per_year = 0.0;      // fit only; nominal, at the fit start
  double b = 0.0;                // fit only; 0 for the exponential
  std::optional<Day> fit_start;  // the window's first producing day; nullopt when none
  std::int64_t fit_days = 0;     // producing days in the window, outliers included
  double rmse_log = 0.0;         // fit only; weighted RMS of the ln q residuals
  // The curve fitted without the forecast's holdout rows (the well's last 30 from 150 rows
  // on), scored on them as the forecast's mae_bpd is: |oil_volume_bbl − curve rate| over
  // every holdout row, shut-ins included, since neither knows the future's uptime.
  // nullopt when the rows before the holdout have no fit.
  std::optional<double> holdout_mae_bpd;
  double economic_limit_bpd = DEFAULT_ECONOMIC_LIMIT_BPD;
  double cumulative_bbl = 0.0;  // every row's oil_volume_bbl, window or not
  double remaining_bbl = 0.0;   // fit only
  double eur_bbl = 0.0;         // fit only; cumulative + remaining
  double years_to_limit = 0.0;  // fit only; from the day after the last row, at most 50
};

// The whole answer for one well: fit, EUR, remaining, years to limit and holdout error.
WellDecline decline_well(std::string well, const DeclineRows& rows, const DeclineOptions& options);

// The columns the decline reads, one entry per row, rows sorted by well and then date.
struct DeclineColumns {
  std::span<const Day> date;
  std::span<const std::string> well;
  std::span<const double> uptime_hours;
  std::span<const double> oil_volume_bbl;
};

// Views of an analysed table's columns; `rows` holds the computed columns of `table`.
DeclineColumns decline_columns(const ProductionTable& table, const AnalyzedRows& rows);

// Every well (or only `well` when given), in row order. Throws ValueError (WELL_NOT_FOUND)
// when `well` is given and no row has it.
std::vector<WellDecline> decline_wells(const DeclineColumns& columns, const DeclineOptions& options,
                                       std::optional<std::string_view> well = std::nullopt);

// {"economic_limit_bpd": x, "wells": [...]}: members as in WellDecline, `model` null with a
// `reason` for a well without a fit, whose fit-only numbers are null.
Json decline_json(const std::vector<WellDecline>& wells, double economic_limit_bpd);

}  // namespace core

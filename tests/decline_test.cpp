/*
 * Checks decline curves, their fit to a well's daily rows, and the JSON reply made from the
 * results. The curve tests compare rate, oil and time to a rate with one another and with a
 * numeric sum. The fit tests mostly generate a well from a known curve, disturb it with noise,
 * shut-ins or outliers, and expect the curve's parameters back. The last tests run whole tables
 * with two wells through column selection, fitting and JSON. Curve time is in years from the
 * well's first day, while rates are per day.
 */
#include "core/decline.hpp"

#include "arps_wells.hpp"
#include "core/analysis.hpp"
#include "core/demo.hpp"
#include "core/errors.hpp"
#include "core/json.hpp"
#include "core/table.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

using core::ArpsCurve;
using core::Day;
using core::DeclineModel;
using core::DeclineOptions;
using core::DeclineRows;

// Counts days from 1970-01-01.
constexpr Day FIRST_DAY = 19723;  // 2024-01-01

// One well's columns, owned, with the spans decline_well reads.
struct Well {
  std::vector<Day> dates;
  std::vector<double> oil;
  std::vector<double> uptime;
  // The spans point into this Well's vectors, so it must outlive them and must not grow while they
  // are in use.
  DeclineRows rows() const {
    return {.dates = dates, .oil_volume_bbl = oil, .uptime_hours = uptime};
  }
};

// `days` full days on `curve` from FIRST_DAY, each rate times (1 + noise·ε).
Well curve_well(const ArpsCurve& curve, int days, double noise = 0.0, std::uint64_t seed = 5) {
  // A fixed seed repeats the same noise on each run. The standard fixes the engine's numbers but
  // not those of normal_distribution, so noisy tests need tolerances that hold for another
  // library's sequence too.
  std::mt19937_64 rng{seed};
  std::normal_distribution<double> normal(0.0, 1.0);
  Well well;
  for (int d = 0; d < days; ++d) {
    well.dates.push_back(FIRST_DAY + d);
    // The rate at the start of the day stands for the whole day's oil. Day d lies d /
    // DAYS_PER_YEAR years along the curve, so a well of n days ends at n / DAYS_PER_YEAR.
    well.oil.push_back(core::curve_rate(curve, d / core::DAYS_PER_YEAR) *
                       (1.0 + noise * normal(rng)));
    well.uptime.push_back(24.0);
  }
  return well;
}

// A terminal decline of 0 turns the exponential tail off, so results can be compared with the
// plain Arps formulas.
DeclineOptions pure_arps(double limit = 5.0) {
  return {.economic_limit_bpd = limit, .terminal_decline_pct = 0.0, .fit_from = std::nullopt};
}

core::WellDecline decline_of(const Well& well, const DeclineOptions& options) {
  return core::decline_well("W", well.rows(), options);
}

// Relative to `want`, which must not be zero.
double relative_error(double got, double want) { return std::abs(got / want - 1.0); }

// The curve's oil by the midpoint rule over `steps` pieces, to check the closed forms.
double numeric_oil(const ArpsCurve& curve, double from, double to, int steps = 200000) {
  const double h = (to - from) / steps;
  double total = 0.0;
  for (int i = 0; i < steps; ++i) total += core::curve_rate(curve, from + (i + 0.5) * h);
  // The rate is per day but the steps are in years, hence the last factor.
  return total * h * core::DAYS_PER_YEAR;
}

TEST(DeclineCurve, OilAndTimeToRateAgreeWithTheRateItself) {
  // An effective loss of 6 % a year is a nominal decline of -ln(0.94), about 0.0619 a year.
  const double terminal = core::nominal_decline(6.0);
  struct Case {
    const char* why;
    ArpsCurve curve;
  };
  // The general hyperbolic formulas divide by b and by 1 - b, so values next to 0 and 1 show
  // whether precision is lost there. In the last two cases the decline of 0.03 is below the
  // terminal 0.0619 from the start, so solving for the switch would give a negative time.
  const Case cases[] = {
      {"exponential", {.qi_bpd = 800, .di_per_year = 0.6, .b = 0.0, .terminal_per_year = 0}},
      {"hyperbolic", {.qi_bpd = 800, .di_per_year = 0.6, .b = 0.5, .terminal_per_year = 0}},
      {"harmonic", {.qi_bpd = 800, .di_per_year = 0.6, .b = 1.0, .terminal_per_year = 0}},
      {"b above one", {.qi_bpd = 800, .di_per_year = 0.6, .b = 1.5, .terminal_per_year = 0}},
      {"b next to one",
       {.qi_bpd = 800, .di_per_year = 0.6, .b = 1.0 + 1e-9, .terminal_per_year = 0}},
      {"tiny b", {.qi_bpd = 800, .di_per_year = 0.6, .b = 1e-7, .terminal_per_year = 0}},
      {"turns terminal",
       {.qi_bpd = 800, .di_per_year = 0.9, .b = 0.9, .terminal_per_year = terminal}},
      {"already slower than terminal",
       {.qi_bpd = 800, .di_per_year = 0.03, .b = 0.8, .terminal_per_year = terminal}},
      {"exponential slower than terminal",
       {.qi_bpd = 800, .di_per_year = 0.03, .b = 0.0, .terminal_per_year = terminal}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_DOUBLE_EQ(core::curve_rate(c.curve, 0.0), c.curve.qi_bpd);
    // The "turns terminal" curve switches after about 16.7 years, so the first span lies wholly
    // before the switch and the second runs across it.
    for (const auto& [from, to] : {std::pair{0.0, 2.0}, std::pair{1.5, 40.0}}) {
      EXPECT_NEAR(core::curve_oil_bbl(c.curve, from, to) / numeric_oil(c.curve, from, to), 1.0,
                  1e-7);
    }
    // Round trip: the rate at the time found must be the rate asked for, whichever part of the
    // curve it falls on.
    for (double rate : {400.0, 50.0, 5.0}) {
      const std::optional<double> years = core::years_to_rate(c.curve, rate);
      ASSERT_TRUE(years.has_value());
      EXPECT_NEAR(core::curve_rate(c.curve, *years), rate, rate * 1e-9);
    }
    EXPECT_EQ(core::years_to_rate(c.curve, 900.0), 0.0);  // above qi: there already
  }
}

TEST(DeclineCurve, TerminalDeclineHoldsTheTailToItsRate) {
  const double terminal = core::nominal_decline(6.0);
  EXPECT_NEAR(terminal, -std::log(0.94), 1e-15);
  const ArpsCurve curve{
      .qi_bpd = 1000, .di_per_year = 0.8, .b = 1.0, .terminal_per_year = terminal};
  // A hyperbola's decline at time t is di / (1 + b·di·t). With b = 1 it falls from 0.8 to 0.0619
  // after about 14.9 years, and the exponential tail takes over there.
  const double switch_years = (0.8 / terminal - 1.0) / 0.8;
  // Past the switch, one year loses exactly 6 % of the rate.
  EXPECT_NEAR(
      core::curve_rate(curve, switch_years + 3.0) / core::curve_rate(curve, switch_years + 2.0),
      0.94, 1e-12);
  // Before it the curve is the plain hyperbola.
  EXPECT_NEAR(core::curve_rate(curve, 1.0), 1000.0 / 1.8, 1e-9);
  // Without the terminal decline the hyperbola keeps flattening, so it must yield more oil over
  // fifty years.
  ArpsCurve pure = curve;
  pure.terminal_per_year = 0.0;
  EXPECT_LT(core::curve_oil_bbl(curve, 0, 50), core::curve_oil_bbl(pure, 0, 50));
}

// With dmin = 0, on wells made from known curves (3 % noise, two years, shut-ins and part
// days), the fit has to find D, b and the EUR again as often as a careful plain nonlinear
// least-squares fit does on such a set.
TEST(DeclineFit, RecoversKnownArpsCurvesOfGeneratedWells) {
  const std::vector<bench::ArpsWell> wells = bench::arps_wells(bench::ArpsShape{});
  ASSERT_EQ(wells.size(), 30u);
  int d_close = 0, b_close = 0, eur_close = 0;
  for (const bench::ArpsWell& generated : wells) {
    SCOPED_TRACE(generated.name);
    Well well;
    for (std::size_t i = 0; i < generated.day.size(); ++i)
      well.dates.push_back(FIRST_DAY + generated.day[i]);
    well.oil = generated.oil_bpd;
    well.uptime = generated.uptime_hours;
    const core::WellDecline fit = decline_of(well, pure_arps());
    ASSERT_TRUE(fit.model.has_value()) << fit.reason;

    const ArpsCurve truth{.qi_bpd = generated.truth.qi_bpd,
                          .di_per_year = generated.truth.di_per_year,
                          .b = generated.truth.b,
                          .terminal_per_year = 0.0};
    // Years from the first row to the day after the last, where the future part of the curve
    // begins. This holds because the well has one row per day.
    const double after = static_cast<double>(well.dates.size()) / core::DAYS_PER_YEAR;
    // The true curve gets the same cap as the fit: at most MAX_LIMIT_YEARS past the data, even if
    // 5 bbl/day comes later.
    const double end =
        std::min(core::years_to_rate(truth, 5.0).value(), after + core::MAX_LIMIT_YEARS);
    // Both totals contain the same produced oil, so their difference comes from the predicted part
    // alone.
    const double true_eur = fit.cumulative_bbl + core::curve_oil_bbl(truth, after, end);

    // Each comparison adds 0 or 1. b is judged by its absolute difference, as a relative error is
    // useless for values near 0.
    d_close += relative_error(fit.di_per_year, truth.di_per_year) <= 0.20;
    b_close += std::abs(fit.b - truth.b) <= 0.25;
    eur_close += relative_error(fit.eur_bbl, true_eur) <= 0.10;
  }
  // Shares of the 30 wells, rounded up: 95 % is 28.5, so 29 wells must pass.
  EXPECT_GE(d_close, 29);    // 95 %
  EXPECT_GE(b_close, 27);    // 90 %
  EXPECT_GE(eur_close, 28);  // 93 %
}

TEST(DeclineFit, FindsTheDemonstrationDecline) {
  // Takes the whole path from CSV text through the analysis, so the rows reach the fit as they do
  // in the program.
  const core::AnalysisResult result =
      core::analyze(core::load_csv(core::demo_csv()), core::Settings{});
  const std::vector<core::WellDecline> wells =
      core::decline_wells(core::decline_columns(result.table, result.rows), DeclineOptions{});
  ASSERT_EQ(wells.size(), 4u);
  const core::WellDecline& kl101 = wells[0];
  EXPECT_EQ(kl101.well, "KL-101");
  EXPECT_EQ(kl101.model, DeclineModel::Exponential);
  EXPECT_NEAR(kl101.di_per_year, 0.002 * core::DAYS_PER_YEAR, 0.05);
  EXPECT_EQ(kl101.b, 0.0);
  EXPECT_NEAR(kl101.qi_bpd, 900.0, 20.0);
  EXPECT_EQ(kl101.fit_days, 150);
  // KL-102's six shut-in days take no part.
  EXPECT_EQ(wells[1].fit_days, 144);
}

TEST(DeclineFit, ChoosesTheModelByItsPenalisedFit) {
  struct Case {
    const char* why;
    ArpsCurve curve;
    DeclineModel want;
  };
  // The hyperbola contains both other models as special cases and can fit at least as closely. The
  // first and last case therefore expect the simpler model to win although the hyperbola loses
  // nothing in fit.
  const Case cases[] = {
      {"straight in ln q",
       {.qi_bpd = 900, .di_per_year = 0.7, .b = 0.0},
       DeclineModel::Exponential},
      {"clearly curved", {.qi_bpd = 900, .di_per_year = 1.0, .b = 0.5}, DeclineModel::Hyperbolic},
      {"b of one", {.qi_bpd = 900, .di_per_year = 1.0, .b = 1.0}, DeclineModel::Harmonic},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const core::WellDecline fit = decline_of(curve_well(c.curve, 730, 0.02), pure_arps());
    EXPECT_EQ(fit.model, c.want);
    EXPECT_LT(relative_error(fit.di_per_year, c.curve.di_per_year), 0.1);
    EXPECT_NEAR(fit.b, c.curve.b, 0.1);
    // For small noise ln(1 + 0.02·ε) is nearly 0.02·ε, so the error in ln q should be close to the
    // noise itself.
    EXPECT_NEAR(fit.rmse_log, 0.02, 0.004);
  }
}

// Gross outliers on 5 % of the days (a tenth, or three times the rate) and a run of
// shut-ins and part days must not move an otherwise exact curve.
TEST(DeclineFit, OutliersAndShutInsDoNotMoveTheCurve) {
  const ArpsCurve truth{.qi_bpd = 1200, .di_per_year = 0.9, .b = 0.6};
  Well well = curve_well(truth, 500);
  // Days 10, 50, 90 and so on get a tenth of the rate, days 30, 70, 110 three times the rate: 25
  // of 500 days. None of them falls on the shut-in or part days set below.
  for (std::size_t i = 10; i < well.oil.size(); i += 20) well.oil[i] *= (i % 40 == 10) ? 0.1 : 3.0;
  for (std::size_t i = 200; i < 210; ++i) {
    well.oil[i] = 0.0;
    well.uptime[i] = 0.0;
  }
  for (std::size_t i = 300; i < 305; ++i) {
    well.uptime[i] = 6.0;
    well.oil[i] *= 0.25;  // a quarter day's oil at the full rate
  }
  const core::WellDecline fit = decline_of(well, pure_arps());
  EXPECT_EQ(fit.model, DeclineModel::Hyperbolic);
  // Without noise the curve can be found almost exactly. The tolerance is so tight that an outlier
  // left with any noticeable weight would fail the test.
  EXPECT_NEAR(fit.qi_bpd, truth.qi_bpd, 1e-3);
  EXPECT_NEAR(fit.di_per_year, truth.di_per_year, 1e-5);
  EXPECT_NEAR(fit.b, truth.b, 1e-5);
  // Only the ten shut-in days are missing from the count; outliers and part days still belong to
  // it.
  EXPECT_EQ(fit.fit_days, 490);
  // One day at a tenth of the rate is off by 2.3 in ln q, so this bound holds only if the outliers
  // are left out of the error as well.
  EXPECT_LT(fit.rmse_log, 1e-6);
}

TEST(DeclineFit, EurIsProducedOilPlusTheCurveToTheLimit) {
  const ArpsCurve truth{.qi_bpd = 600, .di_per_year = 0.5, .b = 0.0};
  const Well well = curve_well(truth, 400);
  const double produced = std::accumulate(well.oil.begin(), well.oil.end(), 0.0);
  const core::WellDecline fit = decline_of(well, pure_arps(20.0));
  ASSERT_EQ(fit.model, DeclineModel::Exponential);
  EXPECT_DOUBLE_EQ(fit.cumulative_bbl, produced);
  EXPECT_DOUBLE_EQ(fit.eur_bbl, fit.cumulative_bbl + fit.remaining_bbl);
  // From the day after the last row until the rate is 20 bbl/day.
  const double after = 400.0 / core::DAYS_PER_YEAR;
  // The exponential falls from 600 to 20 in ln(30) / 0.5, about 6.8 years from the first day. The
  // first 400 days are already produced, so they are taken off.
  const double until = std::log(600.0 / 20.0) / 0.5;
  EXPECT_NEAR(fit.years_to_limit, until - after, 1e-6);
  // The integral of the exponential is qi / D times the drop in relative rate, from
  // exp(-0.5·after) down to 20 / 600 = 1 / 30.
  EXPECT_NEAR(fit.remaining_bbl,
              600.0 / 0.5 * (std::exp(-0.5 * after) - 1.0 / 30.0) * core::DAYS_PER_YEAR, 1e-3);
  EXPECT_NEAR(fit.holdout_mae_bpd.value(), 0.0, 1e-6);

  // A limit above today's rate leaves nothing to come.
  const core::WellDecline past = decline_of(well, pure_arps(500.0));
  EXPECT_EQ(past.remaining_bbl, 0.0);
  EXPECT_EQ(past.years_to_limit, 0.0);
  EXPECT_EQ(past.eur_bbl, past.cumulative_bbl);
}

// The last 30 rows are held out as the forecast holds them out, and a shut-in day there
// misses by the whole rate, as it does for the forecast.
TEST(DeclineFit, HoldoutIsScoredLikeTheForecasts) {
  const ArpsCurve truth{.qi_bpd = 800, .di_per_year = 0.7, .b = 0.4};
  Well well = curve_well(truth, 300);
  double missed = 0.0;
  // Rows 270 to 299 are held out, so these three days lie inside. Their rates are summed before
  // they are set to zero.
  for (std::size_t i = 280; i < 283; ++i) {
    missed += well.oil[i];
    well.oil[i] = 0.0;
    well.uptime[i] = 0.0;
  }
  const core::WellDecline fit = decline_of(well, pure_arps());
  // The exact curve misses nothing on the other 27 days, so the mean over all 30 is the lost oil
  // divided by 30.
  EXPECT_NEAR(fit.holdout_mae_bpd.value(), missed / 30.0, 1e-6);

  // Without enough producing days before the holdout there is no holdout error.
  const core::WellDecline short_fit = decline_of(curve_well(truth, 35), pure_arps());  // 7 held out
  EXPECT_TRUE(short_fit.model.has_value());
  EXPECT_FALSE(short_fit.holdout_mae_bpd.has_value());
}

TEST(DeclineFit, FollowsTheCurveAtMostFiftyYearsAndTerminalDeclineShortensIt) {
  const ArpsCurve truth{.qi_bpd = 2000, .di_per_year = 0.3, .b = 1.0};
  const Well well = curve_well(truth, 730);
  const core::WellDecline pure = decline_of(well, pure_arps(50.0));
  EXPECT_EQ(pure.model, DeclineModel::Harmonic);
  EXPECT_NEAR(pure.years_to_limit, core::MAX_LIMIT_YEARS, 1e-9);  // 2000 → 50 takes 130 years

  const core::WellDecline terminal =
      decline_of(well, {.economic_limit_bpd = 50.0, .terminal_decline_pct = 6.0, .fit_from = {}});
  // The terminal decline shapes only the extrapolation after the fit, so b must be identical, not
  // merely close.
  EXPECT_EQ(terminal.b, pure.b);  // the fit itself is the same
  const double d_min = -std::log(0.94);
  const double turn = (0.3 / d_min - 1.0) / 0.3;  // years until the decline is 6 % a year
  // The turn comes after about 12.8 years at a rate near 412; from there the exponential needs
  // about 34 more years to reach 50. Less the two years of data that leaves about 45, so the
  // fifty-year cap does not interfere.
  const double until = turn + std::log(2000.0 / (1.0 + 0.3 * turn) / 50.0) / d_min;
  EXPECT_NEAR(terminal.years_to_limit, until - 730 / core::DAYS_PER_YEAR, 1e-6);
  EXPECT_LT(terminal.remaining_bbl, pure.remaining_bbl);
}

TEST(DeclineFit, StartsWhereTheCallerSays) {
  // Flat for a year, then declining: only a start in the decline finds it.
  Well well = curve_well({.qi_bpd = 500, .di_per_year = 0.0001, .b = 0.0}, 365, 0.01);
  // Another seed, so the second year does not repeat the noise of the first.
  const Well later = curve_well({.qi_bpd = 500, .di_per_year = 0.8, .b = 0.0}, 365, 0.01, 9);
  for (std::size_t i = 0; i < later.dates.size(); ++i) {
    // Shifted by 365 days, the second year follows the first without a gap or a repeated date.
    well.dates.push_back(later.dates[i] + 365);
    well.oil.push_back(later.oil[i]);
    well.uptime.push_back(24.0);
  }
  well.uptime[365] = 0.0;  // the first day of the window is shut in
  well.oil[365] = 0.0;
  DeclineOptions options = pure_arps();
  options.fit_from = FIRST_DAY + 365;
  const core::WellDecline fit = decline_of(well, options);
  ASSERT_TRUE(fit.model.has_value()) << fit.reason;
  // The start reported is the first producing day in the window, not the date asked for, which
  // leaves 364 of the 365 days.
  EXPECT_EQ(fit.fit_start, FIRST_DAY + 366);
  EXPECT_EQ(fit.fit_days, 364);
  EXPECT_NEAR(fit.di_per_year, 0.8, 0.05);
  // Produced oil covers the flat first year as well, although the fit ignores it.
  EXPECT_DOUBLE_EQ(fit.cumulative_bbl, std::accumulate(well.oil.begin(), well.oil.end(), 0.0));
}

TEST(DeclineFit, GivesAReasonWhereThereIsNoFit) {
  const Well short_well = curve_well({.qi_bpd = 500, .di_per_year = 0.5, .b = 0.0}, 29);
  // A negative decline makes the rate grow, which leaves enough days but nothing to extrapolate to
  // a limit.
  const Well rising = curve_well({.qi_bpd = 500, .di_per_year = -0.3, .b = 0.0}, 200, 0.02);
  Well mostly_shut = curve_well({.qi_bpd = 500, .di_per_year = 0.5, .b = 0.0}, 100);
  // Blanks the first 75 of 100 days in two ways, shut in or running without oil, so that 25 usable
  // days remain.
  for (std::size_t i = 0; i < 75; ++i) {
    mostly_shut.oil[i] = 0.0;
    mostly_shut.uptime[i] =
        i % 2 == 0 ? 0.0 : 24.0;  // a producing day without oil counts for nothing
  }
  DeclineOptions after_the_end = pure_arps();
  after_the_end.fit_from = FIRST_DAY + 400;
  struct Case {
    const char* why;
    // A reference, so the wells above must stay alive and unchanged while the cases run.
    const Well& well;
    DeclineOptions options;
    const char* reason;
    std::int64_t days;
  };
  const Case cases[] = {
      {"29 days", short_well, pure_arps(), core::TOO_FEW_PRODUCING_DAYS, 29},
      {"25 producing days of 100", mostly_shut, pure_arps(), core::TOO_FEW_PRODUCING_DAYS, 25},
      {"start after the last day", rising, after_the_end, core::TOO_FEW_PRODUCING_DAYS, 0},
      {"rising rate", rising, pure_arps(), core::NO_DECLINE, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const core::WellDecline fit = decline_of(c.well, c.options);
    EXPECT_FALSE(fit.model.has_value());
    EXPECT_EQ(fit.reason, c.reason);
    EXPECT_EQ(fit.fit_days, c.days);
    // A start is reported as soon as one day counts, even where no model follows; with no usable
    // day it stays empty.
    EXPECT_EQ(fit.fit_start.has_value(), c.days > 0);
    EXPECT_FALSE(fit.holdout_mae_bpd.has_value());
  }
}

// Rows are grouped by well with rising dates. A-1 has enough days for a fit and B-2, with 20, too
// few, so one table gives both kinds of result.
core::ProductionTable two_well_table() {
  core::ProductionTable table;
  const auto add = [&](const std::string& name, const Well& well) {
    for (std::size_t i = 0; i < well.dates.size(); ++i) {
      table.date.push_back(well.dates[i]);
      table.well.push_back(name);
      table.oil_bpd.values.push_back(well.oil[i]);
      table.uptime_hours.values.push_back(well.uptime[i]);
    }
  };
  add("A-1", curve_well({.qi_bpd = 700, .di_per_year = 0.6, .b = 0.0}, 200));
  add("B-2", curve_well({.qi_bpd = 700, .di_per_year = 0.6, .b = 0.0}, 20));
  return table;
}

// Calendar-day volumes: the oil column itself.
core::AnalyzedRows volumes_of(const core::ProductionTable& table) {
  core::AnalyzedRows rows;
  rows.oil_volume_bbl = table.oil_bpd.values;
  return rows;
}

TEST(DeclineJson, WritesEveryWellInTheReplyShape) {
  const core::ProductionTable table = two_well_table();
  const core::AnalyzedRows rows = volumes_of(table);
  const std::vector<core::WellDecline> wells =
      core::decline_wells(core::decline_columns(table, rows), pure_arps(8.0));
  const core::Json reply = core::decline_json(wells, 8.0);
  const std::string text = core::write_json(reply);
  // Pins the writer's spacing and member order, and that the limit stays 8.0 instead of turning
  // into 8.
  EXPECT_TRUE(text.starts_with(
      "{\"economic_limit_bpd\": 8.0, \"wells\": [{\"well\": \"A-1\", \"model\": \"exponential\", "
      "\"qi_bpd\": "))
      << text;
  std::vector<std::string> keys;
  for (const auto& [key, value] : reply["wells"][0].items()) keys.push_back(key);
  const std::vector<std::string> want = {
      "well",           "model",         "qi_bpd",   "di_per_year",     "b",
      "fit_start",      "fit_days",      "rmse_log", "holdout_mae_bpd", "economic_limit_bpd",
      "cumulative_bbl", "remaining_bbl", "eur_bbl",  "years_to_limit"};
  // Exact order, and no "reason" member: that one appears only beside a null model.
  EXPECT_EQ(keys, want);
  EXPECT_EQ(reply["wells"][0]["fit_start"], "2024-01-01");
  EXPECT_EQ(reply["wells"][0]["b"], 0.0);
  EXPECT_TRUE(reply["wells"][0]["b"].is_number_float());

  const core::Json& unfit = reply["wells"][1];
  // Compared as whole text, so it fixes which members are null and which keep a value without a
  // model: fit start, fit days, limit and produced oil. The last is written by the same writer, so
  // its digits match.
  EXPECT_EQ(
      core::write_json(unfit),
      "{\"well\": \"B-2\", \"model\": null, \"reason\": \"Fewer than 30 producing days in the fit "
      "window.\", \"qi_bpd\": null, \"di_per_year\": null, \"b\": null, \"fit_start\": "
      "\"2024-01-01\", \"fit_days\": 20, \"rmse_log\": null, \"holdout_mae_bpd\": null, "
      "\"economic_limit_bpd\": 8.0, \"cumulative_bbl\": " +
          core::write_json(core::Json(wells[1].cumulative_bbl)) +
          ", \"remaining_bbl\": null, \"eur_bbl\": null, \"years_to_limit\": null}");
}

TEST(DeclineWells, AnswersOneWellOrRefusesAnUnknownOne) {
  const core::ProductionTable table = two_well_table();
  const core::AnalyzedRows rows = volumes_of(table);
  const std::vector<core::WellDecline> one =
      core::decline_wells(core::decline_columns(table, rows), pure_arps(), "B-2");
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].well, "B-2");
  // Caught by hand to check both the exception's type and its text. ADD_FAILURE marks the test
  // failed if the call returns.
  try {
    core::decline_wells(core::decline_columns(table, rows), pure_arps(), "C-3");
    ADD_FAILURE() << "no refusal";
  } catch (const core::ValueError& error) {
    EXPECT_STREQ(error.what(), core::WELL_NOT_FOUND);
  }
}

}  // namespace

// bench/decline_bench.cpp — how well and how fast the decline fits work.
//   DeclineQuality: 1,000 wells of known Arps curves (bench/gen/arps_wells: qi 400–2,000
//     bbl/day, D 0.15–1.2 per year, b in {0, 0.3, 0.5, 0.8, 1}, 3 % noise, two years, a few
//     shut-ins), fitted with dmin = 0. Counters: the share of wells whose D is within 20 %,
//     b within 0.25 and EUR within 10 % of the truth, and the share whose holdout error is
//     below the log-linear forecast's on the same rows.
//   DeclineArpsWells / DeclineField: every well of 200 × 1,000 days, the rows already
//     analysed: Arps wells, and the benchmark field (noise, shut-ins, part days, missing days,
//     sudden losses) with the same share counter against the log-linear forecast.
#include "gen/arps_wells.hpp"
#include "gen/production_csv.hpp"

#include "core/analysis.hpp"
#include "core/decline.hpp"
#include "core/forecast.hpp"
#include "core/result.hpp"
#include "core/settings.hpp"
#include "core/table.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

const core::DeclineOptions PURE_ARPS{
    .economic_limit_bpd = 5.0, .terminal_decline_pct = 0.0, .fit_from = std::nullopt};

struct Columns {
  std::vector<core::Day> dates;
  std::vector<double> offsets;
  core::DeclineRows rows(const bench::ArpsWell& well) const {
    return {.dates = dates, .oil_volume_bbl = well.oil_bpd, .uptime_hours = well.uptime_hours};
  }
};

Columns columns_of(const bench::ArpsWell& well) {
  Columns c;
  for (int day : well.day) {
    c.dates.push_back(day);
    c.offsets.push_back(day);
  }
  return c;
}

// The curve's EUR as the fit computes its own, from the same produced oil.
double true_eur(const bench::ArpsWell& well, double produced) {
  const core::ArpsCurve truth{.qi_bpd = well.truth.qi_bpd,
                              .di_per_year = well.truth.di_per_year,
                              .b = well.truth.b,
                              .terminal_per_year = 0.0};
  const double after = static_cast<double>(well.day.back() + 1) / core::DAYS_PER_YEAR;
  const double cap = after + core::MAX_LIMIT_YEARS;
  const double end = std::min(core::years_to_rate(truth, 5.0).value_or(cap), cap);
  return produced + (end > after ? core::curve_oil_bbl(truth, after, end) : 0.0);
}

void DeclineQuality(benchmark::State& state) {
  const std::vector<bench::ArpsWell> wells = bench::arps_wells({.wells = 1000});
  double d_close = 0, b_close = 0, eur_close = 0, beats = 0, compared = 0;
  for (auto _ : state) {
    d_close = b_close = eur_close = beats = compared = 0;
    for (const bench::ArpsWell& well : wells) {
      const Columns c = columns_of(well);
      const core::WellDecline fit = core::decline_well(well.name, c.rows(well), PURE_ARPS);
      if (!fit.model) continue;
      d_close += std::abs(fit.di_per_year / well.truth.di_per_year - 1.0) <= 0.20;
      b_close += std::abs(fit.b - well.truth.b) <= 0.25;
      eur_close += std::abs(fit.eur_bbl / true_eur(well, fit.cumulative_bbl) - 1.0) <= 0.10;
      const core::WellForecast trend = core::forecast(c.offsets, well.oil_bpd, c.dates.back(), 1);
      if (!trend.available || !fit.holdout_mae_bpd) continue;
      ++compared;
      beats += *fit.holdout_mae_bpd < trend.mae_bpd;
    }
  }
  const double n = static_cast<double>(wells.size());
  state.counters["d_within_20pct"] = d_close / n;
  state.counters["b_within_0.25"] = b_close / n;
  state.counters["eur_within_10pct"] = eur_close / n;
  state.counters["holdout_beats_loglinear"] = beats / compared;
}
BENCHMARK(DeclineQuality)->Unit(benchmark::kMillisecond)->Iterations(1);

void time_wells(benchmark::State& state, const core::AnalysisResult& result) {
  const core::DeclineColumns columns = core::decline_columns(result.table, result.rows);
  std::vector<core::WellDecline> wells;
  for (auto _ : state) {
    wells = core::decline_wells(columns, core::DeclineOptions{});
    benchmark::DoNotOptimize(wells.data());
  }
  double beats = 0, compared = 0;
  for (std::size_t i = 0; i < wells.size(); ++i) {
    if (!wells[i].holdout_mae_bpd || !result.forecasts[i].available) continue;
    ++compared;
    beats += *wells[i].holdout_mae_bpd < result.forecasts[i].mae_bpd;
  }
  state.counters["wells"] = static_cast<double>(wells.size());
  state.counters["holdout_beats_loglinear"] = beats / compared;
}

void DeclineArpsWells(benchmark::State& state) {
  const core::AnalysisResult result = core::analyze(
      core::load_csv(bench::arps_csv(bench::arps_wells({.wells = 200, .days = 1000}))),
      core::Settings{});
  time_wells(state, result);
}
BENCHMARK(DeclineArpsWells)->Unit(benchmark::kMillisecond);

void DeclineField(benchmark::State& state) {
  const core::AnalysisResult result = core::analyze(
      core::load_csv(bench::production_csv({.wells = 200, .days = 1000})), core::Settings{});
  time_wells(state, result);
}
BENCHMARK(DeclineField)->Unit(benchmark::kMillisecond);

}  // namespace

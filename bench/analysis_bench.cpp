// The well analysis at 10,000, 50,000 and 200,000 rows (the import limit), from CSV text
// through both imports to the finished document, and the isolation forest on its own.
#include "core/analysis.hpp"
#include "core/dates.hpp"
#include "core/iforest.hpp"
#include "core/json.hpp"
#include "core/table.hpp"

#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int DAYS_PER_WELL = 1000;
constexpr core::Day FIRST_DAY = 19358;  // 2023-01-01

void append_rate(std::string& out, double value) {
  char digits[32];
  const auto end =
      std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 2);
  out.append(digits, end.ptr);
}

// Declining wells with noise: every well keeps a clean 30-day baseline, then has the odd
// shut-in (all rates zero), short outages at part uptime and a few days not reported.
// The extra column holds the choke size, empty on some days.
std::string field_csv(int wells) {
  std::mt19937_64 rng{7};
  std::normal_distribution<double> noise(0.0, 0.04);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::string text = "date,well,choke_64ths,oil_bpd,water_bpd,gas_mscfd,uptime_hours\n";
  text.reserve(static_cast<std::size_t>(wells) * DAYS_PER_WELL * 60);
  for (int w = 0; w < wells; ++w) {
    char name[16];
    std::snprintf(name, sizeof name, "DG-%03d", w);
    const double initial = 300.0 + 900.0 * unit(rng);
    const double decline = 0.0005 + 0.002 * unit(rng);
    core::Day day = FIRST_DAY;
    for (int i = 0; i < DAYS_PER_WELL; ++i, ++day) {
      if (i > 30 && unit(rng) < 0.01) ++day;  // a day without a report
      const double draw = unit(rng);
      const bool shut_in = i > 30 && draw < 0.015;
      const double uptime = shut_in ? 0.0 : draw < 0.05 ? 6.0 + 12.0 * unit(rng) : 24.0;
      const double oil = initial * std::exp(-decline * i) * (1.0 + noise(rng)) * uptime / 24.0;
      const double water = (80.0 + 0.3 * i) * (1.0 + noise(rng)) * uptime / 24.0;
      core::append_day(text, day);
      text += ',';
      text += name;
      text += ',';
      if (i % 17 != 0) text += std::to_string(32 + w % 16);
      text += ',';
      append_rate(text, oil);
      text += ',';
      append_rate(text, water);
      text += ',';
      append_rate(text, oil * 1.1);
      text += ',';
      append_rate(text, uptime);
      text += '\n';
    }
  }
  return text;
}

// The route's import, then the analysis (validation, re-import, document).
void BM_Analyze(benchmark::State& state) {
  const std::string csv = field_csv(static_cast<int>(state.range(0)) / DAYS_PER_WELL);
  for (auto _ : state) {
    benchmark::DoNotOptimize(core::analyze(core::load_csv(csv), core::Settings{}));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Analyze)->Arg(10'000)->Arg(50'000)->Arg(200'000)->Unit(benchmark::kMillisecond);

// The same with the document written as JSON text, as the reply needs it.
void BM_AnalyzeAndWrite(benchmark::State& state) {
  const std::string csv = field_csv(static_cast<int>(state.range(0)) / DAYS_PER_WELL);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        core::write_json(core::result_json(core::analyze(core::load_csv(csv), core::Settings{}))));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AnalyzeAndWrite)->Arg(200'000)->Unit(benchmark::kMillisecond);

// One model per well as the analysis builds it: 30 baseline rows, 1,000 rows scored,
// 200 wells.
void BM_Forest(benchmark::State& state) {
  constexpr std::size_t WIDTH = 4;
  std::mt19937_64 rng{11};
  std::normal_distribution<double> normal(0.0, 1.0);
  std::vector<double> rows(DAYS_PER_WELL * WIDTH);
  for (double& value : rows) value = normal(rng);
  const std::span<const double> all(rows);
  for (auto _ : state) {
    for (int well = 0; well < 200; ++well) {
      const auto forest = core::train_isolation_forest(all.first(30 * WIDTH), WIDTH, {});
      benchmark::DoNotOptimize(core::decision_scores(forest, all));
    }
  }
  state.SetItemsProcessed(state.iterations() * 200 * DAYS_PER_WELL);
}
BENCHMARK(BM_Forest)->Unit(benchmark::kMillisecond);

}  // namespace

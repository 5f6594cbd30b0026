// The Excel export of a full-size result: 200 wells × 1,000 days = 200,000 analysed rows,
// each with the six input columns, one extra column and the eight computed ones. Besides
// the time, it reports the resident size of the document and the most the export adds to it.
#include "core/json.hpp"
#include "reports/xlsx.hpp"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>

namespace {
constexpr int WELLS = 200;
constexpr int DAYS = 1000;

std::string day_text(int offset) {
  // 2023-01-01 plus `offset` days, without the calendar: months of 28 days keep it valid.
  char text[11];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", 2023 + offset / 336, 1 + offset / 28 % 12,
                1 + offset % 28);
  return text;
}

std::string well_name(int index) {
  char text[16];
  std::snprintf(text, sizeof text, "DG-%03d", index);
  return text;
}

core::Json analysed_row(std::mt19937_64& rng, int well, int day) {
  std::normal_distribution<double> noise(0.0, 0.04);
  const double oil = (300.0 + 4.0 * well) * std::exp(-0.001 * day) * (1.0 + noise(rng));
  const double water = (80.0 + 0.3 * day) * (1.0 + noise(rng));
  const bool anomaly = day % 97 == 0;
  return {{"date", day_text(day)},
          {"well", well_name(well)},
          {"choke_64ths", day % 17 == 0 ? core::Json() : core::Json(32 + well % 16)},
          {"oil_bpd", oil},
          {"water_bpd", water},
          {"gas_mscfd", oil * 1.1},
          {"uptime_hours", 24},
          {"oil_volume_bbl", oil},
          {"water_volume_bbl", water},
          {"gas_volume_mscf", oil * 1.1},
          {"water_cut_pct", 100 * water / (oil + water)},
          {"gor_scf_stb", 1100.0},
          {"net_oil_water_usd", 65 * oil - 1.5 * water},
          {"anomaly", anomaly},
          {"anomaly_score", day < 30 ? core::Json() : core::Json(anomaly ? -0.08 : 0.06)}};
}

core::Json forecast_of() {
  core::Json rows = core::Json::array();
  for (int d = 0; d < 30; ++d) {
    rows.push_back({{"date", day_text(DAYS + d)},
                    {"oil_bpd", 250.0},
                    {"low_bpd", 230.0},
                    {"high_bpd", 270.0}});
  }
  return {{"available", true}, {"mae_bpd", 12.5}, {"naive_mae_bpd", 14.0}, {"rows", rows}};
}

core::Json full_size_result() {
  std::mt19937_64 rng{11};
  core::Json wells = core::Json::array();
  core::Json forecasts = core::Json::object();
  core::Json rows = core::Json::array();
  for (int w = 0; w < WELLS; ++w) {
    for (int d = 0; d < DAYS; ++d) rows.push_back(analysed_row(rng, w, d));
    wells.push_back({{"well", well_name(w)},
                     {"records", DAYS},
                     {"oil_bbl", 250000.0},
                     {"potential_gap_bpd", 12.0}});
    forecasts[well_name(w)] = forecast_of();
  }
  core::Json daily = core::Json::array();
  for (int d = 0; d < DAYS; ++d) {
    daily.push_back({{"date", day_text(d)},
                     {"oil_bbl", 50000.0},
                     {"water_bbl", 20000.0},
                     {"gas_mscf", 55000.0},
                     {"reporting_wells", WELLS}});
  }
  return {{"settings", {{"rate_basis", "calendar_day"}, {"oil_price_usd_bbl", 65.0}}},
          {"wells", wells},
          {"warnings", core::Json::array()},
          {"forecasts", forecasts},
          {"totals", {{"oil_bbl", 5.0e7}, {"well_count", WELLS}, {"record_count", WELLS * DAYS}}},
          {"daily", daily},
          {"rows", rows},
          {"notes", {"Anomaly score is a model decision score, not a failure probability."}},
          {"provenance", "Synthetic demonstration data"}};
}

// A line of /proc/self/status such as "VmHWM:" in MiB.
double status_mib(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::stod(line.substr(field.size())) / 1024.0;
  }
  return 0.0;
}

// Resets the peak resident size to the current one, so that the next peak is the export's.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

void BM_ExportXlsx(benchmark::State& state) {
  const core::Json result = full_size_result();
  // Memory that building the document freed goes back first: kept, the export would reuse
  // it unseen and its peak would look like nothing.
  malloc_trim(0);
  const double resident_before = status_mib("VmRSS:");
  reset_peak();
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string xlsx = reports::export_xlsx(result);
    bytes = xlsx.size();
    benchmark::DoNotOptimize(xlsx.data());
  }
  state.counters["document_MiB"] = resident_before;
  state.counters["export_peak_extra_MiB"] = status_mib("VmHWM:") - resident_before;
  state.counters["file_MiB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
}
BENCHMARK(BM_ExportXlsx)->Unit(benchmark::kMillisecond)->Iterations(3);
}  // namespace

// Import and export of a full-size table: 200 wells × 1,000 days = 200,000 rows.
#include "core/table.hpp"

#include <benchmark/benchmark.h>

#include <charconv>
#include <random>
#include <string>

namespace {
void append_fixed(std::string& out, double value) {
  char digits[32];
  // Two decimals are always written, so 24 becomes "24.00". to_chars adds no terminating zero,
  // which is why the append stops at the returned pointer.
  const auto result =
      std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 2);
  out.append(digits, result.ptr);
}

// Realistic rates with two decimals, a comment column that is mostly empty.
std::string production_csv() {
  // The fixed seed repeats the same draws on every run, so timings compare equal input. Adding or
  // removing a draw changes the rows after it.
  std::mt19937_64 rng{20260101};
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::string text = "date,well,oil_bpd,water_bpd,gas_mscfd,uptime_hours,comment\n";
  for (int well = 0; well < 200; ++well) {
    const std::string name = "WELL-" + std::to_string(well + 1);
    for (int offset = 0; offset < 1000; ++offset) {
      const bool down = unit(rng) < 0.02;
      // Multiplying two draws keeps most uptimes near 24 and all above 20: draws of 0.5 and 0.5
      // give 23.00.
      const double uptime = down ? 0 : 24 - 4 * unit(rng) * unit(rng);
      // Every well covers the same days in ascending order, 19454 to 20453.
      text += core::format_day(20454 - 1000 + offset);
      text += ',' + name + ',';
      append_fixed(text, down ? 0 : 400 + 300 * unit(rng));
      text += ',';
      append_fixed(text, down ? 0 : 150 + 200 * unit(rng));
      text += ',';
      append_fixed(text, down ? 0 : 300 + 100 * unit(rng));
      text += ',';
      append_fixed(text, uptime);
      // The comma inside the comment needs the quotes, so about 2% of rows exercise quoted fields.
      text += down ? ",\"pump change, waiting on crew\"\n" : ",\n";
    }
  }
  return text;
}

void BM_LoadCsv(benchmark::State& state) {
  const std::string text = production_csv();
  for (auto _ : state) benchmark::DoNotOptimize(core::load_csv(text));
  // Total bytes parsed over all iterations, from which the library reports throughput.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LoadCsv)->Unit(benchmark::kMillisecond);

// The analysis imports text that write_csv made: sorted already.
void BM_LoadWrittenCsv(benchmark::State& state) {
  const std::string text = core::write_csv(core::load_csv(production_csv()));
  for (auto _ : state) benchmark::DoNotOptimize(core::load_csv(text));
}
BENCHMARK(BM_LoadWrittenCsv)->Unit(benchmark::kMillisecond);

void BM_WriteCsv(benchmark::State& state) {
  // Loaded outside the loop, so only the writing is timed.
  const core::ProductionTable table = core::load_csv(production_csv());
  for (auto _ : state) benchmark::DoNotOptimize(core::write_csv(table));
}
BENCHMARK(BM_WriteCsv)->Unit(benchmark::kMillisecond);
}  // namespace

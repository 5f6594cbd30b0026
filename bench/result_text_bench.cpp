// The result's text at 200,000 rows: written from the typed result, read back into it, and
// the project store's save and load around them, each on its own so the routes' times split.
#include "app/store.hpp"
#include "core/analysis.hpp"
#include "core/csv.hpp"
#include "core/result.hpp"
#include "gen/production_csv.hpp"
#include "support/test_support.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

namespace {

const core::AnalysisResult& analysed() {
  static const core::AnalysisResult result = [] {
    core::AnalysisResult r = core::analyze_imported(
        core::load_csv(bench::production_csv({.wells = 200, .days = 1000})), core::Settings{});
    r.origin = core::Origin{.provenance = "User-supplied CSV", .project_name = "Bench"};
    return r;
  }();
  return result;
}

const std::string& analysed_text() {
  static const std::string text = [] {
    std::string t;
    core::append_result(analysed(), t);
    return t;
  }();
  return text;
}

void BM_WriteResult(benchmark::State& state) {
  analysed_text();  // made once, outside the timing
  for (auto _ : state) {
    std::string text;
    core::append_result(analysed(), text);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(analysed_text().size()));
}
BENCHMARK(BM_WriteResult)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadResult(benchmark::State& state) {
  analysed_text();
  for (auto _ : state) benchmark::DoNotOptimize(core::read_result(analysed_text()));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(analysed_text().size()));
}
BENCHMARK(BM_ReadResult)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WritesAs(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(core::writes_as(analysed(), analysed_text()));
}
BENCHMARK(BM_WritesAs)->Unit(benchmark::kMillisecond)->UseRealTime();

// A fresh data folder with its store.
struct StoreDir {
  testing_support::TempDir dir;
  StoreDir() { app::init_store(dir.path()); }
  const std::filesystem::path& path() const { return dir.path(); }
};

// The store's insert of the finished text (what the save route adds to writing it).
void BM_StoreSave(benchmark::State& state) {
  const StoreDir dir;
  for (auto _ : state) {
    benchmark::DoNotOptimize(app::save_project(dir.path(), "Bench", analysed_text()));
  }
}
BENCHMARK(BM_StoreSave)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reading a stored project back, text and typed form.
void BM_StoreLoad(benchmark::State& state) {
  const StoreDir dir;
  const std::int64_t id = app::save_project(dir.path(), "Bench", analysed_text());
  for (auto _ : state) benchmark::DoNotOptimize(app::load_result(dir.path(), id));
}
BENCHMARK(BM_StoreLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

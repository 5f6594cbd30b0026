// bench/exceptions_bench.cpp — how well and how fast the exceptions are found, on a field of
// 200 wells × 1,000 days with injected events of known truth (bench/gen/event_field).
// Counters: recall (injected anomaly days inside an event of the same variable and
// direction), precision (volume events that hold an injected day of their variable and
// direction), shut_in_found (shut-in days inside a shut-in event), and the event counts.
#include "gen/event_field.hpp"

#include "app/exceptions_route.hpp"
#include "core/analysis.hpp"
#include "core/exceptions.hpp"
#include "core/result.hpp"
#include "core/settings.hpp"
#include "core/table.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

struct Prepared {
  bench::EventField field;
  core::AnalysisResult result;
  core::ExceptionOptions options;
  core::ExceptionInput input() const { return core::exception_input(result.table, result.rows); }
};

Prepared prepare(const bench::EventFieldShape& shape) {
  Prepared p;
  p.field = bench::event_field(shape);
  p.result = core::analyze(core::load_csv(p.field.csv), core::Settings{});
  p.options = core::exception_options(core::settings_json(p.result.settings));
  return p;
}

// The field of 1–3 day events.
const Prepared& prepared() {
  static const Prepared data = prepare({});
  return data;
}

// The same kind of field where a third of the wells also lose oil for weeks.
const Prepared& prepared_with_lasting_losses() {
  static const Prepared data = prepare({.lasting_loss_share = 1.0 / 3.0});
  return data;
}

core::EventKind injected_kind(bench::InjectedVariable variable, bool drop) {
  switch (variable) {
    case bench::InjectedVariable::Oil:
      return drop ? core::EventKind::OilDrop : core::EventKind::OilRise;
    case bench::InjectedVariable::Water:
      return drop ? core::EventKind::WaterDrop : core::EventKind::WaterRise;
    case bench::InjectedVariable::Gas:
      return drop ? core::EventKind::GasDrop : core::EventKind::GasRise;
  }
  return core::EventKind::ShutIn;
}

using EventsByWell = std::map<std::string, std::vector<const core::ExceptionEvent*>>;

bool covered(const EventsByWell& events, const std::string& well, const std::string& date,
             core::EventKind kind) {
  const auto found = events.find(well);
  if (found == events.end()) return false;
  const core::Day day = core::parse_day(date);
  for (const core::ExceptionEvent* e : found->second)
    if (e->kind == kind && e->start <= day && day <= e->end) return true;
  return false;
}

struct Quality {
  double recall = 0, precision = 0, shut_in_found = 0;
  double volume_events = 0, false_events = 0;
  double lasting_as_one = 0;  // share of lasting losses that one oil drop holds (9/10 of its days)
};

// A lasting loss is found as one event when one oil drop holds nine tenths of its days.
double lasting_as_one(const bench::EventField& field, const EventsByWell& events) {
  if (field.lasting.empty()) return 0;
  double found = 0;
  for (const bench::LastingLoss& loss : field.lasting) {
    const core::Day first = core::parse_day(loss.first), last = core::parse_day(loss.last);
    const auto well = events.find(loss.well);
    if (well == events.end()) continue;
    for (const core::ExceptionEvent* e : well->second) {
      if (e->kind != core::EventKind::OilDrop || e->end < first || e->start > last) continue;
      const core::Day from = std::max(first, e->start), to = std::min(last, e->end);
      std::int64_t held = 0;  // injected days of this loss inside the event
      for (const bench::InjectedDay& day : field.injected) {
        if (day.well != loss.well || day.variable != bench::InjectedVariable::Oil) continue;
        const core::Day d = core::parse_day(day.date);
        held += d >= from && d <= to;
      }
      if (10 * held >= 9 * loss.days) {
        ++found;
        break;
      }
    }
  }
  return found / static_cast<double>(field.lasting.size());
}

Quality quality(const Prepared& p, const core::Exceptions& exceptions) {
  EventsByWell events;
  for (const core::ExceptionEvent& e : exceptions.events) events[e.well].push_back(&e);
  Quality q;
  double found = 0;
  for (const bench::InjectedDay& day : p.field.injected)
    found += covered(events, day.well, day.date, injected_kind(day.variable, day.drop));
  q.recall = found / static_cast<double>(p.field.injected.size());
  double shut = 0;
  for (const auto& [well, date] : p.field.shut_in_days)
    shut += covered(events, well, date, core::EventKind::ShutIn);
  q.shut_in_found = shut / static_cast<double>(p.field.shut_in_days.size());
  // Truth by well and kind, so each volume event is checked against its own days.
  std::map<std::pair<std::string, core::EventKind>, std::vector<core::Day>> truth;
  for (const bench::InjectedDay& day : p.field.injected)
    truth[{day.well, injected_kind(day.variable, day.drop)}].push_back(core::parse_day(day.date));
  for (const core::ExceptionEvent& e : exceptions.events) {
    if (core::variable_of(e.kind) == core::EventVariable::Uptime) continue;
    ++q.volume_events;
    const auto days = truth.find({e.well, e.kind});
    bool real = false;
    if (days != truth.end())
      for (core::Day d : days->second) real = real || (e.start <= d && d <= e.end);
    q.false_events += !real;
  }
  q.precision = (q.volume_events - q.false_events) / q.volume_events;
  q.lasting_as_one = lasting_as_one(p.field, events);
  return q;
}

void report_quality(benchmark::State& state, const Prepared& p,
                    const core::Exceptions& exceptions) {
  const Quality q = quality(p, exceptions);
  state.counters["rows"] = static_cast<double>(p.input().date.size());
  state.counters["recall"] = q.recall;
  state.counters["precision"] = q.precision;
  state.counters["shut_in_found"] = q.shut_in_found;
  state.counters["injected_days"] = static_cast<double>(p.field.injected.size());
  state.counters["volume_events"] = q.volume_events;
  state.counters["false_events"] = q.false_events;
  if (!p.field.lasting.empty()) {
    state.counters["lasting_losses"] = static_cast<double>(p.field.lasting.size());
    state.counters["lasting_as_one"] = q.lasting_as_one;
  }
}

// The same kind of field where each well has its own noise, 3 to 9 % a day (sd of the log).
const Prepared& prepared_with_uneven_noise() {
  static const Prepared data = prepare({.noise_max = 0.09});
  return data;
}

// The events of one field, timed, and their quality.
void find_and_report(benchmark::State& state, const Prepared& p) {
  core::Exceptions exceptions;
  for (auto _ : state) {
    exceptions = core::find_exceptions(p.input(), p.options);
    benchmark::DoNotOptimize(exceptions);
  }
  report_quality(state, p, exceptions);
}

void BM_FindExceptions(benchmark::State& state) { find_and_report(state, prepared()); }
BENCHMARK(BM_FindExceptions)->Unit(benchmark::kMillisecond);

void BM_FindExceptionsWithLastingLosses(benchmark::State& state) {
  find_and_report(state, prepared_with_lasting_losses());
}
BENCHMARK(BM_FindExceptionsWithLastingLosses)->Unit(benchmark::kMillisecond);

void BM_FindExceptionsWithUnevenNoise(benchmark::State& state) {
  find_and_report(state, prepared_with_uneven_noise());
}
BENCHMARK(BM_FindExceptionsWithUnevenNoise)->Unit(benchmark::kMillisecond);

// Everything the route does after the gate on a typed current result: events, one well's
// flags, and the reply written.
void BM_ExceptionsReply(benchmark::State& state) {
  const Prepared& p = prepared();
  for (auto _ : state) {
    const auto flags = core::explain_flags(p.input(), "EV-001", p.options);
    const std::string body =
        core::exceptions_text(core::find_exceptions(p.input(), p.options), &flags);
    benchmark::DoNotOptimize(body);
  }
}
BENCHMARK(BM_ExceptionsReply)->Unit(benchmark::kMillisecond);

// The same for a loaded document without the typed form: the rows are read back first.
void BM_ExceptionsReplyFromDocument(benchmark::State& state) {
  const Prepared& p = prepared();
  static const core::Json document = core::result_json(p.result);
  for (auto _ : state) {
    const app::DocumentRows rows = app::document_rows(document);
    const core::ExceptionInput input = rows.input();
    const auto flags = core::explain_flags(input, "EV-001", p.options);
    const std::string body = core::exceptions_text(core::find_exceptions(input, p.options), &flags);
    benchmark::DoNotOptimize(body);
  }
}
BENCHMARK(BM_ExceptionsReplyFromDocument)->Unit(benchmark::kMillisecond);

}  // namespace

// app/state.hpp — what outlives a request: the current result.
#pragma once
#include "core/json.hpp"
#include "core/result.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace app {

// The current result. `typed` holds it as records and columns whenever it has that form:
// after every analysis, and after loading a project whose stored text is exactly what the
// writer makes of its typed form; a typed current result always has its origin. Otherwise (a
// hand-edited or damaged document) `typed` is empty and `document` alone answers, member by member,
// with today's failures.
struct CurrentResult {
  std::optional<core::AnalysisResult> typed;
  // With `typed`, its summary_json (everything but the rows, which are read typed);
  // otherwise the whole document as loaded.
  core::Json document;
  // The whole document's JSON text once written (or as loaded from the store), kept so that
  // saving does not write tens of megabytes again; dropped where a route needs the memory.
  std::shared_ptr<const std::string> text{};
};

// The current result from its typed form.
CurrentResult current_of(core::AnalysisResult typed);

// The whole result document's JSON text, as write_json writes it: the kept text, or written
// now and then kept. Throws ValueError for a NaN or infinite real, and keeps nothing.
std::shared_ptr<const std::string> result_text(CurrentResult& result);

struct ServerState {
  std::optional<CurrentResult> result;  // empty at start
  std::uint64_t generation = 0;         // replacements of `result` so far

  // Makes `next` the current result and counts the replacement, so a page can tell that
  // another window replaced the result it shows. The result it replaces is tens of megabytes
  // in small pieces: they go back to the system at once, so the next large text does not
  // stand beside them.
  void replace_result(CurrentResult next);

  // Drops the current result's kept text before a route that needs the room (a new
  // analysis, a project load, the workbook); saving then writes the text again.
  void release_text();

  // For routes that read the current result typed:
  //   if (const core::AnalysisResult* typed = context.state->typed()) { typed->table ... }
  // table: the input columns (extras included), rows: the computed columns of every row
  // (volumes, water cut, GOR, net value, anomaly flag and score, NaN for null), settings:
  // rate basis, prices and the rest as received, plus wells, forecasts, totals, daily and
  // origin. nullptr when no result is current or the current one has no typed form.
  const core::AnalysisResult* typed() const {
    return result && result->typed ? &*result->typed : nullptr;
  }
};

// The typed current result. Throws core::ValueError(no_result) when no result is current,
// core::TypeMismatch when the current one is a loaded document without the typed form.
const core::AnalysisResult& typed_result(const ServerState& state, const char* no_result);

}  // namespace app

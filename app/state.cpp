/*
 * Keeps the current result either typed with a summary or as a loaded document alone, and writes
 * its full JSON text only on demand, keeping it until the result is replaced or `release_text`
 * drops it.
 */
#include "app/state.hpp"

#include "core/errors.hpp"

#include <malloc.h>

#include <utility>

namespace app {

CurrentResult current_of(core::AnalysisResult typed) {
  // Must come before `typed` is moved from below, or the summary would describe an emptied result.
  core::Json summary = core::summary_json(typed);
  return CurrentResult{.typed = std::move(typed), .document = std::move(summary)};
}

void ServerState::replace_result(CurrentResult next) {
  result = std::move(next);
  ++generation;
  // Must follow the assignment: only memory the old result has already freed can go back to the
  // system.
  malloc_trim(0);
}

void ServerState::release_text() {
  if (!result || !result->text) return;
  // Drops this reference only; a caller still holding the pointer from `result_text` keeps the
  // text alive.
  result->text.reset();
  malloc_trim(0);
}

std::shared_ptr<const std::string> result_text(CurrentResult& result) {
  if (result.text) return result.text;
  std::string text;
  if (result.typed) {
    core::append_result(*result.typed, text);
  } else {
    text = core::write_json(result.document);
  }
  result.text = std::make_shared<const std::string>(std::move(text));
  return result.text;
}

const core::AnalysisResult& typed_result(const ServerState& state, const char* no_result) {
  if (!state.result) throw core::ValueError(no_result);
  if (!state.result->typed) {
    throw core::TypeMismatch("The current result does not have the form of an analysis.");
  }
  return *state.result->typed;
}

}  // namespace app

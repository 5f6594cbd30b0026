#include "app/state.hpp"

#include "core/errors.hpp"

#include <malloc.h>

#include <utility>

namespace app {

CurrentResult current_of(core::AnalysisResult typed) {
  core::Json summary = core::summary_json(typed);
  return CurrentResult{.typed = std::move(typed), .document = std::move(summary)};
}

void ServerState::replace_result(CurrentResult next) {
  result = std::move(next);
  ++generation;
  malloc_trim(0);
}

std::string result_text(const CurrentResult& result) {
  if (!result.typed) return core::write_json(result.document);
  std::string text;
  core::append_result(*result.typed, text);
  return text;
}

const core::AnalysisResult& typed_result(const ServerState& state, const char* no_result) {
  if (!state.result) throw core::ValueError(no_result);
  if (!state.result->typed) {
    throw core::TypeMismatch("The current result does not have the form of an analysis.");
  }
  return *state.result->typed;
}

}  // namespace app

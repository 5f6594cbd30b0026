#include "app/state.hpp"

#include "core/errors.hpp"

namespace app {

const core::AnalysisResult& typed_result(const ServerState& state, const char* no_result) {
  if (!state.result) throw core::ValueError(no_result);
  if (!state.result->typed) {
    throw core::TypeMismatch("The current result does not have the form of an analysis.");
  }
  return *state.result->typed;
}

}  // namespace app

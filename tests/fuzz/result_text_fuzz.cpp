// Fuzz target: a stored result text is read typed only when the writer writes exactly that
// text for what was read, and then the document reader finds the same table; nothing crashes.
#include "core/errors.hpp"
#include "core/json.hpp"
#include "core/result.hpp"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<core::AnalysisResult> read = core::read_result(text);
  if (!read) return 0;
  if (!core::writes_as(*read, text)) std::abort();
  const std::optional<core::AnalysisResult> document =
      core::result_from_json(core::read_json(text));
  if (!document || document->table != read->table) std::abort();
  return 0;
}

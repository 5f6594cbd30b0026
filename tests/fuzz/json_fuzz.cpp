// Fuzz target: the JSON reader must refuse bad text with ValueError and never crash; what it
// accepts must write and read back to the same text.
#include "core/errors.hpp"
#include "core/json.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  core::Json value;
  try {
    value = core::read_json(text);
  } catch (const core::ValueError&) {
    return 0;
  }
  std::string written;
  try {
    written = core::write_json(value);
  } catch (const core::ValueError&) {
    return 0;  // NaN and infinities are read but never written
  }
  if (core::write_json(core::read_json(written)) != written) std::abort();
  return 0;
}

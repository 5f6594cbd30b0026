// Any text either imports or is refused with a ValueError; an imported table reads back
// unchanged from the CSV the writer makes of it.
#include "core/errors.hpp"
#include "core/table.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  core::ProductionTable table;
  try {
    table = core::load_csv(text);
  } catch (const core::ValueError&) {
    return 0;
  }
  const std::string written = core::write_csv(table);
  if (!(core::load_csv(written) == table)) std::abort();
  return 0;
}

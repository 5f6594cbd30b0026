// Fuzz target: the date reader either refuses a text or gives an instant whose day writes
// and reads back to the same day; it never crashes or throws anything else.
#include "core/dates.hpp"
#include "core/errors.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<core::Instant> instant = core::parse_instant(text);
  try {
    (void)core::parse_day(text);
  } catch (const core::ValueError&) {
  }
  if (!instant) return 0;
  const core::Day day = core::day_of(*instant);
  const std::string written = core::format_day(day);
  if (core::parse_day(written) != day) std::abort();
  if (core::is_midnight(*instant) && core::parse_instant(written)->seconds != instant->seconds)
    std::abort();
  return 0;
}

/*
 * Turns numbers, truth values and settings into the exact texts a report prints. The one-decimal
 * and grouped forms, and the rounded reals of format_integer, go through format_fixed, which does
 * the rounding and drops the sign of a zero. The functions keep no state, so they can be called in
 * any order.
 */
#include "reports/format.hpp"

#include "core/document.hpp"
#include "core/errors.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace reports {
namespace {
constexpr const char* DEFAULT_PROVENANCE = "User imported data";

std::string format_fixed(double value, int decimals) {
  // Large enough for the fixed form of any finite double (up to 309 integer digits).
  char buffer[400];
  const auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  if (ec != std::errc{}) return std::to_string(value);  // unreachable with this buffer
  std::string text(buffer, end);
  // A value that rounds to zero reads as zero, not "-0.0".
  if (text.front() == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
  return text;
}
}  // namespace

std::string format_integer(const core::Json& value, std::string_view what) {
  // Tested first because an unsigned value also counts as an integer, and reading one above the
  // signed 64-bit maximum as int64_t would change it.
  if (value.is_number_unsigned()) return std::to_string(value.get<std::uint64_t>());
  if (value.is_number_integer()) return std::to_string(value.get<std::int64_t>());
  return format_fixed(std::round(core::number_of(value, what)), 0);
}

std::string format_one_decimal(double value) { return format_fixed(value, 1); }

std::string format_grouped(double value, int decimals) {
  const std::string plain = format_fixed(value, decimals);
  const std::size_t first_digit = plain.front() == '-' ? 1 : 0;
  // Without a point, as with 0 decimals, find returns npos and min turns that into the text's
  // length.
  const std::size_t digits_end = std::min(plain.find('.'), plain.size());
  if (plain.find_first_not_of("0123456789", first_digit) < digits_end) return plain;  // inf, nan
  std::string out(plain, 0, first_digit);
  const std::size_t digits = digits_end - first_digit;
  for (std::size_t i = 0; i < digits; ++i) {
    // A comma goes in wherever a multiple of three digits remains: "1234567.8" has 7 integer
    // digits, so commas precede i = 1 and i = 4, giving "1,234,567.8".
    if (i > 0 && (digits - i) % 3 == 0) out += ',';
    out += plain[first_digit + i];
  }
  out.append(plain, digits_end);
  return out;
}

bool truth_of(const core::Json& value, std::string_view what) {
  if (!value.is_boolean()) throw core::TypeMismatch(std::string(what) + " must be true or false");
  return value.get<bool>();
}

std::string format_truth(const core::Json& value, std::string_view what) {
  return truth_of(value, what) ? "True" : "False";
}

std::string provenance_of(const core::Json& result) {
  const core::Json* provenance = core::find_member(result, "provenance");
  return provenance == nullptr ? DEFAULT_PROVENANCE : core::text_of(*provenance, "provenance");
}

std::string format_setting(const core::Json& value) {
  if (value.is_string()) return value.get<std::string>();
  return core::write_json(value);
}

std::string cut_list_sentence(std::size_t total, std::string_view what) {
  // A list of exactly 2000 entries is complete and gets no sentence; 2001 is the first total that
  // does.
  if (total <= REPORT_ENTRIES) return {};
  return "Shown: the first " + std::to_string(REPORT_ENTRIES) + " of " + std::to_string(total) +
         " " + std::string(what) + ". The Excel workbook lists every one.";
}

}  // namespace reports

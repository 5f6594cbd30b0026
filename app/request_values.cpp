/*
 * Reads loosely typed request values as a truth value, a real or a 64-bit integer. real_from_text
 * trims the text, takes off the sign, tries the named values and leaves the digits to
 * unsigned_real, then applies the sign to the magnitude. integer_from_text gets its sign and
 * digits from core::sign_and_digits and leaves the range check to std::from_chars. Unreadable text
 * comes back as nullopt, so callers choose the error.
 */
#include "app/request_values.hpp"

#include "core/text.hpp"

#include <algorithm>
#include <charconv>
#include <limits>

namespace app {

namespace {

// Removes one leading sign; true when it was a minus.
bool take_sign(std::string_view& text) {
  if (text.empty() || (text.front() != '+' && text.front() != '-')) return false;
  const bool negative = text.front() == '-';
  text.remove_prefix(1);
  return negative;
}

// Unsigned decimal text that std::from_chars reads whole, or nullopt.
std::optional<double> unsigned_real(std::string_view text) {
  // from_chars would itself accept a minus, "inf" or "nan"; this test refuses them, so "+-5" fails
  // once its plus is taken.
  if (text.empty() || !(core::is_digit(text.front()) || text.front() == '.')) return std::nullopt;
  const char* end = text.data() + text.size();
  double value = 0.0;
  auto parsed = std::from_chars(text.data(), end, value);
  if (parsed.ec == std::errc::result_out_of_range) {
    // Beyond a double's range: read wider, so 1e400 becomes infinity and 1e-400 zero.
    long double wide = 0.0L;
    parsed = std::from_chars(text.data(), end, wide);
    value = static_cast<double>(wide);
    if (parsed.ec == std::errc::result_out_of_range) {
      const bool tiny =
          text.find("e-") != std::string_view::npos || text.find("E-") != std::string_view::npos;
      // Reached when even long double cannot hold the value: 1e-5000 becomes zero, 1e5000
      // infinity. Clearing the error leaves the end check below in force, so "1e5000x" is still
      // refused.
      value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
      parsed.ec = std::errc{};
    }
  }
  if (parsed.ec != std::errc{} || parsed.ptr != end) return std::nullopt;
  return value;
}

}  // namespace

bool is_truthy(const core::Json& value) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number()) return value.get<double>() != 0.0;
  // Only emptiness counts: the texts "false" and "0" are true.
  if (value.is_string()) return !value.get_ref<const std::string&>().empty();
  if (value.is_array() || value.is_object()) return !value.empty();
  return false;
}

std::optional<double> real_from_text(std::string_view text) {
  text = core::trim_ascii_space(text);
  // Kept as a factor so that "-0" gives -0.0.
  const double sign = take_sign(text) ? -1.0 : 1.0;
  if (core::equals_ignoring_case(text, "inf") || core::equals_ignoring_case(text, "infinity"))
    return sign * std::numeric_limits<double>::infinity();
  if (core::equals_ignoring_case(text, "nan")) return std::numeric_limits<double>::quiet_NaN();
  const std::optional<double> magnitude = unsigned_real(text);
  if (!magnitude) return std::nullopt;
  return sign * *magnitude;
}

std::optional<std::int64_t> integer_from_text(std::string_view text) {
  const std::optional<core::SignedDigits> number =
      core::sign_and_digits(core::trim_ascii_space(text));
  if (!number) return std::nullopt;
  // Read with the minus sign so that the most negative value still fits.
  const std::string signed_text = (number->negative ? "-" : "") + std::string(number->digits);
  std::int64_t value = 0;
  const auto parsed =
      std::from_chars(signed_text.data(), signed_text.data() + signed_text.size(), value);
  if (parsed.ec != std::errc{}) return std::nullopt;
  return value;
}

}  // namespace app

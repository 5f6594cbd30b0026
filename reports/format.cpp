#include "reports/format.hpp"

#include "core/document.hpp"
#include "core/errors.hpp"

#include <charconv>
#include <cmath>
#include <string>

namespace reports {

std::string format_integer(const core::Json& value, std::string_view what) {
  if (value.is_number_unsigned()) return std::to_string(value.get<std::uint64_t>());
  if (value.is_number_integer()) return std::to_string(value.get<std::int64_t>());
  const double real = core::number_of(value, what);
  if (!std::isfinite(real)) return format_one_decimal(real);
  const std::string rounded = format_one_decimal(std::round(real));
  return rounded.substr(0, rounded.size() - 2);  // drop ".0"
}

std::string format_one_decimal(double value) {
  // Large enough for the fixed form of any finite double (up to 309 integer digits).
  char buffer[400];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
  if (ec != std::errc{}) return std::to_string(value);  // unreachable with this buffer
  std::string text(buffer, end);
  if (text == "-0.0") return "0.0";
  return text;
}

std::string format_grouped(double value) {
  const std::string plain = format_one_decimal(value);
  const bool negative = !plain.empty() && plain.front() == '-';
  const std::size_t first_digit = negative ? 1 : 0;
  const std::size_t point = plain.find('.');
  if (point == std::string::npos) return plain;
  std::string out = negative ? "-" : "";
  const std::size_t digits = point - first_digit;
  for (std::size_t i = 0; i < digits; ++i) {
    if (i > 0 && (digits - i) % 3 == 0) out += ',';
    out += plain[first_digit + i];
  }
  out.append(plain, point);
  return out;
}

std::string format_truth(const core::Json& value, std::string_view what) {
  if (!value.is_boolean()) throw core::TypeMismatch(std::string(what) + " must be true or false");
  return value.get<bool>() ? "True" : "False";
}

std::string format_setting(const core::Json& value) {
  if (value.is_string()) return value.get<std::string>();
  return core::write_json(value);
}

}  // namespace reports

#include "core/real_text.hpp"

#include "core/errors.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace core {
namespace {
// The shortest round-trip digits of a real without its sign: value = 0.d1d2d3... x 10^(exponent+1).
struct ShortestDigits {
  char digits[20];  // at most 17 significant digits
  std::size_t count = 0;
  int exponent = 0;  // of the first digit
};

// Reals with up to three decimals (most rates as they are measured) skip the general
// algorithm. Such a real is n / 1000 with n = round(1000 * magnitude); below 10^15 the
// digits of n, trailing zeros dropped, are then its shortest round-trip digits: no other
// decimal of as few digits lies within the double's rounding interval. Returns false for
// other reals.
bool few_decimal_digits(double magnitude, ShortestDigits& out) {
  constexpr double SCALE = 1000.0;
  constexpr int DECIMALS = 3;
  constexpr double LIMIT = 1e15;
  const double scaled = magnitude * SCALE;
  if (!(scaled < LIMIT)) return false;
  const auto n = static_cast<std::int64_t>(scaled + 0.5);  // the check below makes it exact
  if (static_cast<double>(n) / SCALE != magnitude) return false;
  if (n == 0) {
    out.digits[0] = '0';
    out.count = 1;
    out.exponent = 0;
    return true;
  }
  const char* end = std::to_chars(out.digits, out.digits + sizeof out.digits, n).ptr;
  const auto written = static_cast<std::size_t>(end - out.digits);
  out.exponent = static_cast<int>(written) - 1 - DECIMALS;
  out.count = written;
  while (out.digits[out.count - 1] == '0') --out.count;  // 1200 is 1.2e3
  return true;
}

ShortestDigits shortest_digits(double magnitude) {
  ShortestDigits out;
  if (few_decimal_digits(magnitude, out)) return out;
  char sci[32];
  const char* const end =
      std::to_chars(sci, sci + sizeof sci, magnitude, std::chars_format::scientific).ptr;
  const char* at = sci;
  for (; *at != 'e'; ++at) {
    if (*at != '.') out.digits[out.count++] = *at;
  }
  std::from_chars(at + 1 + (at[1] == '+'), end, out.exponent);
  return out;
}

}  // namespace

// Plain decimals for exponents -4..15, scientific (two-digit exponent at least) beyond.
char* place_real(char* text, double value) {
  char* o = text;
  if (std::signbit(value)) *o++ = '-';  // -0.0 too
  const ShortestDigits shortest = shortest_digits(std::fabs(value));
  const char* const digits = shortest.digits;
  const std::size_t count = shortest.count;
  const int exponent = shortest.exponent;

  const auto put = [&o](const char* from, std::size_t n) { o = std::copy_n(from, n, o); };
  const auto fill = [&o](std::size_t n, char c) { o = std::fill_n(o, n, c); };
  if (exponent >= -4 && exponent < 16) {
    if (exponent < 0) {
      put("0.", 2);
      fill(static_cast<std::size_t>(-exponent - 1), '0');
      put(digits, count);
      return o;
    }
    const std::size_t integer_digits = static_cast<std::size_t>(exponent) + 1;
    if (count <= integer_digits) {
      put(digits, count);
      fill(integer_digits - count, '0');
      put(".0", 2);
      return o;
    }
    put(digits, integer_digits);
    *o++ = '.';
    put(digits + integer_digits, count - integer_digits);
    return o;
  }
  *o++ = digits[0];
  if (count > 1) {
    *o++ = '.';
    put(digits + 1, count - 1);
  }
  *o++ = 'e';
  *o++ = exponent < 0 ? '-' : '+';
  const int magnitude = exponent < 0 ? -exponent : exponent;
  if (magnitude < 10) *o++ = '0';
  return std::to_chars(o, o + 4, magnitude).ptr;
}

void append_real(double value, std::string& out) {
  if (!std::isfinite(value)) throw ValueError("Out of range float values are not JSON compliant.");
  // Built in a local buffer and appended once: the writer spends most of its time on reals.
  char text[40];
  out.append(text, place_real(text, value));
}

}  // namespace core

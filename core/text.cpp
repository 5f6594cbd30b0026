/*
 * Decodes, checks, repairs, trims and slices UTF-8 text. read_utf8 is the one decoder: validation,
 * repair and Unicode trimming all step by the length it returns and take length 0 to mean invalid
 * bytes. Counting and cutting by code points look only at which bytes are continuation bytes, so
 * they also work on text that is not valid. The functions that return a string_view point into the
 * caller's buffer, which must outlive the result.
 */
#include "core/text.hpp"

#include <algorithm>

namespace core {
namespace {
bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The sequence that ends `text`, looking back at most four bytes.
Utf8Char read_last_utf8(std::string_view text) {
  const std::size_t reach = text.size() < 4 ? text.size() : 4;
  for (std::size_t length = 1; length <= reach; ++length) {
    const std::size_t start = text.size() - length;
    if (is_continuation(static_cast<unsigned char>(text[start]))) continue;
    const Utf8Char c = read_utf8(text, start);
    // The sequence found must reach exactly to the end. For the bytes 41 80, the walk skips 80 and
    // reads 'A' with length 1, not 2, so the ending counts as invalid instead of passing as 'A'.
    return c.length == length ? c : Utf8Char{};
  }
  return {};
}
}  // namespace

Utf8Char read_utf8(std::string_view text, std::size_t pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  if (lead < 0x80) return {lead, 1};
  std::size_t length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    // `minimum` is the smallest code point that needs this many bytes. C0 80 decodes to 0, below
    // 0x80, and is refused further down as overlong.
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    return {};
  }
  // Since `pos` lies inside the text, the subtraction cannot wrap, and this check keeps the loop
  // below from reading past the end.
  if (text.size() - pos < length) return {};
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[pos + i]);
    if (!is_continuation(byte)) return {};
    // Each continuation byte adds six bits. E2 82 AC starts with 0x2, becomes 0x82 and ends as
    // 0x20AC, the euro sign.
    value = (value << 6) | (byte & 0x3F);
  }
  // The lead-byte masks let F5 to F7 through, and those exceed U+10FFFF, so the range is checked
  // on the finished value.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return {};
  return {value, length};
}

bool is_valid_utf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t length = read_utf8(text, pos).length;
    if (length == 0) return false;
    pos += length;
  }
  return true;
}

std::string repair_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t length = read_utf8(text, pos).length;
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      // Only one byte is skipped, so decoding resumes at the very next one. A cut-off E2 82 gives
      // two replacement characters, and the result can grow beyond the reserved size.
      ++pos;
      continue;
    }
    out.append(text, pos, length);
    pos += length;
  }
  return out;
}

std::size_t count_code_points(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) count += is_continuation(static_cast<unsigned char>(c)) ? 0 : 1;
  return count;
}

std::size_t code_point_start(std::string_view text, std::size_t pos) {
  while (pos < text.size() && is_continuation(static_cast<unsigned char>(text[pos]))) ++pos;
  return std::min(pos, text.size());
}

std::optional<SignedDigits> sign_and_digits(std::string_view text) {
  // `digits` starts as the whole text and loses at most one sign character. "-5" gives negative
  // and "5"; a lone "-" leaves no digits and is refused.
  SignedDigits out{.negative = !text.empty() && text.front() == '-', .digits = text};
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) out.digits.remove_prefix(1);
  if (out.digits.empty() || !std::all_of(out.digits.begin(), out.digits.end(), is_digit))
    return std::nullopt;
  return out;
}

bool is_unicode_space(char32_t c) {
  if (c >= 0x09 && c <= 0x0D) return true;
  if (c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680) return true;
  if (c >= 0x2000 && c <= 0x200A) return true;
  return c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim_unicode_space(std::string_view text) {
  while (!text.empty()) {
    const Utf8Char c = read_utf8(text, 0);
    if (c.length == 0 || !is_unicode_space(c.code_point)) break;
    text.remove_prefix(c.length);
  }
  while (!text.empty()) {
    const Utf8Char c = read_last_utf8(text);
    if (c.length == 0 || !is_unicode_space(c.code_point)) break;
    text.remove_suffix(c.length);
  }
  return text;
}

std::string_view trim_ascii_space(std::string_view text) {
  constexpr std::string_view space = " \t\n\r\f\v";
  const auto first = text.find_first_not_of(space);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(space) - first + 1);
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  const auto lower = [](char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  };
  // The form of std::equal with both end iterators also compares lengths, so a prefix does not
  // equal the longer text.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [&lower](char x, char y) { return lower(x) == lower(y); });
}

std::string_view trim_blanks(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

std::string_view first_code_points(std::string_view text, std::size_t count) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The count goes up after the comparison, so the cut falls where code point `count` + 1
    // starts. For "añb" and 2, that is byte 3, past both bytes of "ñ".
    if (!is_continuation(static_cast<unsigned char>(text[i])) && seen++ == count)
      return text.substr(0, i);
  }
  return text;
}

std::string_view last_code_points(std::string_view text, std::size_t count) {
  std::size_t seen = 0;
  for (std::size_t i = text.size(); i > 0; --i) {
    // Going backwards, a code point is counted when its first byte is reached. For "añb" and 2,
    // "b" counts first, then the lead byte of "ñ" at index 1, where the result starts.
    if (!is_continuation(static_cast<unsigned char>(text[i - 1])) && ++seen == count)
      return text.substr(i - 1);
  }
  return text;
}

}  // namespace core

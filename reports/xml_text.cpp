/*
 * Screens and cleans text for XML by decoding it one UTF-8 sequence at a time; the cleaner runs
 * the checker first and rebuilds the string only when that fails.
 */
#include "reports/xml_text.hpp"

#include "core/text.hpp"

namespace reports {
namespace {
bool is_xml_char(char32_t c) {
  if (c < 0x20) return c == '\t' || c == '\n' || c == '\r';
  return c != 0xFFFE && c != 0xFFFF;
}
}  // namespace

bool is_xml_safe(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const core::Utf8Char d = core::read_utf8(text, pos);
    if (d.length == 0 || !is_xml_char(d.code_point)) return false;
    pos += d.length;
  }
  return true;
}

std::string xml_safe_text(std::string_view text) {
  if (is_xml_safe(text)) return std::string(text);
  const std::string valid = core::repair_utf8(text);
  std::string out;
  out.reserve(valid.size());
  // No zero-length check is made here: the repair above must leave only decodable sequences, or
  // pos would stop advancing.
  for (std::size_t pos = 0; pos < valid.size();) {
    const core::Utf8Char d = core::read_utf8(valid, pos);
    if (is_xml_char(d.code_point)) out.append(valid, pos, d.length);
    pos += d.length;
  }
  return out;
}

}  // namespace reports

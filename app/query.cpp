/*
 * Cuts a request target into views of its path and query, and turns a query into decoded name and
 * value pairs. parse_query splits on the raw separators first, so an escaped "&" or "=" stays
 * inside its name or value, then passes each half through form_decode. That ends in to_valid_utf8,
 * which steps through text by the same sequence length as is_valid_utf8.
 */
#include "app/query.hpp"

#include "core/text.hpp"

namespace app {
namespace {
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string form_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out += ' ';
      continue;
    }
    // Both digits must lie inside the text, and -1 carries through to low: in "%4G" high is 4 but
    // low is -1, so the "%" is kept.
    const int high = c == '%' && i + 2 < text.size() ? hex_digit(text[i + 1]) : -1;
    const int low = high >= 0 ? hex_digit(text[i + 2]) : -1;
    if (low < 0) {
      out += c;
      continue;
    }
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  // Repaired only once all escapes are decoded, since one character may span several, as in
  // "%C3%A9".
  return to_valid_utf8(out);
}

// Length of the well-formed UTF-8 sequence at the start of `text` (not empty); 0 if none.
std::size_t utf8_sequence_length(std::string_view text) { return core::read_utf8(text, 0).length; }
}  // namespace

Target split_target(std::string_view target) {
  // The "#" goes first, so "/a#b?c" gives path "/a" and no query.
  const auto hash = target.find('#');
  if (hash != std::string_view::npos) target = target.substr(0, hash);
  const auto mark = target.find('?');
  if (mark == std::string_view::npos) return {.path = target, .query = {}};
  return {.path = target.substr(0, mark), .query = target.substr(mark + 1)};
}

Query parse_query(std::string_view query) {
  Query out;
  while (!query.empty()) {
    const auto amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    const auto eq = pair.find('=');
    // "a=" is dropped (eq is 1, size 2), while "=x" stays with an empty name.
    if (eq == std::string_view::npos || eq + 1 == pair.size()) continue;
    out.emplace_back(form_decode(pair.substr(0, eq)), form_decode(pair.substr(eq + 1)));
  }
  return out;
}

bool is_valid_utf8(std::string_view text) {
  while (!text.empty()) {
    const auto length = utf8_sequence_length(text);
    if (length == 0) return false;
    text.remove_prefix(length);
  }
  return true;
}

std::string to_valid_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const auto length = utf8_sequence_length(text);
    if (length != 0) {
      out.append(text.substr(0, length));
      text.remove_prefix(length);
      continue;
    }
    out += "\xEF\xBF\xBD";
    // Skipping a single byte lets a valid sequence right after a bad byte survive.
    text.remove_prefix(1);
  }
  return out;
}

}  // namespace app

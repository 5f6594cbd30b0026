#include "core/json.hpp"

#include "core/errors.hpp"
#include "core/real_text.hpp"
#include "core/text.hpp"

#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace core {
namespace {

// ---------------------------------------------------------------------------------------
// Writer

constexpr char HEX[] = "0123456789abcdef";

void append_u_escape(std::string& out, unsigned unit) {
  const char text[6] = {
      '\\',           'u', HEX[(unit >> 12) & 0xF], HEX[(unit >> 8) & 0xF], HEX[(unit >> 4) & 0xF],
      HEX[unit & 0xF]};
  out.append(text, 6);
}

bool is_plain(unsigned char c) { return c >= 0x20 && c < 0x80 && c != '"' && c != '\\'; }

// The end of the run of plain characters (written as they are) that starts at `pos`.
std::size_t plain_run_end(std::string_view text, std::size_t pos) {
  while (pos < text.size() && is_plain(static_cast<unsigned char>(text[pos]))) ++pos;
  return pos;
}

// Keys and most values are short and plain: they are quoted in a local buffer and appended
// at once, which matters for the millions of them in a large document.
constexpr std::size_t SHORT_TEXT = 48;

bool is_short_and_plain(std::string_view text) {
  return text.size() <= SHORT_TEXT && plain_run_end(text, 0) == text.size();
}

char* place_quoted(char* o, std::string_view text) {
  *o++ = '"';
  o = std::copy_n(text.data(), text.size(), o);
  *o++ = '"';
  return o;
}

void append_escaped(std::string& out, std::string_view text) {
  out.push_back('"');
  std::size_t pos = 0;
  while (pos < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[pos]);
    if (is_plain(c)) {
      const std::size_t end = plain_run_end(text, pos);  // the run in one go
      out.append(text.data() + pos, end - pos);
      pos = end;
      continue;
    }
    if (c < 0x80) {
      ++pos;
      switch (c) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\b':
          out += "\\b";
          break;
        case '\f':
          out += "\\f";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        default:
          append_u_escape(out, c);
          break;
      }
      continue;
    }
    // A bad byte becomes U+FFFD and is passed alone, so text that slipped in unchecked is
    // still written as valid ASCII JSON.
    const Utf8Char read = read_utf8(text, pos);
    const char32_t code = read.length == 0 ? 0xFFFD : read.code_point;
    pos += read.length == 0 ? 1 : read.length;
    if (code < 0x10000) {
      append_u_escape(out, static_cast<unsigned>(code));
      continue;
    }
    const char32_t offset = code - 0x10000;
    append_u_escape(out, static_cast<unsigned>(0xD800 + (offset >> 10)));
    append_u_escape(out, static_cast<unsigned>(0xDC00 + (offset & 0x3FF)));
  }
  out.push_back('"');
}

void append_string(std::string& out, std::string_view text) {
  if (!is_short_and_plain(text)) return append_escaped(out, text);
  char quoted[SHORT_TEXT + 2];
  out.append(quoted, place_quoted(quoted, text));
}

// The separator before a member (none before the first), its key and the colon.
void append_key(std::string& out, std::string_view key, bool first) {
  if (!is_short_and_plain(key)) {
    if (!first) out += ", ";
    append_escaped(out, key);
    out += ": ";
    return;
  }
  char text[SHORT_TEXT + 6];
  char* o = text;
  if (!first) o = std::copy_n(", ", 2, o);
  o = place_quoted(o, key);
  out.append(text, std::copy_n(": ", 2, o));
}

template <typename Integer>
void append_integer(std::string& out, Integer value) {
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, end);
}

void append_value(const Json& value, std::string& out) {
  switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
      out += "null";
      return;
    case Json::value_t::boolean:
      out += *value.get_ptr<const Json::boolean_t*>() ? "true" : "false";
      return;
    case Json::value_t::number_integer:
      append_integer(out, *value.get_ptr<const Json::number_integer_t*>());
      return;
    case Json::value_t::number_unsigned:
      append_integer(out, *value.get_ptr<const Json::number_unsigned_t*>());
      return;
    case Json::value_t::number_float:
      append_real(*value.get_ptr<const Json::number_float_t*>(), out);
      return;
    case Json::value_t::string:
      append_string(out, value.get_ref<const std::string&>());
      return;
    case Json::value_t::array: {
      out.push_back('[');
      bool first = true;
      for (const Json& element : value.get_ref<const Json::array_t&>()) {
        if (!first) out += ", ";
        first = false;
        append_value(element, out);
      }
      out.push_back(']');
      return;
    }
    case Json::value_t::object: {
      out.push_back('{');
      bool first = true;
      // The members themselves, not items(): its proxies cost a row's worth of time per row.
      for (const auto& [key, element] : value.get_ref<const Json::object_t&>()) {
        append_key(out, key, first);
        first = false;
        append_value(element, out);
      }
      out.push_back('}');
      return;
    }
    case Json::value_t::binary:
      throw ValueError("Binary values cannot be written as JSON.");
  }
  throw ValueError("Unknown JSON value kind.");
}

// About the written size of `value`, rather more than less: reserving it up front spares a
// large document's text the copies and fresh pages of growing step by step. Long arrays
// (the analysed rows) are estimated from a sample of their elements, which are alike.
std::size_t estimated_size(const Json& value) {
  constexpr std::size_t LONGEST_NUMBER = 24;  // "-1.2345678901234567e-308"
  constexpr std::size_t SAMPLE = 64;
  switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
    case Json::value_t::boolean:
      return 5;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      return LONGEST_NUMBER;
    case Json::value_t::string:
      return value.get_ref<const std::string&>().size() + 2;
    case Json::value_t::array: {
      const auto& elements = value.get_ref<const Json::array_t&>();
      const std::size_t sampled = std::min(elements.size(), SAMPLE);
      std::size_t size = 0;
      for (std::size_t i = 0; i < sampled; ++i) size += estimated_size(elements[i]) + 2;
      return 2 + (sampled == 0 ? 0 : size * elements.size() / sampled);
    }
    case Json::value_t::object: {
      std::size_t size = 2;
      for (const auto& [key, element] : value.get_ref<const Json::object_t&>())
        size += key.size() + 6 + estimated_size(element);
      return size;
    }
    case Json::value_t::binary:
      return 0;
  }
  return 0;
}

// ---------------------------------------------------------------------------------------
// Reader: RapidJSON's SAX tokenizer feeding an ordered_json builder.

constexpr std::size_t MAX_DEPTH = 512;
// Objects larger than this get a key index, so a body with many keys stays linear.
constexpr std::size_t INDEXED_OBJECT_SIZE = 16;

using ObjectStorage = std::vector<std::pair<const std::string, Json>>;

// One open array or object. Its values are gathered here and moved into a container of
// exactly their number when it closes: an ordered_json object that grows in place copies
// every member (its keys are const, so they cannot be moved). Closed frames stay, so the
// next container at the same depth reuses their buffers.
struct Frame {
  bool is_object = false;
  std::vector<Json> elements;                          // an array's values
  std::vector<std::pair<std::string, Json>> members;   // an object's members
  std::unordered_map<std::string, std::size_t> index;  // filled only for large objects
  std::string key;                                     // of the member read next
};

class Builder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Builder> {
 public:
  Json root;
  std::string failure;  // set when the handler itself refuses, e.g. too deep

  bool Null() { return put(Json(nullptr)); }
  bool Bool(bool b) { return put(Json(b)); }
  bool Int(int i) { return put(Json(static_cast<std::int64_t>(i))); }
  bool Uint(unsigned u) { return put(Json(static_cast<std::int64_t>(u))); }
  bool Int64(std::int64_t i) { return put(Json(i)); }
  bool Uint64(std::uint64_t u) { return put(Json(u)); }
  bool Double(double d) { return put(Json(d)); }
  bool RawNumber(const char* text, rapidjson::SizeType length, bool) {
    return put(number_from_text(std::string_view(text, length)));
  }
  bool String(const char* text, rapidjson::SizeType length, bool) {
    return put(Json(std::string(text, length)));
  }
  bool StartObject() { return open(true); }
  bool Key(const char* text, rapidjson::SizeType length, bool) {
    frames_[depth_ - 1].key.assign(text, length);
    return true;
  }
  bool EndObject(rapidjson::SizeType) { return put(close_object()); }
  bool StartArray() { return open(false); }
  bool EndArray(rapidjson::SizeType) { return put(close_array()); }

 private:
  static Json number_from_text(std::string_view text) {
    if (text == "NaN" || text == "-NaN") return Json(std::numeric_limits<double>::quiet_NaN());
    if (text == "Infinity" || text == "Inf") return Json(std::numeric_limits<double>::infinity());
    if (text == "-Infinity" || text == "-Inf")
      return Json(-std::numeric_limits<double>::infinity());
    const char* first = text.data();
    const char* last = text.data() + text.size();
    const bool whole = text.find_first_of(".eE") == std::string_view::npos;
    if (whole) {
      std::int64_t i = 0;
      auto [end, ec] = std::from_chars(first, last, i);
      if (ec == std::errc{} && end == last) return Json(i);
      std::uint64_t u = 0;
      auto [uend, uec] = std::from_chars(first, last, u);
      if (uec == std::errc{} && uend == last) return Json(u);
      // Too large for 64 bits: kept as the nearest real.
    }
    double d = 0.0;
    auto [end, ec] = std::from_chars(first, last, d);
    if (ec == std::errc::result_out_of_range)
      return Json(std::strtod(std::string(text).c_str(), nullptr));
    return Json(d);
  }

  bool open(bool is_object) {
    if (depth_ >= MAX_DEPTH) {
      failure = "JSON nesting is too deep.";
      return false;
    }
    if (depth_ == frames_.size()) frames_.emplace_back();
    frames_[depth_++].is_object = is_object;
    return true;
  }

  Json close_array() {
    Frame& frame = frames_[--depth_];
    Json array(Json::value_t::array);
    auto& values = array.get_ref<Json::array_t&>();
    values.reserve(frame.elements.size());
    std::move(frame.elements.begin(), frame.elements.end(), std::back_inserter(values));
    frame.elements.clear();
    return array;
  }

  Json close_object() {
    Frame& frame = frames_[--depth_];
    Json object(Json::value_t::object);
    auto& storage = static_cast<ObjectStorage&>(object.get_ref<Json::object_t&>());
    storage.reserve(frame.members.size());
    for (auto& [key, value] : frame.members) storage.emplace_back(std::move(key), std::move(value));
    frame.members.clear();
    frame.index.clear();
    return object;
  }

  bool put(Json value) {
    if (depth_ == 0) {
      root = std::move(value);
      return true;
    }
    Frame& top = frames_[depth_ - 1];
    if (top.is_object) {
      put_member(top, std::move(value));
    } else {
      top.elements.push_back(std::move(value));
    }
    return true;
  }

  // A repeated key keeps its last value at the position of its first occurrence.
  static void put_member(Frame& frame, Json value) {
    auto& members = frame.members;
    if (members.size() < INDEXED_OBJECT_SIZE) {
      for (auto& [k, v] : members) {
        if (k == frame.key) {
          v = std::move(value);
          return;
        }
      }
    } else {
      if (frame.index.empty()) {
        for (std::size_t i = 0; i < members.size(); ++i) frame.index.emplace(members[i].first, i);
      }
      const auto [found, added] = frame.index.try_emplace(frame.key, members.size());
      if (!added) {
        members[found->second].second = std::move(value);
        return;
      }
    }
    members.emplace_back(std::move(frame.key), std::move(value));
  }

  std::vector<Frame> frames_;  // frames_[0, depth_) are open
  std::size_t depth_ = 0;
};

bool is_ascii(std::string_view text) {
  std::uint64_t bits = 0;  // eight bytes at a time: a large project is tens of megabytes
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + i, 8);
    bits |= word;
  }
  for (; i < text.size(); ++i) bits |= static_cast<unsigned char>(text[i]);
  return (bits & 0x8080808080808080u) == 0;
}

}  // namespace

void append_json(const Json& value, std::string& out) {
  const std::size_t start = out.size();
  try {
    append_value(value, out);
  } catch (...) {
    out.resize(start);  // a refusal writes nothing
    throw;
  }
}

std::string write_json(const Json& value) {
  std::string out;
  out.reserve(estimated_size(value));
  append_value(value, out);
  return out;
}

void append_text(std::string_view text, std::string& out) { append_string(out, text); }

Json read_json(std::string_view text) {
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  constexpr unsigned FLAGS = rapidjson::kParseNanAndInfFlag | rapidjson::kParseIterativeFlag |
                             rapidjson::kParseNumbersAsStringsFlag;
  Builder builder;
  rapidjson::MemoryStream stream(text.data(), text.size());
  rapidjson::Reader reader;
  // Text of ASCII bytes alone, as the writer makes it, cannot hold bad UTF-8: only other
  // text pays for the tokenizer's check.
  const rapidjson::ParseResult result =
      is_ascii(text) ? reader.Parse<FLAGS>(stream, builder)
                     : reader.Parse<FLAGS | rapidjson::kParseValidateEncodingFlag>(stream, builder);
  if (!result) {
    if (!builder.failure.empty()) throw ValueError(builder.failure);
    std::string message = "Invalid JSON: ";
    message += rapidjson::GetParseError_En(result.Code());
    message += " (at byte " + std::to_string(result.Offset()) + ").";
    throw ValueError(message);
  }
  // The tokenizer takes a NUL byte for the end of the text; anything after it is trailing text.
  if (stream.Tell() != text.size())
    throw ValueError("Invalid JSON: unexpected text after the value.");
  return std::move(builder.root);
}

}  // namespace core

/*
 * Splits CSV text into columns of byte ranges, and reads or writes single values. read_csv finds
 * the header, then walks the text with one position that read_field moves past a comma or a line
 * end. The field readers throw refusals without a place; read_csv notes the position before each
 * data field and adds it when it catches one. Content is copied out of the text when field_text is
 * asked for it, which is also when doubled quotes are undone.
 */
#include "core/csv.hpp"

#include "core/errors.hpp"
#include "core/text.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <system_error>
#include <unordered_set>

namespace core {
namespace {
constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";
constexpr std::uint64_t LARGEST_EXACT_WHOLE = std::uint64_t{1} << 53;

struct ReadField {
  CsvField field;
  bool ends_line = false;  // false: a comma follows
  std::size_t next = 0;    // where the next field or line starts
};

// A line ends at LF, at CR LF, or at a CR that is the last byte of the text.
bool is_line_end(std::string_view text, std::size_t pos) {
  // The end of the text counts as a line end, so a last line without LF still closes its record.
  if (pos >= text.size()) return true;
  if (text[pos] == '\n') return true;
  return text[pos] == '\r' && (pos + 1 == text.size() || text[pos + 1] == '\n');
}

// Where the line that ends at `pos` is left behind (past LF or CR LF).
std::size_t past_line_end(std::string_view text, std::size_t pos) {
  // Expects `pos` to be at a line end. For CR LF the CR is stepped over here and the LF below; at
  // the end of the text the position stays put.
  if (pos < text.size() && text[pos] == '\r') ++pos;
  return pos < text.size() ? pos + 1 : pos;
}

// The bound is what ends skip_empty_lines: at the end of the text is_line_end is true but
// past_line_end no longer advances, so the loop would spin.
bool is_empty_line(std::string_view text, std::size_t pos) {
  return pos < text.size() && is_line_end(text, pos);
}

// The casts to 32 bits lose nothing, because read_csv refuses longer texts before any field is
// read.
CsvField make_field(std::size_t begin, std::size_t end, bool escaped) {
  return {.offset = static_cast<std::uint32_t>(begin),
          .size = static_cast<std::uint32_t>(end - begin),
          .escaped = escaped};
}

// `pos` is at the opening quote. For "a""b", with its comma, the pair at bytes 2 and 3 sets
// `escaped` and moves the scan to 4; the quote at 5 closes the field, giving offset 1, size 4 and
// next 7.
ReadField read_quoted(std::string_view text, std::size_t pos) {
  const std::size_t begin = pos + 1;
  bool escaped = false;
  std::size_t scan = begin;
  for (;;) {
    const void* hit = std::memchr(text.data() + scan, '"', text.size() - scan);
    if (hit == nullptr) throw ValueError(CSV_UNCLOSED_QUOTE);
    const std::size_t quote = static_cast<const char*>(hit) - text.data();
    if (quote + 1 < text.size() && text[quote + 1] == '"') {
      escaped = true;
      scan = quote + 2;
      continue;
    }
    const std::size_t after = quote + 1;
    const CsvField field = make_field(begin, quote, escaped);
    if (after < text.size() && text[after] == ',') return {field, false, after + 1};
    if (is_line_end(text, after)) return {field, true, past_line_end(text, after)};
    throw ValueError(CSV_TEXT_AFTER_QUOTE);
  }
}

// Commas and LF stop the scan, a CR does not, so a CR in the middle of a field stays part of it.
// At the end of the text this returns an empty field that ends the line, which is how "a," yields
// two fields.
ReadField read_unquoted(std::string_view text, std::size_t pos) {
  const char* data = text.data();
  std::size_t end = pos;
  while (end < text.size() && data[end] != ',' && data[end] != '\n') {
    if (data[end] == '"') throw ValueError(CSV_STRAY_QUOTE);
    ++end;
  }
  if (end < text.size() && data[end] == ',') return {make_field(pos, end, false), false, end + 1};
  const std::size_t next = end < text.size() ? end + 1 : end;
  // `next` is already fixed at this point, so dropping the CR shortens the field without moving
  // the reading position.
  if (end > pos && data[end - 1] == '\r') --end;  // CR LF, or a CR that ends the text
  return {make_field(pos, end, false), true, next};
}

ReadField read_field(std::string_view text, std::size_t pos) {
  if (pos < text.size() && text[pos] == '"') return read_quoted(text, pos);
  return read_unquoted(text, pos);
}

std::size_t skip_empty_lines(std::string_view text, std::size_t pos) {
  while (is_empty_line(text, pos)) pos = past_line_end(text, pos);
  return pos;
}

// Counts each LF, also those inside quoted fields, so line numbers match the physical lines of the
// file.
std::size_t count_line_breaks(std::string_view text) {
  std::size_t count = 0;
  const char* at = text.data();
  const char* end = text.data() + text.size();
  while (const void* hit = std::memchr(at, '\n', end - at)) {
    ++count;
    at = static_cast<const char*>(hit) + 1;
  }
  return count;
}

// Where reading stopped, for a refusal of the reader.
struct ReadPosition {
  std::size_t offset = 0;
  std::size_t column = SIZE_MAX;  // SIZE_MAX while the header is read
};

RecordPlace reader_place(const CsvText& csv, ReadPosition at) {
  RecordPlace place{.line = line_at(csv.text, at.offset),
                    .value = std::string(line_around(csv.text, at.offset))};
  // The column stays unset for a header refusal and for a surplus field, whose index equals the
  // header's width.
  if (at.column < csv.header.size()) place.column = csv.header[at.column];
  return place;
}

std::vector<std::string> read_header(const CsvText& csv, std::size_t& pos) {
  std::vector<std::string> names;
  for (;;) {
    const ReadField read = read_field(csv.text, pos);
    names.push_back(field_text(csv, read.field));
    pos = read.next;
    if (read.ends_line) break;
  }
  // A hash set keeps a header of a million columns linear; sorting it compared long prefixes.
  std::unordered_set<std::string_view> seen;
  // The set holds views into `names`, so it is filled only after the last push_back: a growing
  // vector would move its strings and leave the views dangling.
  seen.reserve(names.size());
  for (const std::string& name : names) {
    if (!seen.insert(name).second) {
      throw ImportError(CSV_DUPLICATE_NAME, {.line = csv.header_line, .column = name});
    }
  }
  return names;
}

std::size_t skip_digits(std::string_view text, std::size_t pos) {
  while (pos < text.size() && is_digit(text[pos])) ++pos;
  return pos;
}

// Digits with an optional sign whose magnitude a double holds exactly. Decided on the
// digits: 2^53 + 1 reads as the double 2^53.
bool is_exact_whole(std::string_view text) {
  // Needs a non-empty text, which parse_number ensures by having found a digit first.
  const std::size_t sign = text[0] == '+' || text[0] == '-' ? 1 : 0;
  std::uint64_t magnitude = 0;
  const auto [end, error] =
      std::from_chars(text.data() + sign, text.data() + text.size(), magnitude);
  return error == std::errc{} && magnitude <= LARGEST_EXACT_WHOLE;
}

bool needs_quotes(std::string_view value) {
  if (value.starts_with(BYTE_ORDER_MARK)) return true;
  return value.find_first_of(",\"\r\n") != std::string_view::npos;
}
}  // namespace

CsvText read_csv(std::string_view text, std::size_t max_stored_rows) {
  if (text.empty()) throw ValueError(CSV_EMPTY);
  if (text.size() >= std::numeric_limits<std::uint32_t>::max()) throw ValueError(CSV_TOO_LARGE);
  CsvText csv{.text = text};
  std::size_t pos = header_start(text);
  if (pos >= text.size()) throw ValueError(CSV_NO_HEADER);
  csv.header_line = line_at(text, pos);
  ReadPosition at{.offset = pos};
  try {
    csv.header = read_header(csv, pos);

    const std::size_t width = csv.header.size();
    // Line breaks plus one is an upper bound on the rows, since the header, empty lines and breaks
    // inside quotes count too. It only sizes the reserve.
    const std::size_t expected_rows = std::min(count_line_breaks(text) + 1, max_stored_rows);
    csv.columns.resize(width);
    for (std::vector<CsvField>& column : csv.columns) column.reserve(expected_rows);

    for (pos = skip_empty_lines(text, pos); pos < text.size(); pos = skip_empty_lines(text, pos)) {
      // Rows past the limit still go through read_field, so their quoting and width are checked
      // like those of stored rows.
      const bool store = csv.row_count < max_stored_rows;
      std::size_t column = 0;
      for (bool ends_line = false; !ends_line; ++column) {
        at = {.offset = pos, .column = column};
        const ReadField read = read_field(text, pos);
        // Tested after the read, so a quoting error in a surplus field is reported first, and
        // before the store, which would index past the last column.
        if (column == width) throw ValueError(CSV_TOO_MANY_FIELDS);
        if (store) csv.columns[column].push_back(read.field);
        ends_line = read.ends_line;
        pos = read.next;
      }
      // Short rows are padded with empty fields, so a row index means the same record in every
      // column.
      for (; store && column < width; ++column) csv.columns[column].push_back(CsvField{});
      ++csv.row_count;
    }
  } catch (const ImportError&) {
    // A duplicate name already carries its own place; the handler below would replace it with the
    // start of the header.
    throw;
  } catch (const ValueError& error) {
    throw ImportError(error.what(), reader_place(csv, at));
  }
  return csv;
}

std::size_t header_start(std::string_view text) {
  return skip_empty_lines(text, text.starts_with(BYTE_ORDER_MARK) ? BYTE_ORDER_MARK.size() : 0);
}

std::string_view line_around(std::string_view text, std::size_t offset) {
  // Searching from offset − 1 keeps an offset that sits on an LF in the line it ends. In
  // "ab\ncd\r\n", offset 4 gives begin 3 and, without the CR, the text "cd".
  const std::size_t before = offset == 0 ? std::string_view::npos : text.rfind('\n', offset - 1);
  const std::size_t begin = before == std::string_view::npos ? 0 : before + 1;
  std::size_t end = std::min(text.find('\n', offset), text.size());
  if (end > begin && text[end - 1] == '\r') --end;
  return text.substr(begin, end - begin);
}

std::size_t line_at(std::string_view text, std::size_t offset) {
  // Rescans the text from its start on each call, so calling this for every row would cost
  // quadratic time.
  return count_line_breaks(text.substr(0, offset)) + 1;
}

std::size_t record_line(const CsvText& csv, std::size_t row) {
  // Every row reads its first field, so that one always points into the row's first line.
  return line_at(csv.text, csv.columns.front()[row].offset);
}

std::string_view raw_field(const CsvText& csv, CsvField field) {
  return csv.text.substr(field.offset, field.size);
}

std::string field_text(const CsvText& csv, CsvField field) {
  const std::string_view raw = raw_field(csv, field);
  if (!field.escaped) return std::string(raw);
  std::string text;
  text.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    text.push_back(raw[i]);
    if (raw[i] == '"') ++i;  // the second quote of a doubled pair
  }
  return text;
}

// Checks the notation by hand before converting, because from_chars alone would also take "inf"
// and "nan". For "+1.5e3" it counts two digits, passes the exponent and converts "1.5e3" to 1500,
// not whole.
std::optional<CsvNumber> parse_number(std::string_view text) {
  text = trim_blanks(text);
  std::size_t pos = 0;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
  const std::size_t integer_end = skip_digits(text, pos);
  std::size_t digits = integer_end - pos;
  pos = integer_end;
  const bool has_point = pos < text.size() && text[pos] == '.';
  if (has_point) {
    const std::size_t fraction_end = skip_digits(text, pos + 1);
    digits += fraction_end - (pos + 1);
    pos = fraction_end;
  }
  // Refuses a lone sign or point, and an exponent with no digits before it.
  if (digits == 0) return std::nullopt;
  const bool has_exponent = pos < text.size() && (text[pos] == 'e' || text[pos] == 'E');
  if (has_exponent) {
    ++pos;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
    const std::size_t exponent_end = skip_digits(text, pos);
    if (exponent_end == pos) return std::nullopt;
    pos = exponent_end;
  }
  if (pos != text.size()) return std::nullopt;

  // from_chars takes no leading plus.
  const char* first = text.data() + (text[0] == '+' ? 1 : 0);
  const char* last = text.data() + text.size();
  double value = 0;
  const auto [end, error] = std::from_chars(first, last, value);
  if (error != std::errc{} || end != last) return std::nullopt;
  // Whole depends on the notation, not the value: "5" is whole, "5.0" and "5e0" are not.
  return CsvNumber{.value = value, .whole = !has_point && !has_exponent && is_exact_whole(text)};
}

void append_csv_field(std::string& out, std::string_view value) {
  if (!needs_quotes(value)) {
    out.append(value);
    return;
  }
  out.push_back('"');
  for (const char c : value) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}

}  // namespace core

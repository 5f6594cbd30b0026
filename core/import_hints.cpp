/*
 * Turns a failed import into advice on how to repair the file. The start of the text is checked
 * first, and a file that is not text gets that single hint. Otherwise the header is searched for a
 * wrong separator, and the error message, together with the column, value and earlier line
 * recorded for it, selects further hints. Messages are matched against shared constants, so a
 * reworded error must keep using the same constant or its hint disappears. An empty list means
 * that nothing more specific is known.
 */
#include "core/import_hints.hpp"

#include "core/csv.hpp"
#include "core/table.hpp"
#include "core/text.hpp"

#include <algorithm>
#include <cstring>
#include <optional>

namespace core {
namespace {

constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

constexpr const char* ZIP_ARCHIVE =
    "The file is a zip archive, such as an Excel workbook, not CSV text; save the sheet as CSV.";
constexpr const char* OFFICE_DOCUMENT =
    "The file is an older Excel workbook or another Office document, not CSV text; save the "
    "sheet as CSV.";
constexpr const char* UTF16_TEXT = "The file is UTF-16 text; save it as CSV in UTF-8.";
constexpr const char* ZERO_BYTES =
    "The file holds zero bytes, so it is not text; save it as CSV in UTF-8.";
constexpr const char* SEMICOLONS =
    "The header is separated by semicolons; fields must be separated by commas.";
constexpr const char* TABS = "The header is separated by tabs; fields must be separated by commas.";
constexpr const char* DECIMAL_COMMAS =
    "Numbers must be written with a decimal point and no thousands separator: 12.5, not 12,5.";
constexpr const char* QUOTE_COMMAS = "A text that holds a comma must be enclosed in double quotes.";
constexpr const char* DATE_ORDER =
    "Write dates as YYYY-MM-DD, such as 2026-01-31; dates with the day or month first are not "
    "read.";
constexpr const char* DATE_NUMBER =
    "The date is a spreadsheet day number; format the date column as YYYY-MM-DD before saving "
    "the CSV.";
constexpr const char* UPTIME_PERCENT =
    "uptime_hours holds the hours on production (0 to 24), not a percentage of the day.";
constexpr const char* EMPTY_NUMBER = "Write 0 where the well did not produce.";
constexpr const char* SPLIT_FILE =
    "Split the file into parts of at most 200,000 rows, such as by field or by year.";

bool has_decimal_comma(std::string_view text) {
  // Digits are required on both sides, so "12,5" and "1,234" match but "a,5" and "1, 2" do not.
  // Writing i + 1 < size avoids a wrap on empty text.
  for (std::size_t i = 1; i + 1 < text.size(); ++i) {
    if (text[i] == ',' && is_digit(text[i - 1]) && is_digit(text[i + 1])) return true;
  }
  return false;
}

// Starts of files that are not text at all.
std::optional<const char*> binary_kind(std::string_view text) {
  if (text.empty()) return std::nullopt;  // and memchr is never handed a null pointer
  if (text.starts_with("PK\x03\x04")) return ZIP_ARCHIVE;
  if (text.starts_with("\xD0\xCF\x11\xE0")) return OFFICE_DOCUMENT;
  // This must precede the zero-byte test: plain Latin letters in UTF-16 contain zero bytes and
  // would get the vaguer hint.
  if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF")) return UTF16_TEXT;
  if (std::memchr(text.data(), '\0', text.size()) != nullptr) return ZERO_BYTES;
  return std::nullopt;
}

std::string_view header_text(std::string_view text) {
  const std::size_t start = header_start(text);
  // Text without a header line gives an empty view, for which the separator counts are all 0 and
  // no separator is suspected.
  return start < text.size() ? line_around(text, start) : std::string_view{};
}

// A separator is suspected when the header holds more of it than commas.
std::optional<const char*> separator_hint(std::string_view header) {
  const auto count = [&](char c) { return std::count(header.begin(), header.end(), c); };
  const auto commas = count(',');
  // "a;b;c" has two semicolons against no commas and is reported; "a;b,c" is a tie and is not.
  if (count(';') > commas) return SEMICOLONS;
  if (count('\t') > commas) return TABS;
  return std::nullopt;
}

// Reduces a name to the form it is compared in: leading byte-order marks go first, then blanks,
// then A-Z become lower case. A mark followed by " Date " becomes "date". Other letters are left
// unchanged.
std::string folded(std::string_view name) {
  while (name.starts_with(BYTE_ORDER_MARK)) name.remove_prefix(BYTE_ORDER_MARK.size());
  name = trim_blanks(name);
  std::string out(name);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// For each required name the header lacks, a header name that means it but is written
// otherwise: another letter case, blanks around it, a byte-order mark before it.
void add_name_hints(std::string_view header, std::vector<std::string>& hints) {
  std::vector<std::string> names;
  try {
    names = read_csv(header).header;
  } catch (const ValueError&) {
    // A header that cannot be read as CSV offers no names to compare, and the hints must not raise
    // a second error over the first.
    return;
  }
  for (const std::string_view wanted : REQUIRED) {
    // A required name that is present exactly needs no hint, even if a variant of it also occurs.
    if (std::find(names.begin(), names.end(), wanted) != names.end()) continue;
    for (const std::string& name : names) {
      if (folded(name) != wanted) continue;
      // The mark is invisible when printed, so quoting the name as in the other hint would show
      // two names that look the same.
      if (name.find(BYTE_ORDER_MARK) != std::string::npos) {
        hints.push_back("The column name " + std::string(wanted) +
                        " starts with an invisible byte-order mark; save the file once more as "
                        "CSV in UTF-8.");
      } else {
        hints.push_back("Column names must match exactly: write " + std::string(wanted) +
                        ", not \"" + name + "\".");
      }
      // One hint per required name is enough, so later variants are passed over.
      break;
    }
  }
}

bool is_whole_number(std::string_view text) {
  // all_of is true for empty text, so emptiness is ruled out first.
  return !text.empty() && std::all_of(text.begin(), text.end(), is_digit);
}

void add_date_hints(std::string_view value, std::vector<std::string>& hints) {
  value = trim_blanks(value);
  // "45000" is taken for a day number and "31.01.2026" for a wrong order. A value such as
  // "2026-13-01" matches neither and gets no hint.
  if (is_whole_number(value)) {
    hints.push_back(DATE_NUMBER);
  } else if (value.find_first_of("/.") != std::string_view::npos) {
    hints.push_back(DATE_ORDER);
  }
}

bool is_numeric_column(std::string_view column) {
  // The columns are picked by position, so reordering REQUIRED changes which ones count as
  // numeric.
  return column == REQUIRED[2] || column == REQUIRED[3] || column == REQUIRED[4] ||
         column == REQUIRED[5];
}

}  // namespace

std::vector<std::string> import_hints(std::string_view text, std::string_view message,
                                      const RecordPlace& place) {
  if (const auto kind = binary_kind(text)) return {*kind};

  std::vector<std::string> hints;
  const std::string_view header = header_text(text);
  const std::optional<const char*> separator = separator_hint(header);
  // A wrong separator does not end the search, but it silences the quoting and column name hints
  // below, whose errors it may itself have caused.
  if (separator) hints.push_back(*separator);

  // An absent value or column becomes an empty view, so the tests below need no check of their
  // own.
  const std::string_view value = place.value ? std::string_view{*place.value} : std::string_view{};
  const std::string_view column =
      place.column ? std::string_view{*place.column} : std::string_view{};
  // A line with more fields than the header: a comma inside a number or a text split it.
  const bool too_many_fields = message == CSV_TOO_MANY_FIELDS;
  if ((too_many_fields || is_numeric_column(column)) && has_decimal_comma(value)) {
    hints.push_back(DECIMAL_COMMAS);
  }
  // This can join the decimal comma hint, because the extra field may come from a number or from a
  // text.
  if (too_many_fields && !separator) hints.push_back(QUOTE_COMMAS);

  if (message.starts_with(MISSING_COLUMNS) && !separator) add_name_hints(header, hints);
  if (message == INVALID_DATE) add_date_hints(value, hints);
  if (message == UPTIME_OVER_DAY) {
    const std::optional<CsvNumber> hours = parse_number(value);
    // Up to 100 the number may be a percentage, as with 96; for 2400 that reading makes no sense
    // and no hint is given.
    if (hours && hours->value <= 100) hints.push_back(UPTIME_PERCENT);
  }
  // Blanks count as empty here, while a value such as "n/a" does not, since writing 0 for it could
  // be wrong.
  if (is_numeric_column(column) && message.ends_with(BAD_NUMBERS) && trim_blanks(value).empty()) {
    hints.push_back(EMPTY_NUMBER);
  }
  // Without the earlier line there is nothing to point to, so the hint is left out.
  if (message == DUPLICATE_RECORDS && place.earlier_line) {
    hints.push_back("Line " + std::to_string(*place.earlier_line) +
                    " holds the same well and day.");
  }
  if (message == TOO_MANY_ROWS) hints.push_back(SPLIT_FILE);
  return hints;
}

}  // namespace core

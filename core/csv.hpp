// core/csv.hpp — a CSV reader that indexes fields in place instead of copying them, the
// number notation that decides a column's kind, and the writer's quoting.
//
// Accepted text: comma-separated fields; a field in double quotes may hold commas, line
// breaks and doubled quotes (""). Lines end with LF or CR LF (a CR that ends the text
// also ends the line). A leading UTF-8 byte-order mark is skipped, and lines that are
// entirely empty are skipped everywhere, also before the header. The first line is the
// header. A row with fewer fields than the header has its trailing fields missing; a
// row with more is refused. An empty field, quoted ("") or not, is a missing value.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace core {

// The reader's own refusals: one sentence each, naming no row or value. A refusal inside
// the text is an ImportError whose place holds the line where reading stopped, the column
// being read (none past the header's last one) and that line's text.
inline constexpr const char* CSV_EMPTY = "The CSV text is empty.";
inline constexpr const char* CSV_NO_HEADER = "The CSV text has no header line.";
inline constexpr const char* CSV_UNCLOSED_QUOTE = "A quoted CSV field is never closed.";
inline constexpr const char* CSV_TEXT_AFTER_QUOTE =
    "A quoted CSV field is followed by text before the next comma or line end.";
inline constexpr const char* CSV_STRAY_QUOTE =
    "A double quote appears in a CSV field that is not enclosed in quotes.";
inline constexpr const char* CSV_TOO_MANY_FIELDS = "A CSV row has more fields than the header.";
inline constexpr const char* CSV_DUPLICATE_NAME = "The CSV header names a column twice.";
inline constexpr const char* CSV_TOO_LARGE = "The CSV text is too large to read.";

// One field's place in the text: its content without the enclosing quotes.
struct CsvField {
  std::uint32_t offset = 0;
  std::uint32_t size = 0;  // 0 for a missing value
  bool escaped = false;    // the content still holds doubled quotes
};

// The text split into columns. Fields point into `text`, which must outlive this.
struct CsvText {
  std::string_view text{};
  std::vector<std::string> header{};             // column names, in order
  std::vector<std::vector<CsvField>> columns{};  // one per name, the stored rows
  std::size_t row_count = 0;                     // every data row, stored or not
  std::size_t header_line = 1;                   // 1-based line of the file
};

// Splits `text` into columns. Rows past the first `max_stored_rows` are checked and
// counted but not stored. Throws ValueError with one of the CSV_ sentences.
CsvText read_csv(std::string_view text, std::size_t max_stored_rows = SIZE_MAX);

// Where the header line starts: past a byte-order mark and empty lines (text.size() when
// there is none).
std::size_t header_start(std::string_view text);

// The text of the line that holds byte `offset`, without its line end.
std::string_view line_around(std::string_view text, std::size_t offset);

// The 1-based line of the file that holds byte `offset`.
std::size_t line_at(std::string_view text, std::size_t offset);

// The 1-based line of the file where stored row `row` starts.
std::size_t record_line(const CsvText& csv, std::size_t row);

// The field's content as it stands in the text: doubled quotes are still doubled.
std::string_view raw_field(const CsvText& csv, CsvField field);

// The field's content with doubled quotes made single.
std::string field_text(const CsvText& csv, CsvField field);

// A number read from a field. `whole` is true when it was written with an optional sign
// and digits only, and its magnitude is at most 2^53 (so the double holds it exactly).
struct CsvNumber {
  double value = 0;
  bool whole = false;
};

// Reads an optional sign, digits with an optional fraction (".5" and "5." too) and an
// optional exponent, with blanks (space, tab) around it ignored. Returns nullopt for
// anything else, including "inf", "nan" and values beyond the range of a double.
std::optional<CsvNumber> parse_number(std::string_view text);

// Appends `value` as one field, in quotes when it holds a comma, a quote, CR or LF, or
// starts with a byte-order mark (which the reader would skip at the start of a text).
void append_csv_field(std::string& out, std::string_view value);

}  // namespace core

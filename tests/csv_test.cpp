/*
 * Feeds small literal texts to the CSV reader, the number parser and the field writer and compares
 * what comes back. Most tests loop over a table of cases, with SCOPED_TRACE naming the case that
 * failed. Accepted texts go through rows_of, which turns the stored columns back into rows, and
 * most refused ones through refusal_of, whose message is compared with a core constant. The
 * writer's cases mirror the reader's rules: a value is quoted where reading it back bare would
 * change or break it.
 */
#include "core/csv.hpp"

#include "core/errors.hpp"

#include "support/error_text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {
// Every stored row as its unescaped texts, missing values as "".
std::vector<std::vector<std::string>> rows_of(const core::CsvText& csv) {
  std::vector<std::vector<std::string>> rows;
  // Goes by the size of the first column, not by row_count, which also counts rows that were read
  // but not stored. The check for no columns keeps columns[0] valid.
  for (std::size_t row = 0; !csv.columns.empty() && row < csv.columns[0].size(); ++row) {
    std::vector<std::string> fields;
    for (const auto& column : csv.columns) fields.push_back(core::field_text(csv, column[row]));
    rows.push_back(fields);
  }
  return rows;
}

std::string refusal_of(std::string_view text) {
  return testing_support::error_text<core::ValueError>([&] { core::read_csv(text); });
}

using Rows = std::vector<std::vector<std::string>>;

TEST(ReadCsv, SplitsQuotedFieldsLinesAndShortRows) {
  struct Case {
    const char* reason;
    std::string_view text;
    std::vector<std::string> header;
    Rows rows;
  };
  // Only truly empty lines are skipped: a line holding one blank is a row with the field " ". A CR
  // inside a field stays data unless LF follows or the text ends there, and inside quotes even CR
  // LF is kept.
  const Case cases[] = {
      {"quoted comma, doubled quote, line breaks",
       "a,b\r\n\"x,y\",\"say \"\"hi\"\"\"\n\"1\r\n2\",\"\"",
       {"a", "b"},
       {{"x,y", "say \"hi\""}, {"1\r\n2", ""}}},
      {"byte-order mark and empty lines everywhere",
       "\xEF\xBB\xBF\n\r\na,b\n\n1,2\r\n\r\n",
       {"a", "b"},
       {{"1", "2"}}},
      {"short row padded, trailing comma is a field",
       "a,b,c\n1\n1,\n",
       {"a", "b", "c"},
       {{"1", "", ""}, {"1", "", ""}}},
      {"lone CR is data, CR at the very end is a line end",
       "a,b\nx\ry,z\r",
       {"a", "b"},
       {{"x\ry", "z"}}},
      {"blank line is a row, not an empty line", "a\n \n", {"a"}, {{" "}}},
      {"header only, no final line break", "a,b", {"a", "b"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    const core::CsvText csv = core::read_csv(c.text);
    EXPECT_EQ(csv.header, c.header);
    EXPECT_EQ(rows_of(csv), c.rows);
    EXPECT_EQ(csv.row_count, c.rows.size());
  }
}

TEST(ReadCsv, EmptyFieldsAreMissing) {
  // Three fields: nothing at all, an empty quoted field, and a quoted field holding one doubled
  // quote. The first two both count as missing, so quoting does not tell an empty text from an
  // absent one.
  const core::CsvText csv = core::read_csv("a,b,c\n,\"\",\"\"\"\"\n");
  EXPECT_EQ(csv.columns[0][0].size, 0u);
  EXPECT_EQ(csv.columns[1][0].size, 0u);
  EXPECT_EQ(core::field_text(csv, csv.columns[2][0]), "\"");  // a quote, not missing
}

TEST(ReadCsv, CountsRowsPastTheStoredOnesAndStillChecksThem) {
  const core::CsvText csv = core::read_csv("a\n1\n2\n3\n", 2);
  EXPECT_EQ(csv.row_count, 3u);
  EXPECT_EQ(csv.columns[0].size(), 2u);
  EXPECT_EQ(refusal_of("a\n1\n2\n\"3\n"), core::CSV_UNCLOSED_QUOTE);
  // Only the first row is stored here, yet the two fields in the third row still throw: the limit
  // saves storage, not checking.
  EXPECT_THROW(core::read_csv("a\n1\n2\n3,4\n", 1), core::ValueError);
}

TEST(ReadCsv, RefusesTextThatIsNotCsv) {
  struct Case {
    const char* reason;
    std::string_view text;
    const char* message;
  };
  // A closing quote must be followed directly by a comma or a line end, so even a blank after it
  // is refused. Empty text and text without a header have separate messages.
  const Case cases[] = {
      {"empty text", "", core::CSV_EMPTY},
      {"only empty lines", "\xEF\xBB\xBF\r\n\n", core::CSV_NO_HEADER},
      {"unclosed quote", "a,b\n1,\"2\n", core::CSV_UNCLOSED_QUOTE},
      {"text after closing quote", "a,b\n\"1\"x,2\n", core::CSV_TEXT_AFTER_QUOTE},
      {"blank after closing quote", "a,b\n\"1\" ,2\n", core::CSV_TEXT_AFTER_QUOTE},
      {"quote inside unquoted field", "a,b\n1\"2,3\n", core::CSV_STRAY_QUOTE},
      {"more fields than header", "a,b\n1,2,3\n", core::CSV_TOO_MANY_FIELDS},
      {"repeated header name", "a,b,a\n1,2,3\n", core::CSV_DUPLICATE_NAME},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    EXPECT_EQ(refusal_of(c.text), c.message);
  }
}

TEST(ParseNumber, ReadsTheNotationAndTellsWholeNumbers) {
  struct Case {
    std::string_view text;
    double value;
    bool whole;
  };
  // `whole` follows the notation as well as the value: 24.0 and 1e3 are not whole.
  // 9007199254740993 rounds to 2^53 as a double, so it is read but no longer called whole.
  const Case cases[] = {
      {"42", 42, true},
      {"+7", 7, true},
      {"-0", 0, true},
      {"007", 7, true},
      {" \t12 ", 12, true},                             // blanks around are ignored
      {"9007199254740992", 9007199254740992.0, true},   // 2^53: still exact
      {"9007199254740993", 9007199254740992.0, false},  // beyond 2^53 it is not
      {"24.0", 24, false},
      {".5", 0.5, false},
      {"5.", 5, false},
      {"1e3", 1000, false},
      {"-2.5E-3", -0.0025, false},
      {"1e+16", 1e16, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<core::CsvNumber> number = core::parse_number(c.text);
    ASSERT_TRUE(number.has_value());
    EXPECT_EQ(number->value, c.value);
    EXPECT_EQ(number->whole, c.whole);
  }
}

TEST(ParseNumber, RefusesWhatIsNotANumber) {
  // 1e999 overflows a double and is refused instead of becoming infinity. The last entry is a
  // no-break space and a 1, split in two literals because a hex escape would swallow the 1 as
  // another digit.
  const std::string_view bad[] = {
      "",
      "  ",
      "+",
      "-",
      ".",
      "e5",
      "1e",
      "1e+",
      "1.2.3",
      "1,5",
      "--1",
      "+-1",
      "0x10",
      "inf",
      "-Infinity",
      "nan",
      "1e999",
      "1 2",
      "12a",
      "\xC2\xA0"
      "1",
  };
  for (std::string_view text : bad) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(core::parse_number(text).has_value());
  }
}

TEST(AppendCsvField, QuotesOnlyWhatTheReaderWouldMisread) {
  struct Case {
    std::string_view value;
    std::string_view written;
  };
  // Outer blanks need no quotes because the reader keeps them. A leading byte-order mark does,
  // since the reader drops one at the start of a text.
  const Case cases[] = {
      {"plain text", "plain text"},
      {" padded ", " padded "},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"cr\r", "\"cr\r\""},
      {"\xEF\xBB\xBFmark", "\"\xEF\xBB\xBFmark\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    std::string out;
    core::append_csv_field(out, c.value);
    EXPECT_EQ(out, c.written);
  }
}
}  // namespace

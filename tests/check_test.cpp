// Where an import refusal points, and the hints told beside it.
#include "core/csv.hpp"
#include "core/errors.hpp"
#include "core/import_hints.hpp"
#include "core/table.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {
using core::RecordPlace;

constexpr std::string_view HEADER = "date,well,oil_bpd,water_bpd,gas_mscfd,uptime_hours\n";

// Each row gets its own line break, so the n-th row stands on line n + 1, as long as no row
// contains a break itself.
std::string csv_of(std::initializer_list<std::string_view> rows) {
  std::string text(HEADER);
  for (std::string_view row : rows) text.append(row).push_back('\n');
  return text;
}

struct Refusal {
  std::string message;
  RecordPlace place;
  bool located = false;  // an ImportError rather than a plain ValueError
};

Refusal refusal_of(std::string_view text) {
  // ImportError is caught first so that the handler for plain ValueError cannot take it and lose
  // its place. Other exception types pass through and fail the test.
  try {
    core::load_csv(text);
  } catch (const core::ImportError& error) {
    return {error.what(), error.place(), true};
  } catch (const core::ValueError& error) {
    return {error.what(), {}, false};
  }
  // Accepted text is recorded as a failure, and the empty refusal lets the caller's remaining
  // comparisons run.
  ADD_FAILURE() << "accepted";
  return {};
}

// BAD_NUMBERS is only the tail of the message; the column name goes in front with nothing added
// between them.
std::string bad_numbers(std::string_view column) {
  return std::string(column) + std::string(core::BAD_NUMBERS);
}

// For refusals that point at a single value. It leaves earlier_line at its default, which the case
// of a repeated record sets itself.
RecordPlace at(std::size_t line, std::optional<std::string> well, std::string column,
               std::string value) {
  return {.line = line,
          .well = std::move(well),
          .column = std::move(column),
          .value = std::move(value)};
}

TEST(ImportPlace, NamesTheFirstFailingRecordOfTheRule) {
  struct Case {
    const char* reason;
    std::string text;
    std::string message;
    RecordPlace place;
  };
  RecordPlace duplicate = at(5, "W2", "date", "2026-01-01");
  duplicate.earlier_line = 2;
  const Case cases[] = {
      {"lines counted past empty lines, CR LF and a quoted line break",
       std::string(HEADER) + "2026-01-01,W1,1,1,1,24\r\n\r\n2026-01-02,\"W\n1\",1,1,1,24\n"
                             "2026-01-03,W1,1,1,1,24\n2026-02-30,W1,1,1,1,24\n",
       core::INVALID_DATE, at(7, "W1", "date", "2026-02-30")},
      {"blank well: no identifier to name",
       csv_of({"2026-01-01,W1,1,1,1,24", "2026-01-02,  ,1,1,1,24"}), core::MISSING_WELL,
       at(3, std::nullopt, "well", "  ")},
      {"well trimmed, date value as written",
       csv_of({"2026-01-01,W1,1,1,1,24", " 1/2/2026 , W2 ,1,1,1,24"}), core::INVALID_DATE,
       at(3, "W2", "date", " 1/2/2026 ")},
      {"first subdaily record in file order, not in sorted order",
       csv_of({"2026-01-01,W1,1,1,1,24", "2026-01-02T06:00,W2,1,1,1,24",
               "2026-01-02T06:00,W1,1,1,1,24"}),
       core::NOT_MIDNIGHT, at(3, "W2", "date", "2026-01-02T06:00")},
      {"first repeat in file order, with the line it repeats",
       csv_of({"2026-01-01,W2,1,1,1,24", "2026-01-01,W1,1,1,1,24", "2026-01-02,W1,1,1,1,24",
               "2026-01-01,W2,1,1,1,24", "2026-01-01T00:00Z,W1,1,1,1,24"}),
       core::DUPLICATE_RECORDS, duplicate},
      {"column order wins over row order",
       csv_of({"2026-01-01,W1,1,x,1,24", "2026-01-02,W1,1,1,1,24", "2026-01-03,W1,-2,1,1,24"}),
       bad_numbers("oil_bpd"), at(4, "W1", "oil_bpd", "-2")},
      {"doubled quotes undone in the value", csv_of({"2026-01-01,W1,1,1,\"1\"\"5\",24"}),
       bad_numbers("gas_mscfd"), at(2, "W1", "gas_mscfd", "1\"5")},
      {"short row: the missing value is empty", csv_of({"2026-01-01,W1,1,1,1"}),
       bad_numbers("uptime_hours"), at(2, "W1", "uptime_hours", "")},
      {"uptime over a day", csv_of({"2026-01-01,W1,1,1,1,24", "2026-01-02,W1,1,1,1,95"}),
       core::UPTIME_OVER_DAY, at(3, "W1", "uptime_hours", "95")},
      {"rates without uptime", csv_of({"2026-01-01,W1,0,0,0,0", "2026-01-02,W1,0,0,0.1,0"}),
       core::RATES_WITHOUT_UPTIME, at(3, "W1", "uptime_hours", "0")},
      {"missing columns point at the header line",
       "\n\nDate,well,oil_bpd\n1,2,3\n",
       "Missing columns: date, gas_mscfd, uptime_hours, water_bpd",
       {.line = 3}},
      {"unclosed quote: its line and column",
       csv_of({"2026-01-01,W1,1,1,1,24", "2026-01-02,\"W1,1,1,1,24", "2026-01-03,W1,1,1,1,24"}),
       core::CSV_UNCLOSED_QUOTE,
       {.line = 3, .column = "well", .value = "2026-01-02,\"W1,1,1,1,24"}},
      {"stray quote inside a field",
       csv_of({"2026-01-01,W\"1,1,1,1,24"}),
       core::CSV_STRAY_QUOTE,
       {.line = 2, .column = "well", .value = "2026-01-01,W\"1,1,1,1,24"}},
      {"more fields than the header: no column",
       csv_of({"2026-01-01,W1,1,1,1,24,7"}),
       core::CSV_TOO_MANY_FIELDS,
       {.line = 2, .value = "2026-01-01,W1,1,1,1,24,7"}},
      {"a header naming a column twice",
       "\xEF\xBB\xBF"
       "date,well,date\n",
       core::CSV_DUPLICATE_NAME,
       {.line = 1, .column = "date"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    const Refusal refusal = refusal_of(c.text);
    EXPECT_EQ(refusal.message, c.message);
    EXPECT_TRUE(refusal.located);
    // Compares the whole place, so a member set without need fails as much as a wrong one.
    EXPECT_EQ(refusal.place, c.place);
  }
}

TEST(ImportPlace, RulesWithoutARecordNameNone) {
  // Empty text, blank lines alone and a header without rows hold no record that could be named, so
  // the refusal has a message but no place.
  for (const std::string_view text :
       {std::string_view{}, std::string_view{"\n\r\n"}, std::string_view{HEADER}}) {
    SCOPED_TRACE(text);
    const Refusal refusal = refusal_of(text);
    EXPECT_FALSE(refusal.located);
    EXPECT_FALSE(refusal.message.empty());
  }
}

TEST(ImportPlace, RowLimitPointsAtTheFirstRowTooMany) {
  std::string text(HEADER);
  // The loop writes one row more than the limit. All share a date, so the well names have to
  // differ or the rows would count as repeats.
  for (std::size_t i = 0; i <= core::MAX_ROWS; ++i) {
    text += "2026-01-01,W" + std::to_string(i) + ",1,1,1,24\n";
  }
  const Refusal refusal = refusal_of(text);
  EXPECT_EQ(refusal.message, core::TOO_MANY_ROWS);
  EXPECT_EQ(refusal.place, RecordPlace{.line = core::MAX_ROWS + 2});
}

// Each hint is told by a few words of it, in the order given.
TEST(ImportHints, NameTheUsualMistakes) {
  struct Case {
    const char* reason;
    std::string text;
    // One entry for each expected hint; an empty list means that no hint may be given.
    std::vector<std::string> words;
  };
  // Texts with zero bytes are built with an explicit length, since a plain literal would end at
  // the first zero: 10 bytes for UTF-16 and 24 for the row with a zero in it. An uptime of 95 can
  // be a percentage and gets that hint; 240 cannot and gets none. The unquoted 12,5 turns six
  // fields into seven, so it is refused for its field count and draws two hints. A negative rate
  // is refused like the others but matches no usual mistake.
  const Case cases[] = {
      {"semicolons and decimal commas",
       "date;well;oil_bpd;water_bpd;gas_mscfd;uptime_hours\n2026-01-01;W1;12,5;3;1;24\n",
       {"semicolons", "decimal point"}},
      {"semicolons without a comma in the data",
       "date;well;oil_bpd;water_bpd;gas_mscfd;uptime_hours\n2026-01-01;W1;12;3;1;24\n",
       {"semicolons"}},
      {"tabs",
       "date\twell\toil_bpd\twater_bpd\tgas_mscfd\tuptime_hours\n2026-01-01\tW1\t1\t1\t1\t24\n",
       {"tabs"}},
      {"names in another case or with blanks",
       "Date,\xEF\xBB\xBFwell, oil_bpd ,water_bpd,gas_mscfd,UPTIME_HOURS\n",
       {"write date, not \"Date\"", "byte-order mark", "write oil_bpd, not \" oil_bpd \"",
        "write uptime_hours"}},
      {"a decimal comma in a quoted number",
       csv_of({"2026-01-01,W1,\"12,5\",1,1,24"}),
       {"decimal point"}},
      {"an unquoted comma splits a row",
       csv_of({"2026-01-01,W1,12,5,1,1,24"}),
       {"decimal point", "double quotes"}},
      {"a workbook", "PK\x03\x04\x14\x00\x06\x00", {"zip archive"}},
      {"an old workbook", "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", {"older Excel"}},
      {"UTF-16",
       std::string("\xFF\xFE"
                   "d\0a\0t\0e\0",
                   10),
       {"UTF-16"}},
      {"zero bytes",
       std::string(HEADER) + std::string("2026-01-01,W1,1\0,1,1,24\n", 24),
       {"zero bytes"}},
      {"day first", csv_of({"31/01/2026,W1,1,1,1,24"}), {"YYYY-MM-DD"}},
      {"spreadsheet day number", csv_of({"46023,W1,1,1,1,24"}), {"spreadsheet day number"}},
      {"uptime as a percentage", csv_of({"2026-01-01,W1,1,1,1,95"}), {"not a percentage"}},
      {"uptime far beyond a day", csv_of({"2026-01-01,W1,1,1,1,240"}), {}},
      {"an empty rate", csv_of({"2026-01-01,W1,1,,1,24"}), {"Write 0"}},
      {"the repeated record",
       csv_of({"2026-01-01,W1,1,1,1,24", "2026-01-02,W1,1,1,1,24", "2026-01-02,W1,1,1,1,24"}),
       {"Line 3 holds the same well and day."}},
      {"nothing usual", csv_of({"2026-01-01,W1,-1,1,1,24"}), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    // The hints are derived from the text together with the message and place of its own refusal,
    // so each case has to be refused first.
    const Refusal refusal = refusal_of(c.text);
    const std::vector<std::string> hints =
        core::import_hints(c.text, refusal.message, refusal.place);
    // The counts have to agree before words is indexed by the hint's position. The message guards
    // front(), which must not be called on an empty list.
    ASSERT_EQ(hints.size(), c.words.size()) << (hints.empty() ? "" : hints.front());
    for (std::size_t i = 0; i < hints.size(); ++i) {
      EXPECT_NE(hints[i].find(c.words[i]), std::string::npos) << hints[i];
    }
  }
}

}  // namespace

/*
 * Checks how core::load_csv turns production CSV text into a sorted table or refuses it, and how
 * core::write_csv turns a table back into text. Refusal tests compare the exact message, so a text
 * with two faults shows which rule is applied first. Acceptance tests read the table's parallel
 * columns, where one index means the same row after sorting. The last tests fix the written form
 * and then require that loading it again gives an equal table.
 */
#include "core/table.hpp"

#include "core/csv.hpp"
#include "core/errors.hpp"

#include "support/error_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {
constexpr std::string_view HEADER = "date,well,oil_bpd,water_bpd,gas_mscfd,uptime_hours\n";

// The header of the six required columns followed by `rows`, one per line.
std::string csv_of(std::initializer_list<std::string_view> rows) {
  // With no rows the result is the header line alone, which the "header only" case relies on.
  std::string text(HEADER);
  for (std::string_view row : rows) text.append(row).push_back('\n');
  return text;
}

// `count` distinct valid rows: wells W0, W1, ... on one day.
std::string many_rows(std::size_t count) {
  std::string text(HEADER);
  for (std::size_t i = 0; i < count; ++i)
    text += "2026-01-01,W" + std::to_string(i) + ",1,1,1,24\n";
  return text;
}

// Loads `text` only for its error and returns the message of the core::ValueError; the table
// itself is dropped.
std::string refusal_of(std::string_view text) {
  return testing_support::error_text<core::ValueError>([&] { core::load_csv(text); });
}

// The message starts with the column name, so a test can tell which numeric column was refused.
std::string numbers_message(std::string_view column) {
  return std::string(column) + std::string(core::BAD_NUMBERS);
}

core::Day day(int y, unsigned m, unsigned d) {
  return core::to_day({std::chrono::year{y}, std::chrono::month{m}, std::chrono::day{d}});
}

// The cases with two faults fix the order of the rules: missing columns, no rows, missing well,
// invalid date, time other than midnight, duplicates, bad numbers, uptime over a day, rates
// without uptime. Each rule looks at the whole table before the next one starts, so a later row
// can decide the message.
TEST(LoadCsv, RefusesWithTheFirstRuleThatFails) {
  struct Case {
    const char* reason;
    std::string text;
    std::string message;
  };
  const std::string oil = numbers_message("oil_bpd");
  const std::string gas = numbers_message("gas_mscfd");
  const std::string uptime = numbers_message("uptime_hours");
  // For example, month 13 in the second row loses to the empty well in the third. Among the
  // numbers the column order decides, not the row order: -1 water in row one loses to "abc" oil in
  // row two. Midnight is judged in UTC, so 00:00 at +02:00 is 22:00 of the day before and is
  // refused.
  const Case cases[] = {
      {"header only", csv_of({}), core::NO_ROWS},
      {"header only without well", "date,oil_bpd,water_bpd,gas_mscfd,uptime_hours\n",
       "Missing columns: well"},
      {"missing names sorted", "oil_bpd,water_bpd,gas_mscfd,uptime_hours\n1,1,1,1\n",
       "Missing columns: date, well"},
      {"names are exact", "Date, well,oil_bpd,water_bpd,gas_mscfd,uptime_hours,date \n",
       "Missing columns: date, well"},
      {"blank well", csv_of({"2026-01-01,  ,1,1,1,24"}), core::MISSING_WELL},
      {"empty well", csv_of({"2026-01-01,,1,1,1,24"}), core::MISSING_WELL},
      {"well of no-break and ideographic spaces",
       csv_of({"2026-01-01,\xC2\xA0\xE3\x80\x80,1,1,1,24"}), core::MISSING_WELL},
      {"well rule before an earlier bad date",
       csv_of({"2026-01-01,W1,1,1,1,24", "2026-13-01,W1,1,1,1,24", "2026-01-03,,1,1,1,24"}),
       core::MISSING_WELL},
      {"day that does not exist", csv_of({"2026-02-30,W1,1,1,1,24"}), core::INVALID_DATE},
      {"empty date", csv_of({",W1,1,1,1,24"}), core::INVALID_DATE},
      {"bad date after a subdaily one",
       csv_of({"2026-01-01T06:00,W1,1,1,1,24", "01/02/2026,W1,1,1,1,24"}), core::INVALID_DATE},
      {"six in the morning", csv_of({"2026-01-01T06:00:00,W1,1,1,1,24"}), core::NOT_MIDNIGHT},
      {"local midnight east of UTC", csv_of({"2026-01-01T00:00:00+02:00,W1,1,1,1,24"}),
       core::NOT_MIDNIGHT},
      {"fraction of a second", csv_of({"2026-01-01T00:00:00.001Z,W1,1,1,1,24"}),
       core::NOT_MIDNIGHT},
      {"subdaily before duplicates",
       csv_of({"2026-01-01,W1,1,1,1,24", "2026-01-01,W1,1,1,1,24", "2026-01-02 12:00,W1,1,1,1,24"}),
       core::NOT_MIDNIGHT},
      {"same well after trimming, same day",
       csv_of({"2026-01-01,W1 ,1,1,1,24", "2026-01-01T00:00Z,W1,x,1,1,24"}),
       core::DUPLICATE_RECORDS},
      {"first numeric column in order wins",
       csv_of({"2026-01-01,W1,1,-1,1,24", "2026-01-02,W1,abc,1,1,24"}), oil},
      {"empty gas", csv_of({"2026-01-01,W1,1,1,,24"}), gas},
      {"gas not a number", csv_of({"2026-01-01,W1,1,1,n/a,24"}), gas},
      {"negative gas", csv_of({"2026-01-01,W1,1,1,-0.5,24"}), gas},
      {"gas infinite", csv_of({"2026-01-01,W1,1,1,inf,24"}), gas},
      {"gas not a number token", csv_of({"2026-01-01,W1,1,1,NaN,24"}), gas},
      {"gas beyond a double", csv_of({"2026-01-01,W1,1,1,1e999,24"}), gas},
      {"short row leaves uptime missing", csv_of({"2026-01-01,W1,1,1,1"}), uptime},
      {"numbers before the uptime limit",
       csv_of({"2026-01-01,W1,1,1,1,25", "2026-01-02,W1,1,1,1,"}), uptime},
      {"uptime over a day", csv_of({"2026-01-01,W1,1,1,1,24.5"}), core::UPTIME_OVER_DAY},
      {"uptime limit before zero-uptime rule",
       csv_of({"2026-01-01,W1,1,1,1,0", "2026-01-02,W1,1,1,1,25"}), core::UPTIME_OVER_DAY},
      {"gas without uptime", csv_of({"2026-01-01,W1,0,0,0.1,0"}), core::RATES_WITHOUT_UPTIME},
      {"reader refusal passes through", csv_of({"2026-01-01,\"W1,1,1,1,24"}),
       core::CSV_UNCLOSED_QUOTE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    EXPECT_EQ(refusal_of(c.text), c.message);
  }
}

TEST(LoadCsv, RowLimitComesBeforeEmptinessAndValues) {
  // The limit is inclusive: exactly MAX_ROWS rows still load.
  EXPECT_EQ(core::load_csv(many_rows(core::MAX_ROWS)).size(), core::MAX_ROWS);

  // The extra row would break the date, well and number rules too, so the expected message shows
  // that the row limit is applied before any of them.
  std::string over = many_rows(core::MAX_ROWS);
  over += "2026-02-30,,-1,x,,99\n";  // one row more, and faulty in every column
  EXPECT_EQ(refusal_of(over), core::TOO_MANY_ROWS);

  std::string without_well = over;
  // The first match lies in the header, so only the column name changes; a missing column is
  // reported even when there are too many rows.
  without_well.replace(without_well.find(",well,"), 6, ",wells,");
  EXPECT_EQ(refusal_of(without_well), "Missing columns: well");
}

TEST(LoadCsv, AcceptsBoundaryValues) {
  // The second row is 02:00 at +02:00, which is 00:00 UTC on the same day, so it counts as a daily
  // record.
  const core::ProductionTable table = core::load_csv(csv_of({
      "2026-01-01,W1,0,0,0,0",                  // shut in with nothing flowing
      "2026-01-02T02:00:00+02:00,W1,1,1,1,24",  // midnight UTC written in local time
      "2026-01-03T00:00:00Z,W1,1,1,1,24",       // UTC designator
      "2026-01-04 00:00:00.000,W1,1,1,1,24",    // blank separator, zero fraction
      " 2026-01-05 , W1 , 1 ,\t1\t, 1 , 24 ",   // blanks around every value
  }));
  // All rows belong to one well, so they are ordered by date and the index gives the day: [1] is
  // the row written in local time.
  ASSERT_EQ(table.size(), 5u);
  EXPECT_EQ(table.date.front(), day(2026, 1, 1));
  EXPECT_EQ(table.date.back(), day(2026, 1, 5));
  EXPECT_EQ(table.date[1], day(2026, 1, 2));
  EXPECT_EQ(table.well, std::vector<std::string>(5, "W1"));
}

// Comparison is by code point, not by number or alphabet: "W10" comes before "W2" because '1' <
// '2', and "w1" follows both because lower case letters come after upper case ones. Trimming
// happens before sorting, or the no-break space would move W10 to the end.
TEST(LoadCsv, SortsByWellCodePointsThenDate) {
  const core::ProductionTable table = core::load_csv(csv_of({
      "2026-01-02,W2,2,0,0,24", "2026-01-01,w1,3,0,0,24", "2026-01-01,W2,1,0,0,24",
      "2026-01-01,\xC2\xA0W10\xE2\x80\x83,4,0,0,24",  // no-break space and em space trimmed
      "2026-01-01,\xC3\x89-1,5,0,0,24",               // U+00C9 after every ASCII letter
  }));
  EXPECT_EQ(table.well, (std::vector<std::string>{"W10", "W2", "W2", "w1", "\xC3\x89-1"}));
  EXPECT_EQ(table.date, (std::vector<core::Day>{day(2026, 1, 1), day(2026, 1, 1), day(2026, 1, 2),
                                                day(2026, 1, 1), day(2026, 1, 1)}));
  // Each oil value marks its input row, so this shows that the measurements moved together with
  // their well and date.
  EXPECT_EQ(table.oil_bpd.values, (std::vector<double>{4, 1, 2, 3, 5}));
}

// The spelling decides, not only the value: 24.0 and 2.4e1 equal 24 but make the column real.
// 9007199254740993 is 2^53 + 1, which a double cannot hold.
TEST(LoadCsv, ColumnIsIntegerOnlyWhenEveryValueIsWhole) {
  struct Case {
    const char* reason;
    const char* second_water;
    bool integer;
  };
  const Case cases[] = {
      {"whole numbers", "24", true},
      {"sign and leading zeros", "+07", true},
      {"one value with a point", "24.0", false},
      {"exponent", "2.4e1", false},
      {"whole but past 2^53 cannot stay exact", "9007199254740993", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    // The first row has the whole number 24 for water, so the second value alone decides the
    // result.
    const std::string second = std::string("2026-01-02,W1,1,") + c.second_water + ",1,24";
    const core::ProductionTable table = core::load_csv(csv_of({"2026-01-01,W1,1,24,1,24", second}));
    EXPECT_EQ(table.water_bpd.integer, c.integer);
    // The kind belongs to one column: a real water column leaves uptime an integer one.
    EXPECT_TRUE(table.uptime_hours.integer);
  }
}

// The required columns are mixed with four others. `columns` keeps the header order of them all,
// while `extras` holds just the others in that same order: count, ratio, code, empty.
TEST(LoadCsv, KeepsHeaderOrderAndInfersExtraColumnKinds) {
  const core::ProductionTable table = core::load_csv(
      "uptime_hours,count,well,ratio,code,empty,date,oil_bpd,water_bpd,gas_mscfd\n"
      "24,3,W2,0.5,007,,2026-01-01,1,1,1\n"
      "24,,W1,2,abc,,2026-01-01,1,1,1\n");
  EXPECT_EQ(table.columns,
            (std::vector<std::string>{"uptime_hours", "count", "well", "ratio", "code", "empty",
                                      "date", "oil_bpd", "water_bpd", "gas_mscfd"}));
  ASSERT_EQ(table.extras.size(), 4u);
  const core::ExtraColumn& count = table.extras[0];
  EXPECT_EQ(count.kind, core::CellKind::Integer);
  EXPECT_EQ(count.present, (std::vector<std::uint8_t>{0, 1}));  // rows now W1, W2
  // `numbers` has a slot for the missing value as well, so the index stays the row number.
  EXPECT_EQ(count.numbers[1], 3);
  // One value with a fraction makes the column real, although the other is a plain 2.
  EXPECT_EQ(table.extras[1].kind, core::CellKind::Real);
  EXPECT_EQ(table.extras[1].numbers, (std::vector<double>{2, 0.5}));
  const core::ExtraColumn& code = table.extras[2];
  // "abc" turns the whole column into text, so 007 keeps its spelling instead of becoming 7.
  EXPECT_EQ(code.kind, core::CellKind::Text);
  EXPECT_EQ(code.texts, (std::vector<std::string>{"abc", "007"}));  // leading zeros kept
  EXPECT_EQ(table.extras[3].present, (std::vector<std::uint8_t>{0, 0}));
}

TEST(WriteCsv, WritesDaysIntegersRealsAndQuotes) {
  const core::ProductionTable table = core::load_csv(
      "date,well,note,oil_bpd,water_bpd,gas_mscfd,uptime_hours\r\n"
      "2026-01-01T00:00Z,\"A,1\",\"say \"\"hi\"\"\",10.50,0,1e3,24\r\n");
  // Values come out in one normal form: midnight becomes a bare date, 10.50 becomes 10.5, and 1e3
  // becomes 1000.0 because its column is real, while the integer columns show no point. Line ends
  // become a single \n.
  EXPECT_EQ(core::write_csv(table),
            "date,well,note,oil_bpd,water_bpd,gas_mscfd,uptime_hours\n"
            "2026-01-01,\"A,1\",\"say \"\"hi\"\"\",10.5,0,1000.0,24\n");
}

TEST(WriteCsv, ReadsBackAsTheSameTable) {
  struct Case {
    const char* reason;
    std::string text;
  };
  // The leading byte order mark and the blank line of the first case must vanish on loading. In
  // the last case U+FEFF stands inside quotes and belongs to the column name, so the written
  // header must not let it be taken for a byte order mark.
  const Case cases[] = {
      {"awkward text in well and extras",
       "\xEF\xBB\xBF"
       "date,note,well,oil_bpd,water_bpd,gas_mscfd,uptime_hours,flag\r\n"
       "2026-01-01,\"line one\nline two\",\"W \"\"A\"\", east\",1.25,0,0.1,23.5,007\r\n"
       "\r\n"
       "2026-01-02,\"cr\rinside\",W1,3,4,5,24,abc\r\n"
       "2026-01-03, padded ,W1,1e-7,4,5,24,\r\n"},
      {"numeric extras with gaps and a text-only column",
       "date,well,oil_bpd,water_bpd,gas_mscfd,uptime_hours,n,r,t,blank\n"
       "2026-01-01,W1,1,2,3,4,-5,1e300,\"x,y\",\n"
       "2026-01-02,W1,1,2,3,4,,-0.0,,\n"
       "0001-01-01,W0,0,0,0,0,9007199254740992,,z,\n"
       "9999-12-31,W0,0,0,0,0,1,2,z,\n"},
      {"header names that need quotes",
       "\"\xEF\xBB\xBFlead\",date,well,oil_bpd,water_bpd,gas_mscfd,uptime_hours,\"a,b\",\"q\"\"\"\n"
       "1,2026-01-01,W1,1,2,3,4,5,6\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    const core::ProductionTable table = core::load_csv(c.text);
    const std::string written = core::write_csv(table);
    // Tables are compared instead of texts, since writing normalizes the spelling; a failure
    // prints the written CSV.
    EXPECT_EQ(core::load_csv(written), table) << written;
  }
}
}  // namespace

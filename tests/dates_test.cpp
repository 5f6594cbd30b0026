/*
 * Checks how date texts become instants and days, and how days are written back. Accepted texts
 * are compared by their UTC day and by whether they fall on UTC midnight, refused ones by an empty
 * optional. The strict day parser throws instead, and is tested together with the formatter as a
 * round trip.
 */
#include "core/dates.hpp"

#include "core/errors.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace {
core::Day day(int y, unsigned m, unsigned d) {
  return core::to_day({std::chrono::year{y}, std::chrono::month{m}, std::chrono::day{d}});
}

TEST(ParseInstant, ReadsDatesAndDateTimesInUtc) {
  struct Case {
    std::string_view text;
    core::Day day;
    bool midnight;
  };
  // The offset is subtracted before day and midnight are judged: 23:59:59.999-01:00 is
  // 00:59:59.999 UTC on the next day. A fraction of .0000001 must still spoil midnight, so small
  // digits cannot be dropped. Noon on 1969-12-31 lies half a day before the epoch; rounding
  // towards zero would put it on 1970-01-01.
  const Case cases[] = {
      {"2026-01-01", day(2026, 1, 1), true},
      {"2024-02-29", day(2024, 2, 29), true},  // leap day
      {"2026-01-01T00:00:00Z", day(2026, 1, 1), true},
      {"2026-01-01t00:00z", day(2026, 1, 1), true},             // lower-case designators
      {"2026-01-01 00:00", day(2026, 1, 1), true},              // blank before the time
      {"2026-01-01T02:00:00+02:00", day(2026, 1, 1), true},     // midnight UTC, local time
      {"2025-12-31T19:00:00-0500", day(2026, 1, 1), true},      // offset without colon
      {"2026-01-01T00:00:00+02:00", day(2025, 12, 31), false},  // 22:00 the day before
      {"2026-01-01T06:00", day(2026, 1, 1), false},
      {"2026-01-01T00:00:00.000", day(2026, 1, 1), true},  // zero fraction is midnight
      {"2026-01-01T00:00:00.0000001", day(2026, 1, 1), false},
      {"2026-01-01T23:59:59.999-01:00", day(2026, 1, 2), false},
      {"1969-12-31T12:00Z", day(1969, 12, 31), false},  // before the epoch
      {" 2026-01-01\t", day(2026, 1, 1), true},         // blanks around
      {"0001-01-01", day(1, 1, 1), true},
      {"9999-12-31T00:00+00:00", day(9999, 12, 31), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<core::Instant> instant = core::parse_instant(c.text);
    ASSERT_TRUE(instant.has_value());
    EXPECT_EQ(core::day_of(*instant), c.day);
    EXPECT_EQ(core::is_midnight(*instant), c.midnight);
  }
}

TEST(ParseInstant, RefusesWhatIsNotADateTime) {
  // Fields have fixed widths, and 24:00 and second 60 are refused. The year range applies after
  // conversion to UTC: 9999-12-31T23:00-01:00 is midnight on the first day of year 10000.
  const std::string_view bad[] = {
      "",            // empty cell
      "2026-02-30",  // no such day
      "2025-02-29",  // not a leap year
      "2026-13-01",
      "2026-00-10",
      "0000-01-01",
      "2026-1-01",
      "26-01-01",
      "2026/01/01",
      "01.02.2026",
      "+2026-01-01",
      "20260101",
      "2026-01-01T",
      "2026-01-01T24:00",
      "2026-01-01T12:60",
      "2026-01-01T12:00:60",
      "2026-01-01T1:00",
      "2026-01-01T12",
      "2026-01-01T12:00:00.",
      "2026-01-01T12:00:00,5",
      "2026-01-01T00:00+2",
      "2026-01-01T00:00+02:0",
      "2026-01-01T00:00+24:00",
      "2026-01-01T00:00Zx",
      "2026-01-01T00:00 Z",  // the zone must end the value
      "2026-01-01  00:00",   // two blanks
      "2026-01-01x",
      "9999-12-31T23:00-01:00",  // the UTC day falls in year 10000
      "0001-01-01T00:00+01:00",  // the UTC day falls in year 0
  };
  for (std::string_view text : bad) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(core::parse_instant(text).has_value());
  }
}

TEST(FormatDay, WritesFourDigitYearsAndReadsBack) {
  // Includes both ends of the accepted year range; days and texts are paired by index.
  const core::Day days[] = {day(1, 1, 1), day(1970, 1, 1), day(2026, 2, 28), day(9999, 12, 31)};
  const std::string_view texts[] = {"0001-01-01", "1970-01-01", "2026-02-28", "9999-12-31"};
  for (std::size_t i = 0; i < std::size(days); ++i) {
    SCOPED_TRACE(texts[i]);
    EXPECT_EQ(core::format_day(days[i]), texts[i]);
    EXPECT_EQ(core::parse_day(texts[i]), days[i]);
  }
  // Unlike parse_instant, parse_day takes no time part, not even midnight, and reports bad input
  // by throwing.
  EXPECT_THROW(core::parse_day("2026-01-01T00:00"), core::ValueError);
  EXPECT_THROW(core::parse_day("2026-02-30"), core::ValueError);
}
}  // namespace

// core/dates.hpp — calendar days as they appear in files, and the date-times that import
// reads before it settles each value on a day.
#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace core {

// A calendar day as the count of days since 1970-01-01 (std::chrono::sys_days count).
using Day = std::int32_t;

// The days a four-digit year can name: 0001-01-01 and 9999-12-31.
inline constexpr Day EARLIEST_DAY =
    std::chrono::sys_days{std::chrono::year{1} / 1 / 1}.time_since_epoch().count();
inline constexpr Day LATEST_DAY =
    std::chrono::sys_days{std::chrono::year{9999} / 12 / 31}.time_since_epoch().count();

inline constexpr const char* INVALID_DATE = "Invalid date. Use YYYY-MM-DD.";

// A point in time in UTC, to the second; `fraction` is true when a nonzero fraction of a
// second follows, so midnight can be told exactly without keeping the digits.
struct Instant {
  std::int64_t seconds = 0;  // since 1970-01-01T00:00:00Z
  bool fraction = false;
  friend bool operator==(const Instant&, const Instant&) = default;
};

// Reads YYYY-MM-DD, or that date followed by "T" (or "t" or one blank) and HH:MM with
// optional :SS and optional .fraction, then optionally "Z" or an offset ±HH:MM / ±HHMM.
// Blanks around the value are ignored. Years 0001–9999, also after moving to UTC.
// Returns nullopt for anything else, including days that do not exist (2026-02-30).
std::optional<Instant> parse_instant(std::string_view text);

// True when `instant` is exactly 00:00:00 UTC with no fraction of a second.
bool is_midnight(Instant instant);

// The UTC calendar day that holds `instant`.
Day day_of(Instant instant);

// Reads exactly YYYY-MM-DD (no time, no blanks). Throws ValueError(INVALID_DATE).
Day parse_day(std::string_view text);

// Writes YYYY-MM-DD for a day of the years 0001–9999; parse_day(format_day(d)) == d.
std::string format_day(Day day);

// Appends format_day(day) to `out` without making a string of its own.
void append_day(std::string& out, Day day);

// Conversions between the day count and the calendar.
Day to_day(std::chrono::year_month_day date);
std::chrono::year_month_day to_date(Day day);

}  // namespace core

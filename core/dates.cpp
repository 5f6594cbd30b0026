/*
 * Converts between text, calendar dates, day counts from 1970-01-01 and instants in UTC seconds.
 * parse_instant and parse_day share one calendar reader; the first goes on to a time and zone, the
 * second accepts a bare date. An instant keeps whole seconds and merely a flag for a non-zero
 * fraction, so is_midnight must look at both, while day_of needs the seconds alone.
 */
#include "core/dates.hpp"

#include "core/errors.hpp"
#include "core/text.hpp"

#include <cassert>

namespace core {
namespace {
constexpr std::int64_t SECONDS_PER_DAY = 86400;

// Exactly `width` digits at `pos`, or -1.
int read_digits(std::string_view text, std::size_t pos, std::size_t width) {
  // Text that is too short gives −1 like a non-digit does, so callers need no length check of
  // their own before reading.
  if (pos + width > text.size()) return -1;
  int value = 0;
  for (std::size_t i = pos; i < pos + width; ++i) {
    if (!is_digit(text[i])) return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// Reads YYYY-MM-DD at the start of `text`.
std::optional<Day> read_calendar_day(std::string_view text) {
  if (text.size() < 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  const int year = read_digits(text, 0, 4);
  const int month = read_digits(text, 5, 2);
  const int day = read_digits(text, 8, 2);
  // A year of 0000 is refused together with a failed read. The month and day must be tested before
  // the casts, which would turn −1 into a huge unsigned value.
  if (year < 1 || month < 0 || day < 0) return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year{year},
                                         std::chrono::month{static_cast<unsigned>(month)},
                                         std::chrono::day{static_cast<unsigned>(day)}};
  // Refuses dates that do not exist, such as month 13 or 2023-02-29.
  if (!date.ok()) return std::nullopt;
  return to_day(date);
}

// Reads a zone at `pos` to the end of `text`: "Z", ±HH:MM or ±HHMM. Returns the offset
// east of UTC in seconds.
std::optional<std::int64_t> read_zone(std::string_view text, std::size_t pos) {
  // `pos` may equal the text's length but not exceed it, or substr throws.
  const std::string_view zone = text.substr(pos);
  // A time without a zone is taken as UTC.
  if (zone.empty()) return 0;
  if (zone == "Z" || zone == "z") return 0;
  if (zone[0] != '+' && zone[0] != '-') return std::nullopt;
  const int hours = read_digits(zone, 1, 2);
  // Stays −1 unless the zone has exactly five or six characters in the right form, so "+02" and
  // text after the zone are refused below.
  int minutes = -1;
  if (zone.size() == 6 && zone[3] == ':') minutes = read_digits(zone, 4, 2);
  if (zone.size() == 5) minutes = read_digits(zone, 3, 2);
  if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59) return std::nullopt;
  const std::int64_t offset = hours * 3600 + minutes * 60;
  return zone[0] == '-' ? -offset : offset;
}

bool is_time_separator(char c) { return c == 'T' || c == 't' || c == ' '; }
}  // namespace

Day to_day(std::chrono::year_month_day date) {
  return static_cast<Day>(std::chrono::sys_days{date}.time_since_epoch().count());
}

std::chrono::year_month_day to_date(Day day) {
  return std::chrono::year_month_day{std::chrono::sys_days{std::chrono::days{day}}};
}

std::optional<Instant> parse_instant(std::string_view text) {
  text = trim_blanks(text);
  const std::optional<Day> day = read_calendar_day(text);
  if (!day) return std::nullopt;
  // A bare date stands for its midnight in UTC.
  if (text.size() == 10) return Instant{.seconds = *day * SECONDS_PER_DAY};
  if (!is_time_separator(text[10])) return std::nullopt;

  const int hours = read_digits(text, 11, 2);
  const int minutes = text.size() > 13 && text[13] == ':' ? read_digits(text, 14, 2) : -1;
  if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59) return std::nullopt;
  // Just past HH:MM; the minutes were read, so the text is at least this long.
  std::size_t pos = 16;
  int seconds = 0;
  if (pos < text.size() && text[pos] == ':') {
    seconds = read_digits(text, pos + 1, 2);
    if (seconds < 0 || seconds > 59) return std::nullopt;
    pos += 3;
  }
  bool fraction = false;
  if (pos < text.size() && text[pos] == '.') {
    const std::size_t first = ++pos;
    // Only a non-zero digit sets the flag, so "00:00:00.000" is still midnight.
    for (; pos < text.size() && is_digit(text[pos]); ++pos) fraction |= text[pos] != '0';
    if (pos == first) return std::nullopt;
  }
  const std::optional<std::int64_t> offset = read_zone(text, pos);
  if (!offset) return std::nullopt;

  // Local time minus the offset gives UTC: 2024-01-01T00:30+02:00 is 1800 − 7200 seconds from that
  // midnight, which falls on 2023-12-31 at 22:30.
  const Instant instant{
      .seconds = *day * SECONDS_PER_DAY + hours * 3600 + minutes * 60 + seconds - *offset,
      .fraction = fraction};
  const Day utc_day = day_of(instant);
  // The range is tested on the shifted day, as the zone can push a date near either limit across
  // it.
  if (utc_day < EARLIEST_DAY || utc_day > LATEST_DAY) return std::nullopt;
  return instant;
}

bool is_midnight(Instant instant) {
  return !instant.fraction && instant.seconds % SECONDS_PER_DAY == 0;
}

Day day_of(Instant instant) {
  // Floor division: instants before 1970 have negative seconds.
  std::int64_t days = instant.seconds / SECONDS_PER_DAY;
  // For −1 second the division gives 0 and the remainder −1, so the day becomes −1; −86400 leaves
  // no remainder and stays at −1.
  if (instant.seconds % SECONDS_PER_DAY < 0) --days;
  return static_cast<Day>(days);
}

Day parse_day(std::string_view text) {
  // The exact length refuses surrounding blanks and a time part, both of which parse_instant
  // accepts.
  const std::optional<Day> day = text.size() == 10 ? read_calendar_day(text) : std::nullopt;
  if (!day) throw ValueError(INVALID_DATE);
  return *day;
}

void append_day(std::string& out, Day day) {
  const std::chrono::year_month_day date = to_date(day);
  const int year = static_cast<int>(date.year());
  const unsigned month = static_cast<unsigned>(date.month());
  const unsigned d = static_cast<unsigned>(date.day());
  assert(year >= 1 && year <= 9999 && "days outside 0001-9999 have no four-digit year");
  // Year 45 is written as "0045". The array has no terminating zero, so append is given its size.
  const char text[10] = {static_cast<char>('0' + year / 1000),
                         static_cast<char>('0' + year / 100 % 10),
                         static_cast<char>('0' + year / 10 % 10),
                         static_cast<char>('0' + year % 10),
                         '-',
                         static_cast<char>('0' + month / 10),
                         static_cast<char>('0' + month % 10),
                         '-',
                         static_cast<char>('0' + d / 10),
                         static_cast<char>('0' + d % 10)};
  out.append(text, sizeof text);
}

std::string format_day(Day day) {
  std::string out;
  append_day(out, day);
  return out;
}

}  // namespace core

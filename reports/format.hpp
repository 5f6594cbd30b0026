// reports/format.hpp — the number and value forms that the report texts use.
// Every form is locale-free, so a report reads the same on every machine.
#pragma once
#include "core/json.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace reports {

// Decimal digits without separators ("1234", "-5"). An integer member prints exactly; a real
// is rounded to the nearest whole number. Throws core::TypeMismatch naming `what` for a
// value that is not a number.
std::string format_integer(const core::Json& value, std::string_view what);

// Fixed point with exactly one decimal digit and no separators ("1234.5", "0.0"). A value
// that rounds to zero prints without a minus sign. The caller ensures it is finite.
std::string format_one_decimal(double value);

// As format_one_decimal (or with `decimals` digits after the point, none for 0), with a
// comma between each group of three digits of the integer part ("1,234,567.8", "-1,000.0",
// "999.9"; "12,500" for 0 decimals).
std::string format_grouped(double value, int decimals = 1);

// `value` as a boolean. Throws core::TypeMismatch naming `what` for any other kind.
bool truth_of(const core::Json& value, std::string_view what);

// "True" or "False". Throws core::TypeMismatch naming `what` for a value that is not a boolean.
std::string format_truth(const core::Json& value, std::string_view what);

// The result's `provenance` text, or "User imported data" for a result that names none.
// Throws core::TypeMismatch for a provenance that is not text.
std::string provenance_of(const core::Json& result);

// Entries of a per-well list (table rows, forecasts, warnings) that a report spells out; the
// workbook holds every one. Past this a report runs to hundreds of pages, and making it would
// hold every other request for a minute.
inline constexpr std::size_t REPORT_ENTRIES = 2000;

// The sentence that closes a list cut at REPORT_ENTRIES: "Shown: the first 2000 of 200000
// wells. The Excel workbook lists every one." Empty when nothing was cut.
std::string cut_list_sentence(std::size_t total, std::string_view what);

// A settings value as the report shows it: text unchanged, anything else exactly as
// core::write_json writes it ("30", "65.0", "0.05").
std::string format_setting(const core::Json& value);

}  // namespace reports

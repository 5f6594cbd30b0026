// core/table.hpp — the validated daily production table and its CSV import and export.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace core {

// The six required columns, in this order.
inline constexpr std::array<std::string_view, 6> REQUIRED = {
    "date", "well", "oil_bpd", "water_bpd", "gas_mscfd", "uptime_hours"};

// A calendar day as the count of days since 1970-01-01 (std::chrono::sys_days count).
using Day = std::int32_t;

// One of the four required numeric columns. `integer` is true when every value in the
// file was written as a whole number; the values are then whole and within +-2^53.
struct NumericColumn {
  std::vector<double> values;
  bool integer = false;
};

enum class CellKind { Integer, Real, Text };

// A column that is not required: carried along untouched. Numbers when every present
// value reads as one (Integer when all are whole), otherwise Text.
struct ExtraColumn {
  std::string name;
  CellKind kind = CellKind::Text;
  std::vector<double> numbers;      // filled when kind is Integer or Real
  std::vector<std::string> texts;   // filled when kind is Text
  std::vector<std::uint8_t> present;  // 0 where the value is missing
};

// Columnar table: one entry per row in every vector, rows sorted by well (code-point
// order) and then by date; at most one row per well and day.
struct ProductionTable {
  std::vector<std::string> columns;  // every header name, in header order
  std::vector<Day> date;
  std::vector<std::string> well;
  NumericColumn oil_bpd;
  NumericColumn water_bpd;
  NumericColumn gas_mscfd;
  NumericColumn uptime_hours;
  std::vector<ExtraColumn> extras;  // in header order

  std::size_t size() const { return date.size(); }
  friend bool operator==(const ProductionTable&, const ProductionTable&) = default;
};

// Imports CSV text into a validated, sorted table. Throws ValueError with the first
// failing rule's message, or a sentence naming what cannot be read as CSV.
ProductionTable load_csv(std::string_view text);

// Writes the table as CSV: header in column order, dates YYYY-MM-DD, integer columns as
// integers, reals in shortest round-trip form with "." or an exponent, missing values as
// empty fields, quoting where needed. load_csv(write_csv(t)) == t.
std::string write_csv(const ProductionTable& table);

}  // namespace core

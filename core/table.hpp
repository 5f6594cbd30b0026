// core/table.hpp — the validated daily production table and its CSV import and export.
//
// Import reads the CSV form described in core/csv.hpp. Beyond that: numbers and dates may
// have blanks (space, tab) around them; text is kept exactly as written except `well`,
// which loses Unicode white space at both ends. A row with fewer fields than the header
// has its trailing values missing, which the required columns then refuse.
#pragma once
#include "core/dates.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace core {

// The six required columns, in this order.
inline constexpr std::array<std::string_view, 6> REQUIRED = {
    "date", "well", "oil_bpd", "water_bpd", "gas_mscfd", "uptime_hours"};

// Most rows one table may hold.
inline constexpr std::size_t MAX_ROWS = 200'000;

// The import's refusals, in the order its rules apply.
inline constexpr std::string_view MISSING_COLUMNS = "Missing columns: ";  // + sorted names
inline constexpr const char* TOO_MANY_ROWS = "Maximum 200,000 daily rows per project.";
inline constexpr const char* NO_ROWS = "The file has no data rows.";
inline constexpr const char* MISSING_WELL = "Every row needs a well identifier.";
// INVALID_DATE comes from core/dates.hpp.
inline constexpr const char* NOT_MIDNIGHT =
    "Use daily records at midnight; aggregate subdaily data before import.";
inline constexpr const char* DUPLICATE_RECORDS =
    "Duplicate well/date records must be resolved before analysis.";
inline constexpr std::string_view BAD_NUMBERS =  // after the column name
    " must contain finite nonnegative numbers; missing is not zero.";
inline constexpr const char* UPTIME_OVER_DAY = "Uptime cannot exceed 24 hours per day.";
inline constexpr const char* RATES_WITHOUT_UPTIME =
    "Positive rates with zero uptime need correction or an allocation explanation.";

// One of the four required numeric columns. `integer` is true when every value in the
// file was written as a whole number; the values are then whole and within +-2^53.
struct NumericColumn {
  std::vector<double> values{};
  bool integer = false;
  friend bool operator==(const NumericColumn&, const NumericColumn&) = default;
};

enum class CellKind { Integer, Real, Text };

// A column that is not required: carried along untouched. Numbers when every present
// value reads as one (Integer when all are whole), otherwise Text.
struct ExtraColumn {
  std::string name{};
  CellKind kind = CellKind::Text;
  std::vector<double> numbers{};        // filled when kind is Integer or Real; 0 where missing
  std::vector<std::string> texts{};     // filled when kind is Text; "" where missing
  std::vector<std::uint8_t> present{};  // 0 where the value is missing
  friend bool operator==(const ExtraColumn&, const ExtraColumn&) = default;
};

// Columnar table: one entry per row in every vector, rows sorted by well (code-point
// order) and then by date; at most one row per well and day.
struct ProductionTable {
  std::vector<std::string> columns{};  // every header name, in header order
  std::vector<Day> date{};
  std::vector<std::string> well{};
  NumericColumn oil_bpd{};
  NumericColumn water_bpd{};
  NumericColumn gas_mscfd{};
  NumericColumn uptime_hours{};
  std::vector<ExtraColumn> extras{};  // in header order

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

// core/result.hpp — the analysis result as typed records, and its JSON document form.
// The records are the current result; the document is only the text form that replies,
// the store and the report readers see.
#pragma once
#include "core/json.hpp"
#include "core/settings.hpp"
#include "core/table.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace core {

inline constexpr std::string_view FORECAST_UNAVAILABLE =
    "At least 40 daily rows and 30 positive oil days required.";
inline constexpr std::string_view FORECAST_METHOD =
    "Log-linear trend on positive calendar oil days";
inline constexpr std::string_view FORECAST_ASSUMPTION =
    "No future shut-ins or operating changes. Range uses holdout absolute errors; it is not "
    "a calibrated confidence interval.";
inline constexpr std::array<std::string_view, 3> NOTES = {
    "Anomaly score is a model decision score, not a failure probability.",
    "Potential gap compares recent production with initial operating baseline; decline and "
    "constraints can explain it. It is not proven recoverable production.",
    "Net value includes only oil revenue and water handling; gas revenue, capex, taxes and "
    "other opex are excluded."};

struct WellSummary {
  std::string well;
  Day last_date = 0;
  std::int64_t records = 0;
  std::int64_t missing_days = 0;
  double oil_bbl = 0.0;
  double water_bbl = 0.0;
  double gas_mscf = 0.0;
  double uptime_pct_observed = 0.0;
  double recent_oil_bpd = 0.0;
  std::optional<double> baseline_potential_bpd;
  std::optional<double> potential_gap_bpd;
  std::int64_t anomaly_days = 0;
};

struct ForecastRow {
  Day date = 0;
  double oil_bpd = 0.0;
  double low_bpd = 0.0;
  double high_bpd = 0.0;
};

// `available` false is the two-member unavailable form; the other members then don't count.
struct WellForecast {
  bool available = false;
  std::int64_t holdout_days = 0;
  double mae_bpd = 0.0;
  double naive_mae_bpd = 0.0;
  bool beats_naive = false;
  double daily_log_slope = 0.0;
  std::vector<ForecastRow> rows{};
};

struct DailyTotal {
  Day date = 0;
  double oil_bbl = 0.0;
  double water_bbl = 0.0;
  double gas_mscf = 0.0;
  std::int64_t reporting_wells = 0;
};

struct FieldTotals {
  double oil_bbl = 0.0;
  double water_bbl = 0.0;
  double gas_mscf = 0.0;
  std::int64_t well_count = 0;
  std::int64_t record_count = 0;
  std::int64_t anomaly_days = 0;
  double net_oil_water_usd = 0.0;
};

// The computed columns of every AnalyzedRow, one entry per table row (columnar, so the
// analysis works over whole columns). NaN marks a null water cut, GOR or score.
struct AnalyzedRows {
  std::vector<double> oil_volume_bbl;
  std::vector<double> water_volume_bbl;
  std::vector<double> gas_volume_mscf;
  std::vector<double> water_cut_pct;
  std::vector<double> gor_scf_stb;
  std::vector<double> net_oil_water_usd;
  std::vector<std::uint8_t> anomaly;
  std::vector<double> anomaly_score;
};

// Computed columns of one kind: a real always present, a real that may be null (NaN), a flag.
enum class ComputedKind { Real, NullableReal, Flag };

// One computed member of every analysed row: its name and where AnalyzedRows holds it.
// Exactly one of `reals` and `flags` is set, as `kind` says.
struct ComputedColumn {
  std::string_view name;
  ComputedKind kind;
  std::vector<double> AnalyzedRows::*reals = nullptr;
  std::vector<std::uint8_t> AnalyzedRows::*flags = nullptr;
};

// The eight computed members of every analysed row, in document order.
inline constexpr std::array<ComputedColumn, 8> COMPUTED_COLUMNS = {{
    {"oil_volume_bbl", ComputedKind::Real, &AnalyzedRows::oil_volume_bbl},
    {"water_volume_bbl", ComputedKind::Real, &AnalyzedRows::water_volume_bbl},
    {"gas_volume_mscf", ComputedKind::Real, &AnalyzedRows::gas_volume_mscf},
    {"water_cut_pct", ComputedKind::NullableReal, &AnalyzedRows::water_cut_pct},
    {"gor_scf_stb", ComputedKind::NullableReal, &AnalyzedRows::gor_scf_stb},
    {"net_oil_water_usd", ComputedKind::Real, &AnalyzedRows::net_oil_water_usd},
    {"anomaly", ComputedKind::Flag, nullptr, &AnalyzedRows::anomaly},
    {"anomaly_score", ComputedKind::NullableReal, &AnalyzedRows::anomaly_score},
}};

// Where the values of one member of every analysed row come from.
enum class CellSource { Date, Well, Oil, Water, Gas, Uptime, Extra, Computed };

struct RowCell {
  std::string key;
  CellSource source;
  std::size_t index = 0;  // into ProductionTable::extras, or into COMPUTED_COLUMNS
};

// The members of every analysed row of a table with these header `columns`, in document
// order: the columns in header order, then the computed columns not named among them. An
// extra column named like a computed column takes the computed values at its own position.
std::vector<RowCell> row_layout(const std::vector<std::string>& columns);

// The header columns whose row layout is exactly `keys`; nullopt when there are none.
std::optional<std::vector<std::string>> columns_for(const std::vector<std::string>& keys);

// Where a result came from; the analysis route adds it, every stored project holds it.
struct Origin {
  std::string provenance;
  std::string project_name;
};

struct AnalysisResult {
  Settings settings;                    // as received; written in the settings' JSON form
  std::vector<WellSummary> wells;       // well order
  std::vector<std::string> warnings;    // in the order raised
  std::vector<WellForecast> forecasts;  // one per entry of `wells`, same order
  FieldTotals totals;
  std::vector<DailyTotal> daily;  // ascending dates
  ProductionTable table;          // the input columns of the rows
  AnalyzedRows rows;              // the computed columns, table order
  // Written last when present. An extra input column named like a computed column holds no
  // values of its own in a result read back from its document (the computed ones replace
  // them there).
  std::optional<Origin> origin;
};

Json forecast_json(const WellForecast& forecast);

// The document with members settings, wells, warnings, forecasts, totals, daily, rows and
// notes. An extra input column named like a computed column takes the computed values
// at its own position, and that computed column is not repeated at the end.
// With `origin`, provenance and project_name follow notes.
Json result_json(const AnalysisResult& result);

// The same document without its rows member: what the report readers walk while the rows
// are read from the typed result.
Json summary_json(const AnalysisResult& result);

// Appends write_json(result_json(result)) to `out`, written straight from the records.
// Throws ValueError, as write_json does, for a NaN or infinite real (`out` then holds part
// of the text).
void append_result(const AnalysisResult& result, std::string& out);

// The typed form of a result document, or nullopt when the document is not exactly what
// result_json writes for some result (hand-edited, damaged, or another shape): writing the
// returned result gives the same text as writing `document`.
std::optional<AnalysisResult> result_from_json(const Json& document);

// Throws ValueError where append_result would, writing the text a piece at a time and
// holding none of it.
void check_writable(const AnalysisResult& result);

// True when append_result writes exactly `text` for `result`.
bool writes_as(const AnalysisResult& result, std::string_view text);

// The typed form of a result's JSON text, read without building its document, when the text
// is exactly what append_result writes for it; nullopt for any other text (other spacing,
// other shapes, not JSON), which the caller then reads as a document.
std::optional<AnalysisResult> read_result(std::string_view text);

}  // namespace core

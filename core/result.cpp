#include "core/result.hpp"

#include "core/dates.hpp"

#include <cmath>
#include <initializer_list>
#include <utility>

namespace core {
namespace {

// ordered_map is a vector of members; appending to it directly skips the duplicate-key
// search that emplace does, which matters for 200,000 row objects built with unique keys.
using Members = Json::object_t::Container;

Members& members_of(Json& object) { return object.get_ref<Json::object_t&>(); }

Json make_object(std::size_t size) {
  Json object(Json::value_t::object);
  members_of(object).reserve(size);
  return object;
}

Json make_array(std::size_t size) {
  Json array(Json::value_t::array);
  array.get_ref<Json::array_t&>().reserve(size);
  return array;
}

void add(Members& members, std::string_view key, Json value) {
  members.emplace_back(std::string(key), std::move(value));
}

struct Field {
  std::string_view key;
  Json value;
};

// An object of `fields` in the order given.
Json object_with(std::initializer_list<Field> fields) {
  Json object = make_object(fields.size());
  for (const Field& field : fields) add(members_of(object), field.key, field.value);
  return object;
}

Json nullable(double value) { return std::isnan(value) ? Json(nullptr) : Json(value); }

Json nullable(const std::optional<double>& value) {
  return value ? Json(*value) : Json(nullptr);
}

Json integer_or_real(double value) {
  // Whole numbers beyond the 64-bit range cannot be integers; keep them as reals.
  constexpr double LIMIT = 9223372036854775808.0;  // 2^63
  if (value >= -LIMIT && value < LIMIT) return Json(static_cast<std::int64_t>(value));
  return Json(value);
}

Json numeric_cell(const NumericColumn& column, std::size_t row) {
  return column.integer ? integer_or_real(column.values[row]) : Json(column.values[row]);
}

Json extra_cell(const ExtraColumn& column, std::size_t row) {
  if (!column.present[row]) return Json(nullptr);
  switch (column.kind) {
    case CellKind::Integer: return integer_or_real(column.numbers[row]);
    case CellKind::Real: return Json(column.numbers[row]);
    case CellKind::Text: return Json(column.texts[row]);
  }
  return Json(nullptr);
}

enum class Source { Date, Well, Oil, Water, Gas, Uptime, Extra, Computed };

// One member of every analysed row: its key and where its values come from.
struct Cell {
  std::string key;
  Source source;
  std::size_t index = 0;  // extra column or computed column
};

std::optional<std::size_t> computed_index(std::string_view name) {
  for (std::size_t k = 0; k < COMPUTED_COLUMNS.size(); ++k) {
    if (COMPUTED_COLUMNS[k] == name) return k;
  }
  return std::nullopt;
}

std::optional<Source> required_source(std::string_view name) {
  constexpr std::array<Source, REQUIRED.size()> sources = {
      Source::Date, Source::Well, Source::Oil, Source::Water, Source::Gas, Source::Uptime};
  for (std::size_t k = 0; k < REQUIRED.size(); ++k) {
    if (REQUIRED[k] == name) return sources[k];
  }
  return std::nullopt;
}

std::vector<Cell> row_layout(const ProductionTable& table) {
  std::vector<Cell> cells;
  std::array<bool, COMPUTED_COLUMNS.size()> placed{};
  std::size_t extra = 0;
  for (const std::string& name : table.columns) {
    if (const auto source = required_source(name)) {
      cells.push_back({.key = name, .source = *source});
      continue;
    }
    if (const auto k = computed_index(name)) {
      cells.push_back({.key = name, .source = Source::Computed, .index = *k});
      placed[*k] = true;
    } else {
      cells.push_back({.key = name, .source = Source::Extra, .index = extra});
    }
    ++extra;
  }
  for (std::size_t k = 0; k < COMPUTED_COLUMNS.size(); ++k) {
    if (!placed[k]) {
      cells.push_back({.key = std::string(COMPUTED_COLUMNS[k]), .source = Source::Computed,
                       .index = k});
    }
  }
  return cells;
}

Json computed_cell(const AnalyzedRows& rows, std::size_t k, std::size_t row) {
  switch (k) {
    case 0: return Json(rows.oil_volume_bbl[row]);
    case 1: return Json(rows.water_volume_bbl[row]);
    case 2: return Json(rows.gas_volume_mscf[row]);
    case 3: return nullable(rows.water_cut_pct[row]);
    case 4: return nullable(rows.gor_scf_stb[row]);
    case 5: return Json(rows.net_oil_water_usd[row]);
    case 6: return Json(rows.anomaly[row] != 0);
    case 7: return nullable(rows.anomaly_score[row]);
  }
  return Json(nullptr);
}

Json cell_value(const Cell& cell, const AnalysisResult& result, std::size_t row) {
  const ProductionTable& table = result.table;
  switch (cell.source) {
    case Source::Date: return Json(format_day(table.date[row]));
    case Source::Well: return Json(table.well[row]);
    case Source::Oil: return numeric_cell(table.oil_bpd, row);
    case Source::Water: return numeric_cell(table.water_bpd, row);
    case Source::Gas: return numeric_cell(table.gas_mscfd, row);
    case Source::Uptime: return numeric_cell(table.uptime_hours, row);
    case Source::Extra: return extra_cell(table.extras[cell.index], row);
    case Source::Computed: return computed_cell(result.rows, cell.index, row);
  }
  return Json(nullptr);
}

Json rows_json(const AnalysisResult& result) {
  const std::vector<Cell> cells = row_layout(result.table);
  const std::size_t count = result.table.size();
  Json rows = make_array(count);
  auto& entries = rows.get_ref<Json::array_t&>();
  for (std::size_t i = 0; i < count; ++i) {
    Json row = make_object(cells.size());
    Members& members = members_of(row);
    for (const Cell& cell : cells) members.emplace_back(cell.key, cell_value(cell, result, i));
    entries.push_back(std::move(row));
  }
  return rows;
}

Json summary_json(const WellSummary& s) {
  return object_with({{"well", s.well},
                      {"last_date", format_day(s.last_date)},
                      {"records", s.records},
                      {"missing_days", s.missing_days},
                      {"oil_bbl", s.oil_bbl},
                      {"water_bbl", s.water_bbl},
                      {"gas_mscf", s.gas_mscf},
                      {"uptime_pct_observed", s.uptime_pct_observed},
                      {"recent_oil_bpd", s.recent_oil_bpd},
                      {"baseline_potential_bpd", nullable(s.baseline_potential_bpd)},
                      {"potential_gap_bpd", nullable(s.potential_gap_bpd)},
                      {"anomaly_days", s.anomaly_days}});
}

Json forecast_row_json(const ForecastRow& r) {
  return object_with({{"date", format_day(r.date)},
                      {"oil_bpd", r.oil_bpd},
                      {"low_bpd", r.low_bpd},
                      {"high_bpd", r.high_bpd}});
}

Json totals_json(const FieldTotals& t) {
  return object_with({{"oil_bbl", t.oil_bbl},
                      {"water_bbl", t.water_bbl},
                      {"gas_mscf", t.gas_mscf},
                      {"well_count", t.well_count},
                      {"record_count", t.record_count},
                      {"anomaly_days", t.anomaly_days},
                      {"net_oil_water_usd", t.net_oil_water_usd}});
}

Json daily_json(const DailyTotal& d) {
  return object_with({{"date", format_day(d.date)},
                      {"oil_bbl", d.oil_bbl},
                      {"water_bbl", d.water_bbl},
                      {"gas_mscf", d.gas_mscf},
                      {"reporting_wells", d.reporting_wells}});
}

template <typename Record, typename Convert>
Json array_json(const std::vector<Record>& records, Convert convert) {
  Json array = make_array(records.size());
  for (const Record& record : records) array.push_back(convert(record));
  return array;
}

}  // namespace

Json forecast_json(const WellForecast& f) {
  if (!f.available) return object_with({{"available", false}, {"reason", FORECAST_UNAVAILABLE}});
  Json object = object_with({{"available", true},
                             {"method", FORECAST_METHOD},
                             {"holdout_days", f.holdout_days},
                             {"mae_bpd", f.mae_bpd},
                             {"naive_mae_bpd", f.naive_mae_bpd},
                             {"beats_naive", f.beats_naive},
                             {"daily_log_slope", f.daily_log_slope},
                             {"assumption", FORECAST_ASSUMPTION}});
  // Added apart: the forecast rows are moved in, not copied out of a list.
  add(members_of(object), "rows", array_json(f.rows, forecast_row_json));
  return object;
}

Json result_json(const AnalysisResult& result) {
  Json document = make_object(8);
  Members& m = members_of(document);
  add(m, "settings", result.settings);
  add(m, "wells", array_json(result.wells, summary_json));
  add(m, "warnings", result.warnings);
  Json forecasts = make_object(result.forecasts.size());
  for (std::size_t w = 0; w < result.forecasts.size(); ++w) {
    add(members_of(forecasts), result.wells[w].well, forecast_json(result.forecasts[w]));
  }
  add(m, "forecasts", std::move(forecasts));
  add(m, "totals", totals_json(result.totals));
  add(m, "daily", array_json(result.daily, daily_json));
  add(m, "rows", rows_json(result));
  add(m, "notes", NOTES);
  return document;
}

}  // namespace core

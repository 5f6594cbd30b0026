#include "core/result.hpp"

#include "core/dates.hpp"

#include "core/document.hpp"
#include "core/errors.hpp"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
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

Json computed_cell(const AnalyzedRows& rows, std::size_t k, std::size_t row) {
  const ComputedColumn& column = COMPUTED_COLUMNS[k];
  switch (column.kind) {
    case ComputedKind::Real: return Json((rows.*column.reals)[row]);
    case ComputedKind::NullableReal: return nullable((rows.*column.reals)[row]);
    case ComputedKind::Flag: return Json((rows.*column.flags)[row] != 0);
  }
  return Json(nullptr);
}

Json cell_value(const RowCell& cell, const AnalysisResult& result, std::size_t row) {
  const ProductionTable& table = result.table;
  switch (cell.source) {
    case CellSource::Date: return Json(format_day(table.date[row]));
    case CellSource::Well: return Json(table.well[row]);
    case CellSource::Oil: return numeric_cell(table.oil_bpd, row);
    case CellSource::Water: return numeric_cell(table.water_bpd, row);
    case CellSource::Gas: return numeric_cell(table.gas_mscfd, row);
    case CellSource::Uptime: return numeric_cell(table.uptime_hours, row);
    case CellSource::Extra: return extra_cell(table.extras[cell.index], row);
    case CellSource::Computed: return computed_cell(result.rows, cell.index, row);
  }
  return Json(nullptr);
}

Json rows_json(const AnalysisResult& result) {
  const std::vector<RowCell> cells = row_layout(result.table.columns);
  const std::size_t count = result.table.size();
  Json rows = make_array(count);
  auto& entries = rows.get_ref<Json::array_t&>();
  for (std::size_t i = 0; i < count; ++i) {
    Json row = make_object(cells.size());
    Members& members = members_of(row);
    for (const RowCell& cell : cells) members.emplace_back(cell.key, cell_value(cell, result, i));
    entries.push_back(std::move(row));
  }
  return rows;
}

Json well_json(const WellSummary& s) {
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

namespace {

Json document_json(const AnalysisResult& result, bool with_rows) {
  Json document = make_object(10);
  Members& m = members_of(document);
  add(m, "settings", settings_json(result.settings));
  add(m, "wells", array_json(result.wells, well_json));
  add(m, "warnings", result.warnings);
  Json forecasts = make_object(result.forecasts.size());
  for (std::size_t w = 0; w < result.forecasts.size(); ++w) {
    add(members_of(forecasts), result.wells[w].well, forecast_json(result.forecasts[w]));
  }
  add(m, "forecasts", std::move(forecasts));
  add(m, "totals", totals_json(result.totals));
  add(m, "daily", array_json(result.daily, daily_json));
  if (with_rows) add(m, "rows", rows_json(result));
  add(m, "notes", NOTES);
  if (result.origin) {
    add(m, "provenance", result.origin->provenance);
    add(m, "project_name", result.origin->project_name);
  }
  return document;
}

}  // namespace

Json result_json(const AnalysisResult& result) { return document_json(result, true); }

Json summary_json(const AnalysisResult& result) { return document_json(result, false); }

namespace {

// Reading a document back: any member that is absent or of another kind makes the document
// a misfit, and the final comparison of written texts catches everything subtler.
struct Misfit {};

void require(bool condition) {
  if (!condition) throw Misfit{};
}

const Json& field(const Json& object, std::string_view key) {
  require(object.is_object());
  const auto it = object.find(key);
  require(it != object.end());
  return *it;
}

double real_field(const Json& object, std::string_view key) {
  const Json& value = field(object, key);
  require(value.is_number());
  return value.get<double>();
}

std::int64_t integer_field(const Json& object, std::string_view key) {
  const Json& value = field(object, key);
  require(value.is_number_integer());
  return value.get<std::int64_t>();
}

const std::string& text_field(const Json& object, std::string_view key) {
  const Json& value = field(object, key);
  require(value.is_string());
  return value.get_ref<const std::string&>();
}

std::optional<double> optional_real(const Json& object, std::string_view key) {
  const Json& value = field(object, key);
  if (value.is_null()) return std::nullopt;
  require(value.is_number());
  return value.get<double>();
}

const Json::array_t& array_field(const Json& object, std::string_view key) {
  const Json& value = field(object, key);
  require(value.is_array());
  return value.get_ref<const Json::array_t&>();
}

Day day_of_text(const std::string& text) {
  try {
    return parse_day(text);
  } catch (const ValueError&) {
    throw Misfit{};
  }
}

WellSummary summary_of(const Json& s) {
  return WellSummary{.well = text_field(s, "well"),
                     .last_date = day_of_text(text_field(s, "last_date")),
                     .records = integer_field(s, "records"),
                     .missing_days = integer_field(s, "missing_days"),
                     .oil_bbl = real_field(s, "oil_bbl"),
                     .water_bbl = real_field(s, "water_bbl"),
                     .gas_mscf = real_field(s, "gas_mscf"),
                     .uptime_pct_observed = real_field(s, "uptime_pct_observed"),
                     .recent_oil_bpd = real_field(s, "recent_oil_bpd"),
                     .baseline_potential_bpd = optional_real(s, "baseline_potential_bpd"),
                     .potential_gap_bpd = optional_real(s, "potential_gap_bpd"),
                     .anomaly_days = integer_field(s, "anomaly_days")};
}

WellForecast forecast_of(const Json& f) {
  const Json& available = field(f, "available");
  require(available.is_boolean());
  if (!available.get<bool>()) return WellForecast{};
  WellForecast forecast{.available = true,
                        .holdout_days = integer_field(f, "holdout_days"),
                        .mae_bpd = real_field(f, "mae_bpd"),
                        .naive_mae_bpd = real_field(f, "naive_mae_bpd"),
                        .beats_naive = false,
                        .daily_log_slope = real_field(f, "daily_log_slope")};
  const Json& beats = field(f, "beats_naive");
  require(beats.is_boolean());
  forecast.beats_naive = beats.get<bool>();
  for (const Json& r : array_field(f, "rows")) {
    forecast.rows.push_back({.date = day_of_text(text_field(r, "date")),
                             .oil_bpd = real_field(r, "oil_bpd"),
                             .low_bpd = real_field(r, "low_bpd"),
                             .high_bpd = real_field(r, "high_bpd")});
  }
  return forecast;
}

// Values of one input column as numbers; `integer` stays true while every value is an
// integer or a whole real beyond the 64-bit range (which the writer keeps as a real).
void add_number(const Json& value, std::vector<double>& values, bool& integer) {
  require(value.is_number());
  const double number = value.get<double>();
  if (!value.is_number_integer() && !(std::fabs(number) >= 9223372036854775808.0)) integer = false;
  values.push_back(number);
}

void add_extra(const Json& value, ExtraColumn& column) {
  const bool present = !value.is_null();
  column.present.push_back(present ? 1 : 0);
  if (!present) {
    column.numbers.push_back(0.0);
    column.texts.emplace_back();
    return;
  }
  if (value.is_string()) {
    column.texts.push_back(value.get<std::string>());
    column.numbers.push_back(0.0);
    return;
  }
  require(value.is_number());
  column.numbers.push_back(value.get<double>());
  column.texts.emplace_back();
}

// Settles an extra column on one kind: text when it holds any text, then integer or real.
void settle_extra(ExtraColumn& column, const std::vector<const Json*>& values) {
  bool any_text = false, any_number = false, all_integer = true;
  for (const Json* value : values) {
    if (value->is_string()) any_text = true;
    if (value->is_number()) {
      any_number = true;
      if (!value->is_number_integer() && !(std::fabs(value->get<double>()) >= 9223372036854775808.0))
        all_integer = false;
    }
  }
  require(!(any_text && any_number));
  if (any_text) {
    column.kind = CellKind::Text;
    column.numbers.clear();
  } else {
    column.kind = all_integer ? CellKind::Integer : CellKind::Real;
    column.texts.clear();
  }
}

void read_rows(const Json::array_t& entries, AnalysisResult& result) {
  ProductionTable& table = result.table;
  table.columns.assign(REQUIRED.begin(), REQUIRED.end());
  if (entries.empty()) return;
  std::vector<std::string> keys;
  require(entries.front().is_object());
  for (const auto& item : entries.front().items()) keys.push_back(item.key());
  std::optional<std::vector<std::string>> columns = columns_for(keys);
  require(columns.has_value());
  table.columns = std::move(*columns);
  const std::vector<RowCell> cells = row_layout(table.columns);
  for (const std::string& name : table.columns) {
    if (std::find(REQUIRED.begin(), REQUIRED.end(), name) == REQUIRED.end()) {
      table.extras.push_back({.name = name});
    }
  }
  const std::size_t n = entries.size();
  for (NumericColumn* column : {&table.oil_bpd, &table.water_bpd, &table.gas_mscfd, &table.uptime_hours}) {
    column->integer = true;
    column->values.reserve(n);
  }
  AnalyzedRows& rows = result.rows;
  for (const ComputedColumn& column : COMPUTED_COLUMNS) {
    if (column.reals != nullptr) (rows.*column.reals).reserve(n);
  }
  std::vector<std::vector<const Json*>> extra_values(table.extras.size());
  for (const Json& entry : entries) {
    require(entry.is_object() && entry.size() == cells.size());
    auto it = entry.items().begin();
    for (const RowCell& cell : cells) {
      require(it.key() == cell.key);
      const Json& value = it.value();
      ++it;
      switch (cell.source) {
        case CellSource::Date:
          require(value.is_string());
          table.date.push_back(day_of_text(value.get_ref<const std::string&>()));
          break;
        case CellSource::Well:
          require(value.is_string());
          table.well.push_back(value.get<std::string>());
          break;
        case CellSource::Oil: add_number(value, table.oil_bpd.values, table.oil_bpd.integer); break;
        case CellSource::Water: add_number(value, table.water_bpd.values, table.water_bpd.integer); break;
        case CellSource::Gas: add_number(value, table.gas_mscfd.values, table.gas_mscfd.integer); break;
        case CellSource::Uptime:
          add_number(value, table.uptime_hours.values, table.uptime_hours.integer);
          break;
        case CellSource::Extra:
          add_extra(value, table.extras[cell.index]);
          extra_values[cell.index].push_back(&value);
          break;
        case CellSource::Computed: {
          const ComputedColumn& column = COMPUTED_COLUMNS[cell.index];
          if (column.kind == ComputedKind::Flag) {
            require(value.is_boolean());
            (rows.*column.flags).push_back(value.get<bool>() ? 1 : 0);
          } else if (value.is_null()) {
            require(column.kind == ComputedKind::NullableReal);
            (rows.*column.reals).push_back(std::numeric_limits<double>::quiet_NaN());
          } else {
            require(value.is_number());
            (rows.*column.reals).push_back(value.get<double>());
          }
          break;
        }
      }
    }
  }
  // The table's own order, so well runs and dates read as they do after an import.
  for (std::size_t i = 1; i < n; ++i) {
    const int order = table.well[i - 1].compare(table.well[i]);
    require(order < 0 || (order == 0 && table.date[i - 1] < table.date[i]));
  }
  for (std::size_t k = 0; k < table.extras.size(); ++k) {
    if (extra_values[k].empty()) {
      // Named like a computed column: its own values are not in the document.
      table.extras[k].present.assign(n, 0);
      table.extras[k].texts.assign(n, std::string());
      continue;
    }
    settle_extra(table.extras[k], extra_values[k]);
  }
}

AnalysisResult typed_of(const Json& document) {
  require(document.is_object());
  AnalysisResult result;
  result.settings = settings_from_json(field(document, "settings"));
  for (const Json& well : array_field(document, "wells")) result.wells.push_back(summary_of(well));
  for (const Json& warning : array_field(document, "warnings")) {
    require(warning.is_string());
    result.warnings.push_back(warning.get<std::string>());
  }
  const Json& forecasts = field(document, "forecasts");
  require(forecasts.is_object() && forecasts.size() == result.wells.size());
  std::size_t w = 0;
  for (const auto& item : forecasts.items()) {
    require(item.key() == result.wells[w++].well);
    result.forecasts.push_back(forecast_of(item.value()));
  }
  const Json& t = field(document, "totals");
  result.totals = FieldTotals{.oil_bbl = real_field(t, "oil_bbl"),
                              .water_bbl = real_field(t, "water_bbl"),
                              .gas_mscf = real_field(t, "gas_mscf"),
                              .well_count = integer_field(t, "well_count"),
                              .record_count = integer_field(t, "record_count"),
                              .anomaly_days = integer_field(t, "anomaly_days"),
                              .net_oil_water_usd = real_field(t, "net_oil_water_usd")};
  for (const Json& d : array_field(document, "daily")) {
    result.daily.push_back({.date = day_of_text(text_field(d, "date")),
                            .oil_bbl = real_field(d, "oil_bbl"),
                            .water_bbl = real_field(d, "water_bbl"),
                            .gas_mscf = real_field(d, "gas_mscf"),
                            .reporting_wells = integer_field(d, "reporting_wells")});
  }
  read_rows(array_field(document, "rows"), result);
  if (document.contains("provenance") || document.contains("project_name")) {
    result.origin = Origin{.provenance = text_field(document, "provenance"),
                           .project_name = text_field(document, "project_name")};
  }
  return result;
}

}  // namespace

std::optional<AnalysisResult> result_from_json(const Json& document) {
  try {
    AnalysisResult result = typed_of(document);
    if (write_json(result_json(result)) != write_json(document)) return std::nullopt;
    return result;
  } catch (const Misfit&) {
    return std::nullopt;
  } catch (const std::exception&) {  // a setting of another shape, a non-finite number
    return std::nullopt;
  }
}

}  // namespace core

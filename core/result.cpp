/*
 * Turns an analysis result into its JSON document and reads such a document back into columns.
 * Writing builds one object whose member order is fixed, because reading ends by comparing written
 * text. A text is first tried in the writer's own layout and, if that fails, read again from the
 * start by a tokenizer; a parsed document is walked directly. Tokenizer and walk feed the rows,
 * one scalar at a time, to the same builder, which needs the start of a row, its keys each
 * followed by a value, the end of the row and one final call, in that order. A wrong shape is
 * thrown inside and leaves as an empty optional.
 */
#include "core/result.hpp"

#include "core/dates.hpp"

#include "core/document.hpp"
#include "core/errors.hpp"
#include "core/result_scan.hpp"

#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <charconv>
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

// Room for `size` members is taken up front: member keys are const, so a growing object would have
// to copy its keys at each reallocation.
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

// Appends without looking for an existing member, so adding the same key twice would leave two
// members. Callers must bring distinct keys.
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
  // Elements of an initializer_list are const, so each value is copied here, not moved. That is
  // cheap for scalars and short texts, but not for long arrays.
  for (const Field& field : fields) add(members_of(object), field.key, field.value);
  return object;
}

// NaN stands for "no value" in the columns. It has to become null here, since the writer refuses a
// real that is not finite.
Json nullable(double value) { return std::isnan(value) ? Json(nullptr) : Json(value); }

Json nullable(const std::optional<double>& value) { return value ? Json(*value) : Json(nullptr); }

Json integer_or_real(double value) {
  // Whole numbers beyond the 64-bit range cannot be integers; keep them as reals.
  constexpr double LIMIT = 9223372036854775808.0;  // 2^63
  // 2^63 is exact as a double while the largest 64-bit integer is not, hence the half-open range:
  // -2^63 is cast, 2^63 stays a real. A cast outside it would be undefined. The cast also drops a
  // fraction, 12.5 giving 12, so callers use this for whole-number columns only.
  if (value >= -LIMIT && value < LIMIT) return Json(static_cast<std::int64_t>(value));
  return Json(value);
}

// The choice is made per column, not per cell: the value 65 is written as 65 in an integer column
// and as 65.0 in a real one, whatever its neighbours are.
Json numeric_cell(const NumericColumn& column, std::size_t row) {
  return column.integer ? integer_or_real(column.values[row]) : Json(column.values[row]);
}

Json extra_cell(const ExtraColumn& column, std::size_t row) {
  // Presence is tested before the kind, because a column read back keeps only one of its two value
  // lists and a column without cells in the document has no numbers at all. Indexing first could
  // run past an empty list.
  if (!column.present[row]) return Json(nullptr);
  switch (column.kind) {
    case CellKind::Integer:
      return integer_or_real(column.numbers[row]);
    case CellKind::Real:
      return Json(column.numbers[row]);
    case CellKind::Text:
      return Json(column.texts[row]);
  }
  return Json(nullptr);
}

Json computed_cell(const AnalyzedRows& rows, std::size_t k, std::size_t row) {
  // The table entry holds a pointer to the member list of AnalyzedRows that stores this column, so
  // a further column of a known kind needs no new case here.
  const ComputedColumn& column = COMPUTED_COLUMNS[k];
  switch (column.kind) {
    case ComputedKind::Real:
      // No null is made here: a NaN in a plain Real column reaches the writer as it is and makes
      // it throw.
      return Json((rows.*column.reals)[row]);
    case ComputedKind::NullableReal:
      return nullable((rows.*column.reals)[row]);
    case ComputedKind::Flag:
      return Json((rows.*column.flags)[row] != 0);
  }
  return Json(nullptr);
}

// The meaning of `cell.index` depends on the source: a position among the table's extra columns
// for Extra, one in COMPUTED_COLUMNS for Computed. The other sources do not use it.
Json cell_value(const RowCell& cell, const AnalysisResult& result, std::size_t row) {
  const ProductionTable& table = result.table;
  switch (cell.source) {
    case CellSource::Date:
      return Json(format_day(table.date[row]));
    case CellSource::Well:
      return Json(table.well[row]);
    case CellSource::Oil:
      return numeric_cell(table.oil_bpd, row);
    case CellSource::Water:
      return numeric_cell(table.water_bpd, row);
    case CellSource::Gas:
      return numeric_cell(table.gas_mscfd, row);
    case CellSource::Uptime:
      return numeric_cell(table.uptime_hours, row);
    case CellSource::Extra:
      return extra_cell(table.extras[cell.index], row);
    case CellSource::Computed:
      return computed_cell(result.rows, cell.index, row);
  }
  return Json(nullptr);
}

Json rows_json(const AnalysisResult& result) {
  // The layout is worked out once, so each row object has the same keys in the same order. The
  // builder that reads rows back relies on this and refuses a row that differs from the first.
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

// The keys here are read back by summary_of, so a renamed or added member must change in both
// places. Their order counts too, since a document is accepted by its written text.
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

// Read back member by member in read_summary, which expects integers for the three counts and
// takes any number for the other members.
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
  // The short form has just these two members. On reading, forecast_of stops at the false flag and
  // does not look at the reason.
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
  // Ten is the count with everything present: eight members with the rows, and two more when the
  // result has an origin.
  Json document = make_object(10);
  Members& m = members_of(document);
  add(m, "settings", settings_json(result.settings));
  add(m, "wells", array_json(result.wells, well_json));
  add(m, "warnings", result.warnings);
  Json forecasts = make_object(result.forecasts.size());
  for (std::size_t w = 0; w < result.forecasts.size(); ++w) {
    // Forecast w belongs to well w, so there must be at least as many wells as forecasts. The
    // names become keys without a duplicate check, so they must differ.
    add(members_of(forecasts), result.wells[w].well, forecast_json(result.forecasts[w]));
  }
  add(m, "forecasts", std::move(forecasts));
  add(m, "totals", totals_json(result.totals));
  add(m, "daily", array_json(result.daily, daily_json));
  if (with_rows) add(m, "rows", rows_json(result));
  add(m, "notes", NOTES);
  // The two origin members are written together or not at all, and read_summary demands both as
  // soon as it finds one.
  if (result.origin) {
    add(m, "provenance", result.origin->provenance);
    add(m, "project_name", result.origin->project_name);
  }
  return document;
}

}  // namespace

Json result_json(const AnalysisResult& result) { return document_json(result, true); }

// Leaves out just the rows. Such a document cannot be turned back by result_from_json, which
// requires a "rows" array.
Json summary_json(const AnalysisResult& result) { return document_json(result, false); }

namespace {

// Reading a document back: any member that is absent or of another kind makes the document
// a misfit, and the final comparison of written texts catches everything subtler.
struct Misfit {};

// Misfit does not derive from std::exception, so the functions that end a reading need a handler
// for each of the two.
void require(bool condition) {
  if (!condition) throw Misfit{};
}

// Gives a reference into `object`, valid only while that document lives unchanged. An absent
// member throws; it is not treated like a null one.
const Json& field(const Json& object, std::string_view key) {
  require(object.is_object());
  const auto it = object.find(key);
  require(it != object.end());
  return *it;
}

// Takes integers as well, so 65 and 65.0 give the same double here. Only the later comparison of
// texts tells them apart.
double real_field(const Json& object, std::string_view key) {
  const Json& value = field(object, key);
  require(value.is_number());
  return value.get<double>();
}

// Refuses a real even when it is whole: 3.0 is a misfit where 3 is expected.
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

// Only an explicit null gives an empty value. A missing key is still a misfit, because the writer
// puts null there and does not drop the member.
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

// Turns the parser's refusal into the same signal as a missing member or one of the wrong kind.
Day day_of_text(std::string_view text) {
  try {
    return parse_day(text);
  } catch (const ValueError&) {
    throw Misfit{};
  }
}

// The inverse of well_json. Only the two members written through nullable may be null here.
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
  // Nothing further is read for an unavailable forecast. A differing reason text, like a differing
  // method or assumption in an available one, shows up only when the texts are compared.
  if (!available.get<bool>()) return WellForecast{};
  WellForecast forecast{.available = true,
                        .holdout_days = integer_field(f, "holdout_days"),
                        .mae_bpd = real_field(f, "mae_bpd"),
                        .naive_mae_bpd = real_field(f, "naive_mae_bpd"),
                        .beats_naive = false,
                        .daily_log_slope = real_field(f, "daily_log_slope")};
  const Json& beats = field(f, "beats_naive");
  // The kind is checked before get<bool>, so that a wrong one ends as a misfit. This is why the
  // flag is filled in after the initialiser.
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

// One scalar of a row as either reader sees it; `text` is valid only during the call.
struct Scalar {
  // Arrays and objects have no kind of their own: a row is flat, and both readers refuse a nested
  // value before it gets this far.
  enum class Kind { Null, Boolean, Number, Text } kind = Kind::Null;
  bool flag = false;
  double number = 0.0;
  bool integer = false;  // written without fraction or exponent
  std::string_view text{};
};

// A number the writer gives back in an integer column: an integer, or a whole real beyond
// the 64-bit range (which it keeps as a real).
bool integer_like(const Scalar& value) {
  return value.integer || std::fabs(value.number) >= INTEGER_LIMIT;
}

// The analysed rows built from their members in document order, fed one scalar at a time by
// the document reader or the text reader. The first row's keys settle the layout.
class RowsBuilder {
 public:
  explicit RowsBuilder(AnalysisResult& result) : result_(result) {
    // A document without rows never reaches start(), so the required columns are set here and such
    // a table still has its header. The first row replaces them.
    result.table.columns.assign(REQUIRED.begin(), REQUIRED.end());
  }

  // The counter matters from the second row on; the first row is only collected until end_row sets
  // it.
  void begin_row() { cell_ = 0; }

  void key(std::string_view key) {
    if (first_) {
      // Copied, because the reader's view of the key need not outlive this call.
      first_keys_.emplace_back(key);
      return;
    }
    // Checks the key without moving on; the value that follows does that. The bounds test also
    // covers value(), which indexes the cells unchecked, so a key must come before each value.
    require(cell_ < cells_.size() && cells_[cell_].key == key);
  }

  void value(const Scalar& value) {
    if (first_) {
      // The scalar kept on the next line still has a view that expires after this call. The
      // characters are therefore saved here, and end_row points the view at them.
      first_texts_.emplace_back(value.text);
      first_values_.push_back(value);
      return;
    }
    put(cells_[cell_++], value);
  }

  void end_row() {
    // The first row can be placed only now, since the layout follows from its complete list of
    // keys. It is then replayed cell by cell through the same put() as later rows.
    if (first_) {
      start();
      first_ = false;
      require(first_values_.size() == cells_.size());
      for (std::size_t k = 0; k < cells_.size(); ++k) {
        Scalar value = first_values_[k];
        // Attached only after the list of texts has stopped growing; a view taken earlier could
        // dangle when the list moved its strings.
        value.text = first_texts_[k];
        put(cells_[k], value);
      }
      // The replay does not count cells, so the counter is set to pass the check shared with later
      // rows.
      cell_ = cells_.size();
    }
    // Catches a later row that stops early. Without it the columns would end up with different
    // lengths.
    require(cell_ == cells_.size());
    ++count_;
  }

  void finish() {
    ProductionTable& table = result_.table;
    // The table's own order, so well runs and dates read as they do after an import.
    for (std::size_t i = 1; i < count_; ++i) {
      const int order = table.well[i - 1].compare(table.well[i]);
      // Strictly ascending by well, then by date, so a repeated pair is refused. For example, well
      // A on day 5 may be followed by A on day 6 or by B on day 1, but not by A on day 5 again.
      require(order < 0 || (order == 0 && table.date[i - 1] < table.date[i]));
    }
    for (std::size_t k = 0; k < table.extras.size(); ++k) {
      ExtraColumn& column = table.extras[k];
      const ExtraKinds& kinds = kinds_[k];
      // An extra column that has a cell gained one entry per row, so an empty list means that the
      // layout gave it none.
      if (column.present.empty()) {
        // Named like a computed column: its own values are not in the document.
        column.present.assign(count_, 0);
        column.texts.assign(count_, std::string());
        continue;
      }
      // One column holds either texts or numbers, with nulls allowed beside both. A mixture has no
      // CellKind and is refused.
      require(!(kinds.text && kinds.number));
      if (kinds.text) {
        column.kind = CellKind::Text;
        column.numbers.clear();
      } else {
        // A column of nulls alone ends as Integer, because no number cleared the flag. The kind
        // does not show in its text, since absent cells are written as null.
        column.kind = kinds.integer ? CellKind::Integer : CellKind::Real;
        column.texts.clear();
      }
    }
  }

 private:
  // What the values of one extra column have shown so far. `integer` starts true and is cleared by
  // the first number that does not fit, so it says something only when `number` is set.
  struct ExtraKinds {
    bool text = false;
    bool number = false;
    bool integer = true;
  };

  void start() {
    // Gives no columns when the keys do not form a row this program writes, which makes the
    // document a misfit.
    std::optional<std::vector<std::string>> columns = columns_for(first_keys_);
    require(columns.has_value());
    ProductionTable& table = result_.table;
    table.columns = std::move(*columns);
    cells_ = row_layout(table.columns);
    for (const std::string& name : table.columns) {
      // Each column outside the required ones becomes an extra, in column order. The position in
      // this list is what an Extra cell's index refers to, and kinds_ runs parallel to it.
      if (std::find(REQUIRED.begin(), REQUIRED.end(), name) == REQUIRED.end()) {
        table.extras.push_back({.name = name});
      }
    }
    kinds_.resize(table.extras.size());
    // Assumed integer until a value says otherwise, as add_number can only clear the flag.
    for (NumericColumn* column :
         {&table.oil_bpd, &table.water_bpd, &table.gas_mscfd, &table.uptime_hours})
      column->integer = true;
  }

  static double number_of(const Scalar& value) {
    require(value.kind == Scalar::Kind::Number);
    return value.number;
  }

  static void add_number(const Scalar& value, NumericColumn& column) {
    column.values.push_back(number_of(value));
    // One fractional value makes the whole column real. With 65 and 65.5, the column is written
    // back as 65.0 and 65.5, so a text holding the bare 65 fails the comparison.
    if (!integer_like(value)) column.integer = false;
  }

  void add_extra(const Scalar& value, std::size_t k) {
    ExtraColumn& column = result_.table.extras[k];
    ExtraKinds& kinds = kinds_[k];
    const bool present = value.kind != Scalar::Kind::Null;
    // Presence, text and number each grow by one entry per row, with a filler where the value is
    // of another kind, so one row index fits the three lists. finish() then drops the list that is
    // not needed.
    column.present.push_back(present ? 1 : 0);
    if (value.kind == Scalar::Kind::Text) {
      kinds.text = true;
      column.texts.emplace_back(value.text);
      column.numbers.push_back(0.0);
      return;
    }
    column.texts.emplace_back();
    if (!present) {
      column.numbers.push_back(0.0);
      return;
    }
    kinds.number = true;
    if (!integer_like(value)) kinds.integer = false;
    // A boolean gets as far as this line and is refused by number_of, as extra cells hold only
    // text, numbers or null.
    column.numbers.push_back(number_of(value));
  }

  void add_computed(const Scalar& value, std::size_t k) {
    const ComputedColumn& column = COMPUTED_COLUMNS[k];
    AnalyzedRows& rows = result_.rows;
    if (column.kind == ComputedKind::Flag) {
      require(value.kind == Scalar::Kind::Boolean);
      (rows.*column.flags).push_back(value.flag ? 1 : 0);
    } else if (value.kind == Scalar::Kind::Null) {
      // Null is accepted only where the writer can produce it. It goes back to NaN, the reverse of
      // nullable().
      require(column.kind == ComputedKind::NullableReal);
      (rows.*column.reals).push_back(std::numeric_limits<double>::quiet_NaN());
    } else {
      (rows.*column.reals).push_back(number_of(value));
    }
  }

  // Appends exactly one entry to the column behind the cell. Columns stay equally long only
  // because each row is required to fill each cell once.
  void put(const RowCell& cell, const Scalar& value) {
    ProductionTable& table = result_.table;
    switch (cell.source) {
      case CellSource::Date:
        require(value.kind == Scalar::Kind::Text);
        table.date.push_back(day_of_text(value.text));
        return;
      case CellSource::Well:
        require(value.kind == Scalar::Kind::Text);
        table.well.emplace_back(value.text);
        return;
      case CellSource::Oil:
        add_number(value, table.oil_bpd);
        return;
      case CellSource::Water:
        add_number(value, table.water_bpd);
        return;
      case CellSource::Gas:
        add_number(value, table.gas_mscfd);
        return;
      case CellSource::Uptime:
        add_number(value, table.uptime_hours);
        return;
      case CellSource::Extra:
        add_extra(value, cell.index);
        return;
      case CellSource::Computed:
        add_computed(value, cell.index);
        return;
    }
  }

  // Filled in place, so the result must outlive the builder. After a misfit it is left half filled
  // and must be discarded.
  AnalysisResult& result_;
  bool first_ = true;
  std::vector<std::string> first_keys_;
  std::vector<Scalar> first_values_;
  std::vector<std::string> first_texts_;
  std::vector<RowCell> cells_;
  std::vector<ExtraKinds> kinds_;
  // The next cell to fill in the current row.
  std::size_t cell_ = 0;
  std::size_t count_ = 0;
};

Scalar scalar_of(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return {};
    case Json::value_t::boolean:
      return {.kind = Scalar::Kind::Boolean, .flag = value.get<bool>()};
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      // is_number_integer holds for unsigned values too, so both integer kinds are marked as
      // integers while a float such as 65.0 is not.
      return {.kind = Scalar::Kind::Number,
              .number = value.get<double>(),
              .integer = value.is_number_integer()};
    case Json::value_t::string:
      return {.kind = Scalar::Kind::Text, .text = value.get_ref<const std::string&>()};
    default:
      throw Misfit{};
  }
}

void read_rows(const Json::array_t& entries, AnalysisResult& result) {
  RowsBuilder rows(result);
  // Makes the same calls in the same order as the tokenizer's handler, so both ways of reading
  // share one set of checks.
  for (const Json& entry : entries) {
    require(entry.is_object());
    rows.begin_row();
    for (const auto& [key, value] : entry.get_ref<const Json::object_t&>()) {
      rows.key(key);
      rows.value(scalar_of(value));
    }
    rows.end_row();
  }
  rows.finish();
}

// Everything but the rows, from the document's other members.
void read_summary(const Json& document, AnalysisResult& result) {
  require(document.is_object());
  result.settings = settings_from_json(field(document, "settings"));
  for (const Json& well : array_field(document, "wells")) result.wells.push_back(summary_of(well));
  for (const Json& warning : array_field(document, "warnings")) {
    require(warning.is_string());
    result.warnings.push_back(warning.get<std::string>());
  }
  const Json& forecasts = field(document, "forecasts");
  // Equal sizes keep `w` within the wells in the loop, and the key test demands the same order.
  // Afterwards forecast w belongs to well w, as the writer assumes.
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
  if (document.contains("provenance") || document.contains("project_name")) {
    result.origin = Origin{.provenance = text_field(document, "provenance"),
                           .project_name = text_field(document, "project_name")};
  }
}

// The result's text read by RapidJSON's SAX tokenizer: the rows go straight into their
// columns, and each other top-level member, small beside them, is read as a document from
// its own span of the text.
class TextReader : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, TextReader> {
 public:
  // `stream` must be the one being parsed and must start where `text` does, because its position
  // is used as an index into the text.
  TextReader(std::string_view text, const rapidjson::MemoryStream& stream, AnalysisResult& result)
      : text_(text), stream_(stream), rows_(result) {}

  // The deepest the writer nests: document, forecasts, one forecast, its rows, one row.
  static constexpr int MAX_DEPTH = 5;

  using Span = MemberSpans::Span;
  std::vector<Span> members;  // the top-level members but the rows, in order
  // Set when the rows array closes. It serves twice: a second "rows" member is refused, and a text
  // without one is not accepted.
  bool rows_read = false;

  bool Null() { return scalar({}); }
  bool Bool(bool b) { return scalar({.kind = Scalar::Kind::Boolean, .flag = b}); }
  // Numbers as the tokenizer reads them at full precision; writes_as checks them all.
  bool Int(int i) { return integer(i); }
  bool Uint(unsigned u) { return integer(u); }
  // Integers beyond 2^53 may be rounded here: 9007199254740993 becomes 9007199254740992. The
  // writer would give back the rounded number, so the comparison with the text refuses it.
  bool Int64(std::int64_t i) { return integer(static_cast<double>(i)); }
  bool Uint64(std::uint64_t u) { return integer(static_cast<double>(u)); }
  bool Double(double d) { return scalar({.kind = Scalar::Kind::Number, .number = d}); }
  bool String(const char* text, rapidjson::SizeType length, bool) {
    return scalar({.kind = Scalar::Kind::Text, .text = std::string_view(text, length)});
  }
  bool Key(const char* text, rapidjson::SizeType length, bool) {
    const std::string_view key(text, length);
    // Depth 1 is the document itself, so this key names a top-level member and decides where the
    // following events go. Deeper keys outside the rows are ignored, as their member is read again
    // from its span.
    if (depth_ == 1) {
      in_rows_ = key == "rows";
      require(!(in_rows_ && rows_read));
      if (!in_rows_) members.push_back({.key = std::string(key), .begin = value_start()});
    } else if (in_rows_ && depth_ == 3) {
      rows_.key(key);
    }
    return true;
  }
  bool StartObject() {
    // Returning false stops the tokenizer with an error, which read_text turns into a misfit.
    if (++depth_ > MAX_DEPTH) return false;
    if (in_rows_) {
      // The document is depth 1, the rows array 2 and a row 3. An object at depth 2 would mean
      // that the rows are no array, one at depth 4 that a cell is nested.
      require(depth_ == 3);
      rows_.begin_row();
    }
    return true;
  }
  bool EndObject(rapidjson::SizeType) {
    // Tested before close() lowers the depth; afterwards the end of a row would look like the end
    // of the array.
    if (in_rows_ && depth_ == 3) rows_.end_row();
    return close();
  }
  bool StartArray() {
    if (++depth_ > MAX_DEPTH) return false;
    require(!in_rows_ || depth_ == 2);
    return true;
  }
  bool EndArray(rapidjson::SizeType) {
    if (in_rows_ && depth_ == 2) {
      // Must come before close(), which ends the member and clears in_rows_.
      rows_.finish();
      rows_read = true;
    }
    return close();
  }

 private:
  // Where the value of the key just read begins: past the colon and any blanks.
  std::size_t value_start() const {
    // The tokenizer has just passed the key's closing quote and has not yet taken the colon.
    // Looking ahead in the text leaves the stream where it is.
    std::size_t at = stream_.Tell();
    while (at < text_.size() && (text_[at] == ':' || text_[at] == ' ' || text_[at] == '\t' ||
                                 text_[at] == '\n' || text_[at] == '\r'))
      ++at;
    return at;
  }

  // A value at depth 1 has just ended; the tokenizer is past its last character.
  void member_done() {
    if (in_rows_) {
      in_rows_ = false;
      return;
    }
    // Empty when the outermost value is an array, whose elements come without keys.
    require(!members.empty());
    members.back().end = stream_.Tell();
  }

  bool close() {
    --depth_;
    // Back at depth 1, the array or object just closed was a top-level value. At depth 0 the
    // document itself has ended and there is no member to finish.
    if (depth_ == 1) member_done();
    return true;
  }

  bool integer(double value) {
    return scalar({.kind = Scalar::Kind::Number, .number = value, .integer = true});
  }

  bool scalar(const Scalar& value) {
    if (in_rows_) {
      require(depth_ == 3);
      rows_.value(value);
      return true;
    }
    // Outside the rows the value itself is dropped. Only its end matters, and only for a scalar
    // that is directly a top-level member.
    if (depth_ == 1) member_done();
    return true;
  }

  std::string_view text_;
  const rapidjson::MemoryStream& stream_;
  RowsBuilder rows_;
  // Arrays and objects open at the moment, the current one included.
  int depth_ = 0;
  bool in_rows_ = false;
};

// Everything but the rows, from the top-level members' values at `spans` in `text`.
void read_summary(std::string_view text, const std::vector<MemberSpans::Span>& spans,
                  AnalysisResult& result) {
  Json summary(Json::value_t::object);
  auto& members = summary.get_ref<Json::object_t&>();
  for (const MemberSpans::Span& span : spans) {
    // Members are appended without a duplicate check, so a repeated key is refused here. A span
    // that was not closed or holds nothing is refused as well.
    require(span.end > span.begin && summary.find(span.key) == summary.end());
    members.emplace_back(span.key, read_json(text.substr(span.begin, span.end - span.begin)));
  }
  read_summary(summary, result);
}

AnalysisResult read_text(std::string_view text) {
  AnalysisResult result;
  rapidjson::MemoryStream stream(text.data(), text.size());
  TextReader handler(text, stream, result);
  rapidjson::Reader reader;
  // Recursive descent is the faster tokenizer; the handler refuses to go deeper than the
  // writer nests, so the recursion stays shallow whatever the text.
  constexpr unsigned FLAGS = rapidjson::kParseFullPrecisionFlag | rapidjson::kParseStopWhenDoneFlag;
  // Parsing stops after the first complete value, so trailing text is no error here; read_result
  // compares the whole text afterwards. Full precision is needed because a real one step off would
  // be written differently.
  require(!reader.Parse<FLAGS>(stream, handler).IsError() && handler.rows_read);
  read_summary(text, handler.members, result);
  return result;
}

// The text in the writer's own layout: the members but the rows read from their spans, the
// rows scanned into their columns, and the text around the rows compared with what the
// writer writes there. nullopt for any other text, which the tokenizer then reads.
std::optional<AnalysisResult> read_written(std::string_view text) {
  const std::optional<MemberSpans> spans = member_spans(text);
  if (!spans) return std::nullopt;
  AnalysisResult result;
  read_summary(text, spans->members, result);
  // The text of the rows is not compared in this function, so the scan's own refusal is what sends
  // an unusual row to the tokenizer.
  if (!scan_rows(text.substr(spans->rows_begin, spans->rows_end - spans->rows_begin), result))
    return std::nullopt;
  std::string before;
  std::string after;
  append_around_rows(result, before, after);
  if (text.substr(0, spans->rows_begin) != before || text.substr(spans->rows_end) != after)
    return std::nullopt;
  return result;
}

}  // namespace

std::optional<AnalysisResult> read_result(std::string_view text) {
  try {
    if (std::optional<AnalysisResult> result = read_written(text)) return result;
  } catch (const std::exception&) {
    // A member of another shape: the tokenizer's reading decides, as for any other text.
  } catch (const Misfit&) {
  }
  try {
    // Starts from a fresh result, so nothing from a first attempt that broke off halfway is
    // carried over.
    AnalysisResult result = read_text(text);
    if (!writes_as(result, text)) return std::nullopt;
    return result;
  } catch (const std::exception&) {  // a member of another shape (ValueError, TypeMismatch)
    return std::nullopt;
  } catch (const Misfit&) {
    return std::nullopt;
  }
}

std::optional<AnalysisResult> result_from_json(const Json& document) {
  try {
    AnalysisResult result;
    read_summary(document, result);
    read_rows(array_field(document, "rows"), result);
    // Comparing the two texts covers what the readers do not look at: the order of members,
    // unknown members, the notes, and 65 against 65.0.
    if (write_json(result_json(result)) != write_json(document)) return std::nullopt;
    return result;
  } catch (const Misfit&) {
    return std::nullopt;
  } catch (const std::exception&) {  // a setting of another shape, a non-finite number
    return std::nullopt;
  }
}

}  // namespace core

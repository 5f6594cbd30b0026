/*
 * Turns CSV text into a checked table sorted by well and day, and writes such a table back as CSV.
 * load_csv() reads wells, then dates, derives the sorted order, reads quantities and the remaining
 * columns, and reorders the rows only at the end. Until then row numbers are file positions, which
 * lets place_of() lead a refusal back to its line. A broken rule throws, so the order of the steps
 * decides which error a file with several faults reports. write_csv() maps header columns to their
 * storage and prints row by row.
 */
#include "core/table.hpp"

#include "core/csv.hpp"
#include "core/errors.hpp"
#include "core/json.hpp"
#include "core/real_text.hpp"
#include "core/text.hpp"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <optional>
#include <unordered_map>
#include <utility>

namespace core {
namespace {
// The largest std::size_t, so it compares greater than any row index; refuse_duplicate() starts
// its search for the smallest row from it.
constexpr std::size_t NOT_FOUND = static_cast<std::size_t>(-1);

// Positions in the header of the six required columns, in REQUIRED order.
using RequiredPositions = std::array<std::size_t, REQUIRED.size()>;

// The enumerators index REQUIRED and RequiredPositions and are the source numbers append_cell()
// switches on, so their order must stay that of REQUIRED.
enum Required : std::size_t { Date, Well, Oil, Water, Gas, Uptime };

// The place of stored row `row`, whose `field` in column `name` failed. `wells` holds the
// trimmed identifiers in file order once they are read, and is empty before.
RecordPlace place_of(const CsvText& csv, std::size_t row, std::string_view name, CsvField field,
                     const std::vector<std::string>& wells) {
  RecordPlace place{
      .line = record_line(csv, row), .column = std::string(name), .value = field_text(csv, field)};
  // A failing identifier is reported with an empty list, and then no well is named.
  if (row < wells.size()) place.well = wells[row];
  return place;
}

// Gathers the missing names before throwing, so one error covers them all: a header lacking only
// well and date ends the message with "date, well".
RequiredPositions find_required(const CsvText& csv) {
  const std::vector<std::string>& header = csv.header;
  RequiredPositions positions;
  std::vector<std::string_view> missing;
  for (std::size_t i = 0; i < REQUIRED.size(); ++i) {
    const auto at = std::find(header.begin(), header.end(), REQUIRED[i]);
    positions[i] = at == header.end() ? NOT_FOUND : static_cast<std::size_t>(at - header.begin());
    if (at == header.end()) missing.push_back(REQUIRED[i]);
  }
  if (missing.empty()) return positions;
  std::sort(missing.begin(), missing.end());
  std::string message(MISSING_COLUMNS);
  for (std::size_t i = 0; i < missing.size(); ++i) {
    if (i > 0) message += ", ";
    message += missing[i];
  }
  throw ImportError(message, {.line = csv.header_line});
}

std::vector<std::string> read_wells(const CsvText& csv, const std::vector<CsvField>& fields) {
  std::vector<std::string> wells;
  wells.reserve(fields.size());
  for (const CsvField field : fields) {
    // Only a field with doubled quotes needs a copy before trimming.
    const std::string unescaped = field.escaped ? field_text(csv, field) : std::string{};
    // The view may point into `unescaped`, so that string has to live until the identifier is
    // copied into `wells`.
    const std::string_view well =
        trim_unicode_space(field.escaped ? std::string_view{unescaped} : raw_field(csv, field));
    if (well.empty()) {
      // One identifier is added per row, so wells.size() is the index of the current row.
      throw ImportError(MISSING_WELL, place_of(csv, wells.size(), REQUIRED[Well], field, {}));
    }
    wells.emplace_back(well);
  }
  return wells;
}

// Every value must read as a date-time before any is tested for midnight.
std::vector<Day> read_days(const CsvText& csv, const std::vector<CsvField>& fields,
                           const std::vector<std::string>& wells) {
  std::vector<Day> days;
  days.reserve(fields.size());
  // Remembers the first row off midnight; the throw waits until the loop has read the rest, so an
  // unreadable date further down is reported instead.
  std::size_t first_subdaily = NOT_FOUND;
  for (std::size_t row = 0; row < fields.size(); ++row) {
    const std::optional<Instant> instant = parse_instant(raw_field(csv, fields[row]));
    if (!instant) {
      throw ImportError(INVALID_DATE, place_of(csv, row, REQUIRED[Date], fields[row], wells));
    }
    if (first_subdaily == NOT_FOUND && !is_midnight(*instant)) first_subdaily = row;
    days.push_back(day_of(*instant));
  }
  if (first_subdaily != NOT_FOUND) {
    throw ImportError(NOT_MIDNIGHT,
                      place_of(csv, first_subdaily, REQUIRED[Date], fields[first_subdaily], wells));
  }
  return days;
}

bool is_valid_quantity(const std::optional<CsvNumber>& number) {
  return number && number->value >= 0;  // parse_number gives finite values only
}

// `integer` starts as true and one value not written whole clears it for good: 10, 12.5, 8 gives
// false, and write_csv() then prints the whole column through append_real().
NumericColumn read_quantities(const CsvText& csv, const std::vector<CsvField>& fields,
                              std::string_view name, const std::vector<std::string>& wells) {
  NumericColumn column{.integer = true};
  column.values.reserve(fields.size());
  for (std::size_t row = 0; row < fields.size(); ++row) {
    const std::optional<CsvNumber> number = parse_number(raw_field(csv, fields[row]));
    if (!is_valid_quantity(number)) {
      throw ImportError(std::string(name) + std::string(BAD_NUMBERS),
                        place_of(csv, row, name, fields[row], wells));
    }
    column.values.push_back(number->value);
    column.integer = column.integer && number->whole;
  }
  return column;
}

// Sort keys pack well rank, day and row index so that one integer sort orders the rows.
constexpr unsigned INDEX_BITS = 18;
// 22 day bits and 18 index bits leave 24 of the 64 for the well rank, which is enough because
// there cannot be more wells than the 200,000 rows allowed.
constexpr unsigned DAY_BITS = 22;
static_assert(MAX_ROWS <= (std::size_t{1} << INDEX_BITS), "row index must fit its key bits");
static_assert(LATEST_DAY - EARLIEST_DAY < (1 << DAY_BITS), "day must fit its key bits");

// Rank of every row's well in code-point (byte) order of the identifiers.
std::vector<std::uint32_t> well_ranks(const std::vector<std::string>& wells) {
  // The keys are views into `wells`, which must not change while the map lives. Ids follow first
  // appearance and become ranks below.
  std::unordered_map<std::string_view, std::uint32_t> ids;
  std::vector<std::string_view> names;
  std::vector<std::uint32_t> row_ids(wells.size());
  for (std::size_t row = 0; row < wells.size(); ++row) {
    if (row > 0 && wells[row] == wells[row - 1]) {  // files usually group a well's rows
      row_ids[row] = row_ids[row - 1];
      continue;
    }
    const auto [at, added] = ids.try_emplace(wells[row], static_cast<std::uint32_t>(names.size()));
    if (added) names.push_back(wells[row]);
    row_ids[row] = at->second;
  }
  // Rows B, A, B have ids 0, 1, 0. Sorting the ids by name gives by_name = 1, 0; its inverse
  // rank_of_id is also 1, 0, so the rows end with ranks 1, 0, 1.
  std::vector<std::uint32_t> by_name(names.size());
  for (std::uint32_t i = 0; i < by_name.size(); ++i) by_name[i] = i;
  std::sort(by_name.begin(), by_name.end(),
            [&](std::uint32_t a, std::uint32_t b) { return names[a] < names[b]; });
  std::vector<std::uint32_t> rank_of_id(names.size());
  for (std::uint32_t rank = 0; rank < by_name.size(); ++rank) rank_of_id[by_name[rank]] = rank;
  for (std::uint32_t& id : row_ids) id = rank_of_id[id];
  return row_ids;
}

// Takes the row back out of a key. Shifting right by INDEX_BITS instead leaves well and day, the
// part that two duplicates share.
constexpr std::uint64_t INDEX_MASK = (std::uint64_t{1} << INDEX_BITS) - 1;

// The first record in file order that repeats the well and day of an earlier one, given the
// sorted keys, in which the rows of one well and day stand together in file order.
[[noreturn]] void refuse_duplicate(const CsvText& csv, const std::vector<CsvField>& date_fields,
                                   const std::vector<std::string>& wells,
                                   const std::vector<std::uint64_t>& keys) {
  std::size_t later = NOT_FOUND;
  std::size_t earlier = NOT_FOUND;
  std::size_t group_start = 0;
  // Seeks the smallest repeating row across all groups. With rows 5, 9, 12 in one group and 3, 7
  // in the next, `later` becomes 9 and then 7, and `earlier` ends as 3, the first row of its
  // group.
  for (std::size_t i = 1; i < keys.size(); ++i) {
    if ((keys[i] >> INDEX_BITS) != (keys[i - 1] >> INDEX_BITS)) {
      group_start = i;
      continue;
    }
    const std::size_t row = keys[i] & INDEX_MASK;
    if (row < later) {
      later = row;
      earlier = keys[group_start] & INDEX_MASK;
    }
  }
  assert(later != NOT_FOUND && "called only when the keys hold a duplicate");
  RecordPlace place = place_of(csv, later, REQUIRED[Date], date_fields[later], wells);
  place.earlier_line = record_line(csv, earlier);
  throw ImportError(DUPLICATE_RECORDS, std::move(place));
}

// Row indices in well and date order. Throws ImportError when two rows share both.
std::vector<std::uint32_t> sorted_order(const CsvText& csv,
                                        const std::vector<CsvField>& date_fields,
                                        const std::vector<std::string>& wells,
                                        const std::vector<Day>& days) {
  const std::vector<std::uint32_t> ranks = well_ranks(wells);
  std::vector<std::uint64_t> keys(wells.size());
  for (std::size_t row = 0; row < keys.size(); ++row) {
    // Counted from EARLIEST_DAY so that the day fits its bits; a negative number cast to unsigned
    // would overwrite the rank bits.
    const auto day = static_cast<std::uint64_t>(days[row] - EARLIEST_DAY);
    // The rank sits highest, so keys compare by well, then day, then row. Rank 1, day 2, row 5
    // combines 1 << 40, 2 << 18 and 5. The row makes each key unique and keeps duplicates in file
    // order without a stable sort.
    keys[row] = (std::uint64_t{ranks[row]} << (DAY_BITS + INDEX_BITS)) | (day << INDEX_BITS) | row;
  }
  // Text this program wrote comes sorted already.
  if (!std::is_sorted(keys.begin(), keys.end())) std::sort(keys.begin(), keys.end());
  std::vector<std::uint32_t> order(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i > 0 && (keys[i] >> INDEX_BITS) == (keys[i - 1] >> INDEX_BITS)) {
      // The first duplicate in key order need not be the first in the file, so all the keys are
      // handed over for the search.
      refuse_duplicate(csv, date_fields, wells, keys);
    }
    order[i] = static_cast<std::uint32_t>(keys[i] & INDEX_MASK);
  }
  return order;
}

bool is_positive_rate_without_uptime(double oil, double water, double gas, double uptime) {
  // The sum can stand for "some rate is positive" because read_quantities() has already refused
  // negative values.
  return uptime == 0 && oil + water + gas > 0;
}

// `table` is still in file order, so the first failing row is the first in the file.
void check_uptime(const ProductionTable& table, const CsvText& csv,
                  const std::vector<CsvField>& uptime_fields) {
  const std::vector<double>& uptime = table.uptime_hours.values;
  const auto refuse = [&](const char* message, std::size_t row) {
    throw ImportError(message,
                      place_of(csv, row, REQUIRED[Uptime], uptime_fields[row], table.well));
  };
  // This rule covers the whole file before the next one starts, so 25 hours in row 10 is reported
  // ahead of rates without uptime in row 2.
  const auto over =
      std::find_if(uptime.begin(), uptime.end(), [](double hours) { return hours > 24; });
  if (over != uptime.end()) {
    refuse(UPTIME_OVER_DAY, static_cast<std::size_t>(over - uptime.begin()));
  }
  for (std::size_t row = 0; row < uptime.size(); ++row) {
    if (is_positive_rate_without_uptime(table.oil_bpd.values[row], table.water_bpd.values[row],
                                        table.gas_mscfd.values[row], uptime[row])) {
      refuse(RATES_WITHOUT_UPTIME, row);
    }
  }
}

// Numbers when every present value reads as one, otherwise the texts as written.
ExtraColumn read_extra(const CsvText& csv, std::size_t position) {
  const std::vector<CsvField>& fields = csv.columns[position];
  ExtraColumn column{.name = csv.header[position], .kind = CellKind::Integer};
  column.present.reserve(fields.size());
  for (const CsvField field : fields) column.present.push_back(field.size > 0 ? 1 : 0);

  column.numbers.reserve(fields.size());
  for (const CsvField field : fields) {
    // The 0 holds the row's place so that numbers stay aligned with rows, and `present` tells it
    // from a real 0. A column without a single value therefore stays Integer.
    if (field.size == 0) {
      column.numbers.push_back(0);
      continue;
    }
    const std::optional<CsvNumber> number = parse_number(raw_field(csv, field));
    // Stopping early leaves `numbers` shorter than `fields`, which the size test below takes as
    // the sign of a text: 5, empty, x stops with two entries for three rows.
    if (!number) break;
    column.numbers.push_back(number->value);
    if (!number->whole) column.kind = CellKind::Real;
  }
  if (column.numbers.size() == fields.size()) return column;

  // `kind` may be Real by now and `numbers` partly filled, so both are reset. The texts come from
  // the fields again, which gives values already read as numbers their written form back.
  column.kind = CellKind::Text;
  column.numbers = {};
  column.texts.reserve(fields.size());
  for (const CsvField field : fields) column.texts.push_back(field_text(csv, field));
  return column;
}

// Each row appears once in `order`, so every value can be moved out of its old place.
template <typename T>
std::vector<T> permuted(std::vector<T>&& values, const std::vector<std::uint32_t>& order) {
  // An extra column fills either `numbers` or `texts`; the other vector is empty and would be
  // indexed out of bounds below.
  if (values.empty()) return {};
  std::vector<T> out;
  out.reserve(order.size());
  for (const std::uint32_t row : order) out.push_back(std::move(values[row]));
  return out;
}

bool is_identity(const std::vector<std::uint32_t>& order) {
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (order[i] != i) return false;
  }
  return true;
}

void put_in_order(ProductionTable& table, const std::vector<std::uint32_t>& order) {
  if (is_identity(order)) return;
  table.date = permuted(std::move(table.date), order);
  table.well = permuted(std::move(table.well), order);
  // A row-wise vector left out of this function would keep file order and pair its values with the
  // wrong rows. `integer` and `kind` describe whole columns and stay as they are.
  for (NumericColumn* column :
       {&table.oil_bpd, &table.water_bpd, &table.gas_mscfd, &table.uptime_hours}) {
    column->values = permuted(std::move(column->values), order);
  }
  for (ExtraColumn& extra : table.extras) {
    extra.numbers = permuted(std::move(extra.numbers), order);
    extra.texts = permuted(std::move(extra.texts), order);
    extra.present = permuted(std::move(extra.present), order);
  }
}

bool is_required(std::string_view name) {
  return std::find(REQUIRED.begin(), REQUIRED.end(), name) != REQUIRED.end();
}
}  // namespace

ProductionTable load_csv(std::string_view text) {
  // Asks for one row beyond the limit, so that a file that is too long differs from one exactly
  // full and the first excess row, index MAX_ROWS, has a line to report.
  const CsvText csv = read_csv(text, MAX_ROWS + 1);
  const RequiredPositions at = find_required(csv);
  if (csv.row_count > MAX_ROWS) {
    throw ImportError(TOO_MANY_ROWS, {.line = record_line(csv, MAX_ROWS)});
  }
  if (csv.row_count == 0) throw ValueError(NO_ROWS);

  const auto fields = [&](Required column) -> const std::vector<CsvField>& {
    return csv.columns[at[column]];
  };
  ProductionTable table{.columns = csv.header};
  // Wells come first because the later refusals name the well of the failing row.
  table.well = read_wells(csv, fields(Well));
  table.date = read_days(csv, fields(Date), table.well);
  // Computed before the quantities, so duplicate records are refused ahead of bad numbers. It is
  // applied only after the remaining checks, which use one row index for both `csv` and `table`.
  const std::vector<std::uint32_t> order = sorted_order(csv, fields(Date), table.well, table.date);
  const auto quantities = [&](Required column) {
    return read_quantities(csv, fields(column), REQUIRED[column], table.well);
  };
  table.oil_bpd = quantities(Oil);
  table.water_bpd = quantities(Water);
  table.gas_mscfd = quantities(Gas);
  table.uptime_hours = quantities(Uptime);
  check_uptime(table, csv, fields(Uptime));

  // Walking the header in order puts the extras in header order, which column_sources() depends
  // on.
  for (std::size_t position = 0; position < csv.header.size(); ++position) {
    if (!is_required(csv.header[position])) table.extras.push_back(read_extra(csv, position));
  }
  put_in_order(table, order);
  return table;
}

namespace {
// Where a header column's values live: a required column, or extras[k] at REQUIRED.size() + k.
std::vector<std::size_t> column_sources(const ProductionTable& table) {
  // The header well, note, date, oil_bpd, water_bpd, gas_mscfd, uptime_hours gives 1, 6, 0, 2, 3,
  // 4, 5, with `note` as the first extra.
  std::vector<std::size_t> sources;
  std::size_t next_extra = 0;
  for (const std::string& name : table.columns) {
    const auto at = std::find(REQUIRED.begin(), REQUIRED.end(), name);
    if (at != REQUIRED.end()) {
      sources.push_back(static_cast<std::size_t>(at - REQUIRED.begin()));
      continue;
    }
    assert(next_extra < table.extras.size() && table.extras[next_extra].name == name &&
           "extras must follow the header order");
    sources.push_back(REQUIRED.size() + next_extra++);
  }
  return sources;
}

void append_integer(std::string& out, double value) {
  char digits[24];
  // A 64-bit integer needs at most 20 characters including its sign, so the buffer suffices and
  // the error code needs no test. Values of integer columns are whole, so the cast drops no
  // fraction.
  const auto result = std::to_chars(digits, digits + sizeof digits, static_cast<long long>(value));
  out.append(digits, result.ptr);
}

void append_number(std::string& out, double value, bool integer) {
  if (integer) {
    append_integer(out, value);
    return;
  }
  append_real(value, out);
}

void append_extra(std::string& out, const ExtraColumn& column, std::size_t row) {
  // Writing nothing, rather than the stored 0, keeps a missing value missing when the text is
  // loaded again.
  if (!column.present[row]) return;
  switch (column.kind) {
    case CellKind::Integer:
      append_integer(out, column.numbers[row]);
      return;
    case CellKind::Real:
      append_real(column.numbers[row], out);
      return;
    case CellKind::Text:
      append_csv_field(out, column.texts[row]);
      return;
  }
}

void append_cell(std::string& out, const ProductionTable& table, std::size_t source,
                 std::size_t row) {
  const NumericColumn* numeric = nullptr;
  switch (source) {
    case Date:
      append_day(out, table.date[row]);
      return;
    case Well:
      append_csv_field(out, table.well[row]);
      return;
    case Oil:
      numeric = &table.oil_bpd;
      break;
    case Water:
      numeric = &table.water_bpd;
      break;
    case Gas:
      numeric = &table.gas_mscfd;
      break;
    case Uptime:
      numeric = &table.uptime_hours;
      break;
    default:
      // Sources from 6 upwards are extras: 6 is extras[0] and 7 is extras[1].
      append_extra(out, table.extras[source - REQUIRED.size()], row);
      return;
  }
  append_number(out, numeric->values[row], numeric->integer);
}
}  // namespace

std::string write_csv(const ProductionTable& table) {
  const std::vector<std::size_t> sources = column_sources(table);
  std::string out;
  // An estimate that limits reallocation: seven columns reserve 16 + 70 = 86 bytes per row, and
  // the string still grows if the text is longer.
  out.reserve(64 + table.size() * (16 + 10 * table.columns.size()));
  for (std::size_t c = 0; c < table.columns.size(); ++c) {
    if (c > 0) out.push_back(',');
    append_csv_field(out, table.columns[c]);
  }
  out.push_back('\n');
  for (std::size_t row = 0; row < table.size(); ++row) {
    for (std::size_t c = 0; c < sources.size(); ++c) {
      if (c > 0) out.push_back(',');
      append_cell(out, table, sources[c], row);
    }
    out.push_back('\n');
  }
  return out;
}

}  // namespace core

#include "reports/xlsx.hpp"

#include "core/dates.hpp"
#include "core/document.hpp"
#include "core/errors.hpp"
#include "core/text.hpp"
#include "reports/format.hpp"
#include "reports/palette.hpp"
#include "reports/sheet_splice.hpp"
#include "reports/xml_text.hpp"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace reports {
namespace {
constexpr const char* TITLE = "Kelvaro Duneglass";
constexpr const char* DAILY_SHEET = "Daily totals";
constexpr const char* REAL_FORMAT = "#,##0.00";
constexpr double HEADER_HEIGHT = 32;           // points
constexpr double NOTES_HEIGHT = 45;            // points, every row of the notes sheet
constexpr double NOTES_WIDTH = 100;            // character widths
constexpr std::size_t MAX_CELL_UNITS = 32767;  // UTF-16 code units a cell can hold

// The chart is 25 x 12 cm; the writer scales from its default 480 x 288 px at 96 dpi.
constexpr double PIXELS_PER_CM = 96 / 2.54;
constexpr double CHART_X_SCALE = 25 * PIXELS_PER_CM / 480;
constexpr double CHART_Y_SCALE = 12 * PIXELS_PER_CM / 288;

// An anonymous in-memory file: the writer needs a path, and /proc/self/fd gives it one.
struct MemoryFile {
  explicit MemoryFile(int descriptor) : fd(descriptor) {}
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
  ~MemoryFile() { close(fd); }
  int fd;
  std::string path() const { return "/proc/self/fd/" + std::to_string(fd); }
};

MemoryFile make_memory_file() {
  const int fd = memfd_create("duneglass-workbook", MFD_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot create the in-memory workbook file");
  return MemoryFile(fd);
}

std::string read_whole(const MemoryFile& file) {
  struct stat info {};
  if (fstat(file.fd, &info) != 0) throw std::runtime_error("cannot read the workbook back");
  std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n =
        pread(file.fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n <= 0) throw std::runtime_error("cannot read the workbook back");
    done += static_cast<std::size_t>(n);
  }
  return bytes;
}

// Owns the workbook until it is closed; closing also frees it.
struct Workbook {
  explicit Workbook(lxw_workbook* workbook) : handle(workbook) {}
  Workbook(const Workbook&) = delete;
  Workbook& operator=(const Workbook&) = delete;
  lxw_workbook* handle;
  ~Workbook() {
    if (handle != nullptr) workbook_close(handle);
  }
  void close() {
    const lxw_error error = workbook_close(handle);
    handle = nullptr;
    if (error != LXW_NO_ERROR)
      throw std::runtime_error(std::string("cannot write the workbook: ") + lxw_strerror(error));
  }
};

Workbook make_workbook(const MemoryFile& file) {
  // Rows are written strictly in order, so the writer can flush each one: 200,000 analysed
  // rows then cost little memory. write_sheet chooses the mode sheet by sheet.
  lxw_workbook_options options{
      .constant_memory = LXW_TRUE, .tmpdir = nullptr, .use_zip64 = LXW_FALSE};
  lxw_workbook* handle = workbook_new_opt(file.path().c_str(), &options);
  if (handle == nullptr) throw std::runtime_error("cannot create the workbook");
  return Workbook(handle);
}

// Title, subject and creator are the report's, the comments the result's provenance; the
// writer stamps the time of writing as the creation date.
void set_properties(lxw_workbook* workbook, const std::string& provenance_text) {
  std::string title = TITLE;
  std::string subject = "Production surveillance data";
  std::string provenance = xml_safe_text(provenance_text);
  lxw_doc_properties properties{};
  properties.title = title.data();
  properties.subject = subject.data();
  properties.author = title.data();
  properties.comments = provenance.data();
  if (workbook_set_properties(workbook, &properties) != LXW_NO_ERROR)
    throw std::runtime_error("cannot write the workbook's properties");
}

struct Formats {
  lxw_format* header;
  lxw_format* real;
  lxw_format* wrapped;
};

Formats make_formats(lxw_workbook* workbook) {
  Formats formats{.header = workbook_add_format(workbook),
                  .real = workbook_add_format(workbook),
                  .wrapped = workbook_add_format(workbook)};
  format_set_bold(formats.header);
  format_set_font_color(formats.header, palette::WHITE);
  format_set_pattern(formats.header, LXW_PATTERN_SOLID);
  format_set_bg_color(formats.header, palette::NAVY);
  format_set_text_wrap(formats.header);
  format_set_num_format(formats.real, REAL_FORMAT);
  format_set_text_wrap(formats.wrapped);
  return formats;
}

// What sets a sheet apart is said here, not read from its name.
struct Sheet {
  const char* name;
  std::vector<const core::Json*> entries;  // one object per row
  // The analysed rows, written from the typed result instead of `entries`.
  const core::AnalysisResult* typed_rows = nullptr;
  // Of the typed rows only the first and the last are written; the others are spliced in
  // afterwards.
  bool ends_only = false;
  // Held whole in memory: the writer fills a chart's cached values and text categories only
  // from such a sheet.
  bool kept_whole = false;
  bool daily_chart = false;   // the field volumes chart beside the table
  bool notes_layout = false;  // one wide column of wrapped text in tall rows
};

void check(lxw_error error) {
  if (error != LXW_NO_ERROR)
    throw std::runtime_error(std::string("cannot write a cell: ") + lxw_strerror(error));
}

bool starts_like_formula(std::string_view text) {
  return !text.empty() && (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@');
}

// Cuts valid UTF-8 `text` at a character boundary so that it fits in a cell.
void truncate_to_cell(std::string& text) {
  std::size_t units = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t length = core::read_utf8(text, pos).length;
    units += length == 4 ? 2 : 1;  // characters above U+FFFF take two units
    if (units > MAX_CELL_UNITS) {
      text.resize(pos);
      return;
    }
    pos += length;
  }
}

// The text as stored: cleaned of what XML cannot hold, an apostrophe in front of a text that a
// spreadsheet would read as a formula, and cut to the cell limit.
std::string cell_text(std::string_view text) {
  std::string stored = xml_safe_text(text);
  if (starts_like_formula(stored)) stored.insert(0, 1, '\'');
  if (stored.size() > MAX_CELL_UNITS) truncate_to_cell(stored);
  return stored;
}

bool is_stored_as_is(const std::string& text) {
  return text.size() <= MAX_CELL_UNITS && !starts_like_formula(text) && is_xml_safe(text);
}

void write_text(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col, const std::string& text,
                lxw_format* format) {
  if (is_stored_as_is(text)) {
    check(worksheet_write_string(sheet, row, col, text.c_str(), format));
    return;
  }
  check(worksheet_write_string(sheet, row, col, cell_text(text).c_str(), format));
}

// A number that no cell can hold; write_sheet names its column.
struct NonFiniteCell {
  lxw_col_t col;
};

// The writer would print "inf" or "nan" into the cell, and no reader opens that file.
void write_number(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col, double value,
                  lxw_format* format) {
  if (!std::isfinite(value)) throw NonFiniteCell{col};
  check(worksheet_write_number(sheet, row, col, value, format));
}

void write_value(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col, const core::Json* value,
                 const Formats& formats, lxw_format* text_format) {
  if (value == nullptr) return;
  switch (value->type()) {
    case core::Json::value_t::null:
    case core::Json::value_t::discarded:
      return;
    case core::Json::value_t::string:
      write_text(sheet, row, col, value->get_ref<const std::string&>(), text_format);
      return;
    case core::Json::value_t::boolean:
      check(worksheet_write_boolean(sheet, row, col, value->get<bool>(), nullptr));
      return;
    case core::Json::value_t::number_integer:
    case core::Json::value_t::number_unsigned:
      write_number(sheet, row, col, value->get<double>(), nullptr);
      return;
    case core::Json::value_t::number_float:
      write_number(sheet, row, col, value->get<double>(), formats.real);
      return;
    case core::Json::value_t::object:
    case core::Json::value_t::array:
    case core::Json::value_t::binary:
      write_text(sheet, row, col, core::write_json(*value), text_format);
      return;
  }
}

std::vector<std::string> member_names(const core::Json& entry, const char* sheet) {
  if (!entry.is_object())
    throw core::TypeMismatch(std::string("rows of ") + sheet + " must be objects");
  std::vector<std::string> names;
  for (const auto& item : entry.items()) names.push_back(item.key());
  return names;
}

double column_width(std::string_view header) {
  const auto characters = static_cast<double>(core::count_code_points(header));
  return std::min(60.0, std::max(18.0, characters + 2));
}

// Rows usually hold the header's members in the header's order; walking both together
// avoids a search per cell, and a search still finds members held in another order.
void write_entry(lxw_worksheet* sheet, lxw_row_t row, const core::Json& entry,
                 const std::vector<std::string>& header, const Formats& formats,
                 lxw_format* text_format, const char* sheet_name) {
  if (!entry.is_object())
    throw core::TypeMismatch(std::string("rows of ") + sheet_name + " must be objects");
  auto next = entry.begin();
  for (std::size_t col = 0; col < header.size(); ++col) {
    const core::Json* value = nullptr;
    if (next != entry.end() && next.key() == header[col]) {
      value = &*next;
      ++next;
    } else {
      value = core::find_member(entry, header[col]);
    }
    write_value(sheet, row, static_cast<lxw_col_t>(col), value, formats, text_format);
  }
}

// A whole number as its document holds it: an integer within the 64-bit range, else a real.
bool is_whole_integer(double value) {
  constexpr double LIMIT = 9223372036854775808.0;  // 2^63
  return value >= -LIMIT && value < LIMIT;
}

lxw_format* whole_format(double value, const Formats& formats) {
  return is_whole_integer(value) ? nullptr : formats.real;
}

void write_numeric(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col,
                   const core::NumericColumn& column, std::size_t i, const Formats& formats) {
  const double value = column.values[i];
  write_number(sheet, row, col, value,
               column.integer ? whole_format(value, formats) : formats.real);
}

void write_extra(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col,
                 const core::ExtraColumn& column, std::size_t i, const Formats& formats) {
  if (!column.present[i]) return;
  switch (column.kind) {
    case core::CellKind::Integer:
      write_number(sheet, row, col, column.numbers[i], whole_format(column.numbers[i], formats));
      return;
    case core::CellKind::Real:
      write_number(sheet, row, col, column.numbers[i], formats.real);
      return;
    case core::CellKind::Text:
      write_text(sheet, row, col, column.texts[i], nullptr);
      return;
  }
}

void write_computed(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col,
                    const core::AnalyzedRows& rows, std::size_t k, std::size_t i,
                    const Formats& formats) {
  const core::ComputedColumn& column = core::COMPUTED_COLUMNS[k];
  if (column.kind == core::ComputedKind::Flag) {
    check(worksheet_write_boolean(sheet, row, col, (rows.*column.flags)[i] != 0, nullptr));
    return;
  }
  const double value = (rows.*column.reals)[i];
  if (column.kind == core::ComputedKind::NullableReal && std::isnan(value)) return;
  write_number(sheet, row, col, value, formats.real);
}

// The analysed rows as their document would give them, cell for cell.
void write_typed_rows(lxw_worksheet* sheet, const core::AnalysisResult& result,
                      const std::vector<core::RowCell>& cells, const Formats& formats,
                      bool ends_only) {
  const core::ProductionTable& table = result.table;
  std::string date;
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (ends_only && i == 1) i = table.size() - 1;
    const auto row = static_cast<lxw_row_t>(i + 1);
    for (std::size_t c = 0; c < cells.size(); ++c) {
      const auto col = static_cast<lxw_col_t>(c);
      const core::RowCell& cell = cells[c];
      switch (cell.source) {
        case core::CellSource::Date:
          date.clear();
          core::append_day(date, table.date[i]);
          write_text(sheet, row, col, date, nullptr);
          break;
        case core::CellSource::Well:
          write_text(sheet, row, col, table.well[i], nullptr);
          break;
        case core::CellSource::Oil:
          write_numeric(sheet, row, col, table.oil_bpd, i, formats);
          break;
        case core::CellSource::Water:
          write_numeric(sheet, row, col, table.water_bpd, i, formats);
          break;
        case core::CellSource::Gas:
          write_numeric(sheet, row, col, table.gas_mscfd, i, formats);
          break;
        case core::CellSource::Uptime:
          write_numeric(sheet, row, col, table.uptime_hours, i, formats);
          break;
        case core::CellSource::Extra:
          write_extra(sheet, row, col, table.extras[cell.index], i, formats);
          break;
        case core::CellSource::Computed:
          write_computed(sheet, row, col, result.rows, cell.index, i, formats);
          break;
      }
    }
  }
}

void add_daily_chart(lxw_workbook* workbook, lxw_worksheet* sheet, lxw_row_t last_row) {
  lxw_chart* chart = workbook_add_chart(workbook, LXW_CHART_LINE);
  if (chart == nullptr) throw std::runtime_error("cannot create the daily chart");
  const lxw_color_t colours[] = {palette::OIL, palette::WATER};
  for (lxw_col_t col : {1, 2}) {
    lxw_chart_series* series = chart_add_series(chart, nullptr, nullptr);
    if (series == nullptr) throw std::runtime_error("cannot create the daily chart");
    chart_series_set_categories(series, DAILY_SHEET, 1, 0, last_row, 0);
    chart_series_set_values(series, DAILY_SHEET, 1, col, last_row, col);
    chart_series_set_name_range(series, DAILY_SHEET, 0, col);
    lxw_chart_line line{.color = colours[col - 1],
                        .none = LXW_FALSE,
                        .width = 2.0f,
                        .dash_type = 0,
                        .transparency = 0};
    chart_series_set_line(series, &line);
  }
  chart_title_set_name(chart, "Field daily volumes");
  chart_axis_set_name(chart->x_axis, "Date");
  chart_axis_set_name(chart->y_axis, "bbl/day");
  chart_axis_set_num_format(chart->y_axis, "#,##0");  // field volumes run to hundreds of thousands
  lxw_chart_options options{};
  options.x_scale = CHART_X_SCALE;
  options.y_scale = CHART_Y_SCALE;
  check(worksheet_insert_chart_opt(sheet, 1, 6, chart, &options));  // G2
}

// Text the writer stores in a cell exactly as given, with no escape and no attribute.
bool is_plain_text(std::string_view text) {
  if (text.empty() || text.front() == ' ' || text.back() == ' ' || starts_like_formula(text))
    return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return c >= 0x20 && c < 0x7F && c != '&' && c != '<' && c != '>' && c != '"' && c != '\'';
  });
}

bool rows_are_plain(const core::AnalysisResult& result) {
  const core::ProductionTable& table = result.table;
  const auto plain = [](const std::vector<std::string>& texts) {
    const std::string* last = nullptr;  // wells repeat over their runs
    for (const std::string& text : texts) {
      if (last != nullptr && *last == text) continue;
      if (!is_plain_text(text)) return false;
      last = &text;
    }
    return true;
  };
  if (!plain(table.well)) return false;
  for (const core::ExtraColumn& column : table.extras) {
    if (column.kind != core::CellKind::Text) continue;
    for (std::size_t i = 0; i < column.texts.size(); ++i) {
      if (column.present[i] && !is_plain_text(column.texts[i])) return false;
    }
  }
  return true;
}

// Whether every number of the analysed rows fits a cell; NaN in a member that may be null is
// the null, which gives no cell.
bool numbers_are_finite(const core::AnalysisResult& result) {
  const core::ProductionTable& table = result.table;
  const auto finite = [](double value) { return std::isfinite(value); };
  for (const core::NumericColumn* column :
       {&table.oil_bpd, &table.water_bpd, &table.gas_mscfd, &table.uptime_hours})
    if (!std::all_of(column->values.begin(), column->values.end(), finite)) return false;
  for (const core::ExtraColumn& column : table.extras) {
    if (column.kind == core::CellKind::Text) continue;
    for (std::size_t i = 0; i < column.numbers.size(); ++i)
      if (column.present[i] && !finite(column.numbers[i])) return false;
  }
  for (const core::ComputedColumn& column : core::COMPUTED_COLUMNS) {
    if (column.kind == core::ComputedKind::Flag) continue;
    const bool nullable = column.kind == core::ComputedKind::NullableReal;
    for (double value : result.rows.*column.reals)
      if (!finite(value) && !(nullable && std::isnan(value))) return false;
  }
  return true;
}

// The column letters of a zero-based column: A .. Z, AA ...
std::string column_letters(std::size_t col) {
  std::string letters;
  for (std::size_t n = col + 1; n > 0; n = (n - 1) / 26)
    letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
  return letters;
}

// The sheet XML of one typed row, as the writer makes it in its row-by-row mode: inline
// strings, numbers printed as "%.16G", booleans, no cell where the document holds null.
class TypedRowXml {
 public:
  TypedRowXml(const core::AnalysisResult& result, int real_style)
      : result_(result), cells_(core::row_layout(result.table.columns)) {
    for (std::size_t c = 0; c < cells_.size(); ++c)
      letters_.push_back("<c r=\"" + column_letters(c));
    real_style_ = "\" s=\"" + std::to_string(real_style) + "\"><v>";
  }

  void operator()(std::size_t i, std::string& out) const {
    const core::ProductionTable& table = result_.table;
    char row[24];
    const char* row_end = std::to_chars(row, row + sizeof row, i + 2).ptr;
    const std::string_view r(row, static_cast<std::size_t>(row_end - row));
    out += "<row r=\"";
    out += r;
    out += "\">";
    for (std::size_t c = 0; c < cells_.size(); ++c) {
      const core::RowCell& cell = cells_[c];
      const auto open = [&] {
        out += letters_[c];
        out += r;
      };
      const auto text = [&](std::string_view value) {
        open();
        out += "\" t=\"inlineStr\"><is><t>";
        out += value;
        out += "</t></is></c>";
      };
      const auto number = [&](double value, bool real) {
        open();
        out += real ? std::string_view(real_style_) : std::string_view("\"><v>");
        char digits[40];
        char* end =
            std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, 16)
                .ptr;
        for (char* d = digits; d != end; ++d)
          *d = static_cast<char>(std::toupper(static_cast<unsigned char>(*d)));
        out.append(digits, end);
        out += "</v></c>";
      };
      const auto numeric = [&](const core::NumericColumn& column) {
        const double value = column.values[i];
        number(value, !column.integer || !is_whole_integer(value));
      };
      switch (cell.source) {
        case core::CellSource::Date: {
          std::string date;
          core::append_day(date, table.date[i]);
          text(date);
          break;
        }
        case core::CellSource::Well:
          text(table.well[i]);
          break;
        case core::CellSource::Oil:
          numeric(table.oil_bpd);
          break;
        case core::CellSource::Water:
          numeric(table.water_bpd);
          break;
        case core::CellSource::Gas:
          numeric(table.gas_mscfd);
          break;
        case core::CellSource::Uptime:
          numeric(table.uptime_hours);
          break;
        case core::CellSource::Extra: {
          const core::ExtraColumn& column = table.extras[cell.index];
          if (!column.present[i]) break;
          if (column.kind == core::CellKind::Text) {
            text(column.texts[i]);
          } else {
            const double value = column.numbers[i];
            number(value, column.kind == core::CellKind::Real || !is_whole_integer(value));
          }
          break;
        }
        case core::CellSource::Computed: {
          const core::ComputedColumn& column = core::COMPUTED_COLUMNS[cell.index];
          if (column.kind == core::ComputedKind::Flag) {
            open();
            out += (result_.rows.*column.flags)[i] != 0 ? "\" t=\"b\"><v>1</v></c>"
                                                        : "\" t=\"b\"><v>0</v></c>";
            break;
          }
          const double value = (result_.rows.*column.reals)[i];
          if (column.kind == core::ComputedKind::NullableReal && std::isnan(value)) break;
          number(value, true);
          break;
        }
      }
    }
    out += "</row>";
  }

 private:
  const core::AnalysisResult& result_;
  std::vector<core::RowCell> cells_;
  std::vector<std::string> letters_;
  std::string real_style_;
};

// The header: the members of the first entry, or the typed rows' layout.
std::vector<std::string> header_of(const Sheet& sheet, const std::vector<core::RowCell>& cells) {
  if (sheet.typed_rows != nullptr) {
    std::vector<std::string> names;
    if (sheet.typed_rows->table.size() == 0) return names;
    for (const core::RowCell& cell : cells) names.push_back(cell.key);
    return names;
  }
  if (sheet.entries.empty()) return {};
  return member_names(*sheet.entries.front(), sheet.name);
}

void write_sheet(lxw_workbook* workbook, const Formats& formats, const Sheet& sheet) {
  workbook->options.constant_memory = sheet.kept_whole ? LXW_FALSE : LXW_TRUE;
  lxw_worksheet* worksheet = workbook_add_worksheet(workbook, sheet.name);
  if (worksheet == nullptr)
    throw std::runtime_error(std::string("cannot add the sheet ") + sheet.name);
  const std::vector<core::RowCell> cells = sheet.typed_rows != nullptr
                                               ? core::row_layout(sheet.typed_rows->table.columns)
                                               : std::vector<core::RowCell>{};
  const std::vector<std::string> header = header_of(sheet, cells);
  if (header.empty()) return;

  const bool is_notes = sheet.notes_layout;
  lxw_format* text_format = is_notes ? formats.wrapped : nullptr;
  // Rows go out in order: each row's height is set before its cells are written.
  check(worksheet_set_row(worksheet, 0, is_notes ? NOTES_HEIGHT : HEADER_HEIGHT, nullptr));
  for (std::size_t col = 0; col < header.size(); ++col) {
    write_text(worksheet, 0, static_cast<lxw_col_t>(col), header[col], formats.header);
  }
  std::size_t count = 0;
  try {
    if (sheet.typed_rows != nullptr) {
      count = sheet.typed_rows->table.size();
      write_typed_rows(worksheet, *sheet.typed_rows, cells, formats, sheet.ends_only);
    } else {
      lxw_row_t row = 1;
      for (const core::Json* entry : sheet.entries) {
        if (is_notes) check(worksheet_set_row(worksheet, row, NOTES_HEIGHT, nullptr));
        write_entry(worksheet, row, *entry, header, formats, text_format, sheet.name);
        ++row;
      }
      count = sheet.entries.size();
    }
  } catch (const NonFiniteCell& cell) {
    // Refused rather than left blank: the value is an overflow, not data, and a blank cell
    // would read as a missing day.
    throw core::ValueError("A spreadsheet cannot hold the infinite or undefined number in " +
                           header.at(cell.col) + ".");
  }

  const auto last_row = static_cast<lxw_row_t>(count);
  const auto last_col = static_cast<lxw_col_t>(header.size() - 1);
  for (lxw_col_t col = 0; col <= last_col; ++col) {
    if (is_notes && col == 0) {
      check(worksheet_set_column(worksheet, 0, 0, NOTES_WIDTH, formats.wrapped));
    } else {
      check(worksheet_set_column(worksheet, col, col, column_width(header[col]), nullptr));
    }
  }
  worksheet_freeze_panes(worksheet, 1, 1);
  check(worksheet_autofilter(worksheet, 0, 0, last_row, last_col));
  if (sheet.daily_chart) add_daily_chart(workbook, worksheet, last_row);
}

std::vector<const core::Json*> entries_of(const core::Json& list, std::string_view what) {
  std::vector<const core::Json*> entries;
  for (const core::Json& entry : core::array_of(list, what)) entries.push_back(&entry);
  return entries;
}

core::Json note_rows(const core::Json& result) {
  core::Json rows = core::Json::array();
  rows.push_back({{"note", "Provenance: " + provenance_of(result)}});
  for (const char* list : {"warnings", "notes"}) {
    for (const core::Json& text : core::array_of(core::member(result, list), list)) {
      rows.push_back({{"note", core::text_of(text, list)}});
    }
  }
  return rows;
}

struct ForecastRows {
  bool any_available = false;  // the sheet exists only then, blank when the forecasts hold no day
  core::Json rows = core::Json::array();
};

// One row per forecast day: the well, the day's own members, then the two holdout errors.
ForecastRows forecast_rows(const core::Json& forecasts) {
  core::object_of(forecasts, "forecasts");
  ForecastRows out;
  core::Json& rows = out.rows;
  for (const auto& [well, forecast] : forecasts.items()) {
    if (!truth_of(core::member(forecast, "available"), "available")) continue;
    out.any_available = true;
    const core::Json& days = core::array_of(core::member(forecast, "rows"), "rows");
    const core::Json& mae = core::member(forecast, "mae_bpd");
    const core::Json& naive = core::member(forecast, "naive_mae_bpd");
    for (const core::Json& day : days) {
      if (!day.is_object()) throw core::TypeMismatch("forecast rows must be objects");
      core::Json row = {{"well", well}};
      for (const auto& item : day.items()) row[item.key()] = item.value();
      row["holdout_mae_bpd"] = mae;
      row["naive_mae_bpd"] = naive;
      rows.push_back(std::move(row));
    }
  }
  return out;
}
}  // namespace

namespace {

// The workbook of `sheets`; `real_style`, when given, receives the style index of reals.
std::string write_workbook(const std::vector<Sheet>& sheets, const std::string& provenance,
                           int* real_style) {
  const MemoryFile file = make_memory_file();
  Workbook workbook = make_workbook(file);
  set_properties(workbook.handle, provenance);
  const Formats formats = make_formats(workbook.handle);
  for (const Sheet& sheet : sheets) write_sheet(workbook.handle, formats, sheet);
  if (real_style != nullptr) *real_style = formats.real->xf_index;
  workbook.close();
  return read_whole(file);
}

}  // namespace

std::string export_xlsx(const core::Json& result, const core::AnalysisResult* typed) {
  // Everything the workbook needs is looked up before anything is written.
  const core::Json& totals = core::member(result, "totals");
  const core::Json& settings = core::member(result, "settings");
  const core::Json notes = note_rows(result);
  const ForecastRows forecasts = forecast_rows(core::member(result, "forecasts"));
  std::vector<Sheet> sheets;
  sheets.push_back({.name = "Summary", .entries = {&totals}});
  sheets.push_back(
      {.name = "Wells", .entries = entries_of(core::member(result, "wells"), "wells")});
  sheets.push_back({.name = DAILY_SHEET,
                    .entries = entries_of(core::member(result, "daily"), "daily"),
                    .kept_whole = true,
                    .daily_chart = true});
  if (typed != nullptr) {
    sheets.push_back({.name = "Analyzed data", .entries = {}, .typed_rows = typed});
  } else {
    sheets.push_back(
        {.name = "Analyzed data", .entries = entries_of(core::member(result, "rows"), "rows")});
  }
  sheets.push_back({.name = "Settings", .entries = {&settings}});
  sheets.push_back({.name = "Notes", .entries = entries_of(notes, "notes"), .notes_layout = true});
  if (forecasts.any_available)
    sheets.push_back({.name = "Forecast", .entries = entries_of(forecasts.rows, "forecasts")});

  // The analysed rows are most of the file: when their texts need no escape, the writer
  // makes the sheet with its first and last rows only, and the rows between are written and
  // deflated here on several threads, then spliced in.
  constexpr std::size_t ROWS_SHEET = 3;
  // Rows holding a number no cell can hold go the writer's way, which refuses them by name.
  const std::string provenance = provenance_of(result);
  if (typed != nullptr && typed->table.size() > 2 && rows_are_plain(*typed) &&
      numbers_are_finite(*typed)) {
    sheets[ROWS_SHEET].ends_only = true;
    int real_style = 0;
    const std::string archive = write_workbook(sheets, provenance, &real_style);
    const std::string entry = "xl/worksheets/sheet" + std::to_string(ROWS_SHEET + 1) + ".xml";
    std::optional<std::string> spliced =
        splice_sheet_rows(archive, entry, typed->table.size(), TypedRowXml(*typed, real_style));
    if (spliced) return std::move(*spliced);
    sheets[ROWS_SHEET].ends_only = false;
  }
  return write_workbook(sheets, provenance, nullptr);
}

}  // namespace reports

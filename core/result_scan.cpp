#include "core/result_scan.hpp"

#include "core/dates.hpp"
#include "core/errors.hpp"
#include "core/json.hpp"
#include "core/parallel.hpp"
#include "core/real_text.hpp"

#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace core {
namespace {

// Any text the writer would not have written; the scan stops at the first.
struct Mismatch {};

void expect(bool condition) {
  if (!condition) throw Mismatch{};
}

bool same_text(const char* a, const char* a_end, const char* b, std::size_t b_size) {
  return static_cast<std::size_t>(a_end - a) == b_size && std::memcmp(a, b, b_size) == 0;
}

// True when append_real writes exactly `token` for `value`.
bool writes_real(double value, std::string_view token) {
  char text[40];
  return same_text(text, place_real(text, value), token.data(), token.size());
}

// True when the writer's whole-number form (an integer where it fits) is exactly `token`.
bool writes_whole(double value, std::string_view token) {
  char text[40];
  return same_text(text, place_whole(text, value), token.data(), token.size());
}

// Reads JSON text by position; every read advances `at` past what it read.
class Cursor {
 public:
  Cursor(std::string_view text, std::size_t at) : text_(text), at_(at) {}

  std::size_t at() const { return at_; }
  bool done() const { return at_ == text_.size(); }
  bool next_is(char c) const { return at_ < text_.size() && text_[at_] == c; }

  // True, and past it, when `literal` comes next.
  bool take(std::string_view literal) {
    if (text_.compare(at_, literal.size(), literal) != 0) return false;
    at_ += literal.size();
    return true;
  }

  void need(std::string_view literal) { expect(take(literal)); }

  // A string token with its quotes, as it stands.
  std::string_view string_token() {
    expect(at_ < text_.size() && text_[at_] == '"');
    std::size_t p = at_ + 1;
    for (;;) {
      expect(p < text_.size());
      const char c = text_[p];
      if (c == '"') break;
      p += c == '\\' ? 2 : 1;
    }
    const std::string_view token = text_.substr(at_, p + 1 - at_);
    at_ = p + 1;
    return token;
  }

  // The characters a number may hold, as they stand.
  std::string_view number_token() {
    std::size_t p = at_;
    while (p < text_.size()) {
      const char c = text_[p];
      if (!((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'))
        break;
      ++p;
    }
    expect(p > at_);
    const std::string_view token = text_.substr(at_, p - at_);
    at_ = p;
    return token;
  }

  // Past one value of any kind: strings and brackets are followed, scalars end at the next
  // separator. Nothing is checked; the caller's comparisons are.
  void skip_value() {
    expect(at_ < text_.size());
    if (text_[at_] == '"') {
      string_token();
      return;
    }
    if (text_[at_] != '{' && text_[at_] != '[') {
      while (at_ < text_.size() && text_[at_] != ',' && text_[at_] != '}' && text_[at_] != ']')
        ++at_;
      return;
    }
    int depth = 0;
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (c == '"') {
        string_token();
        continue;
      }
      ++at_;
      if (c == '{' || c == '[') ++depth;
      if ((c == '}' || c == ']') && --depth == 0) return;
    }
    throw Mismatch{};
  }

 private:
  std::string_view text_;
  std::size_t at_;
};

// The string a string token holds, as the JSON reader takes it.
struct StringHandler : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, StringHandler> {
  std::string text;
  bool String(const char* chars, rapidjson::SizeType length, bool) {
    text.assign(chars, length);
    return true;
  }
};

// The text of a string token. It is taken only when the writer writes it back as the same
// token, so the text read is the writer's own.
std::string decoded(std::string_view token) {
  std::string out;
  if (token.find('\\') == std::string_view::npos) {
    out.assign(token.substr(1, token.size() - 2));
  } else {
    StringHandler handler;
    rapidjson::MemoryStream stream(token.data(), token.size());
    rapidjson::Reader reader;
    expect(!reader.Parse(stream, handler).IsError());
    out = std::move(handler.text);
  }
  std::string again;
  append_text(out, again);
  expect(again == token);
  return out;
}

// A number token read back; `integer_text` when it has no fraction and no exponent.
struct Number {
  std::string_view token;
  double value = 0.0;
  bool integer_text = false;
};

Number read_number(Cursor& cursor) {
  Number number{.token = cursor.number_token()};
  const char* const begin = number.token.data();
  const char* const end = begin + number.token.size();
  const auto [stop, ec] = std::from_chars(begin, end, number.value);
  expect(ec == std::errc{} && stop == end);
  number.integer_text = number.token.find_first_of(".eE") == std::string_view::npos;
  return number;
}

// What the numbers of one column held: they settle whether the writer writes it as whole
// numbers or reals, and whether its text can be the writer's at all.
struct ColumnKinds {
  bool integer_text = false;  // some number written without fraction or exponent
  bool fraction = false;      // some number not whole, or whole within the 64-bit range as a real
  bool text = false;
  bool number = false;

  // Checks a number token against the writer's form for its own spelling; whether the
  // column's form matches is settled once every row is read.
  void add(const Number& number) {
    this->number = true;
    if (number.integer_text) {
      integer_text = true;
      expect(writes_whole(number.value, number.token));
    } else {
      if (std::fabs(number.value) < INTEGER_LIMIT) fraction = true;
      expect(writes_real(number.value, number.token));
    }
  }

  void merge(const ColumnKinds& other) {
    integer_text |= other.integer_text;
    fraction |= other.fraction;
    text |= other.text;
    number |= other.number;
  }

  // A column written as reals has no number without a fraction or exponent.
  bool integer() const {
    expect(!(fraction && integer_text));
    return !fraction;
  }
};

// One member of every row: the text before its value and where its values go.
struct Member {
  std::string lead;
  RowCell cell;
};

// The columns every piece of rows writes into, sized for all rows beforehand.
class RowsScan {
 public:
  RowsScan(std::string_view rows, AnalysisResult& result) : rows_(rows), result_(result) {}

  void run() {
    expect(rows_.size() >= 2 && rows_.front() == '[' && rows_.back() == ']');
    inner_ = rows_.substr(1, rows_.size() - 2);
    expect(!inner_.empty());  // no rows: the general reader decides
    lay_out();
    split();
    allocate();
    std::vector<std::vector<ColumnKinds>> kinds(pieces_.size(),
                                                std::vector<ColumnKinds>(members_.size()));
    for_each_piece(pieces_.size(), [&](std::size_t k) { scan_piece(pieces_[k], kinds[k]); });
    std::vector<ColumnKinds> merged(members_.size());
    for (const auto& piece : kinds) {
      for (std::size_t m = 0; m < merged.size(); ++m) merged[m].merge(piece[m]);
    }
    settle(merged);
    check_order();
  }

 private:
  struct Piece {
    std::size_t begin = 0;  // in inner_, at a row's '{'
    std::size_t end = 0;    // past its last row's '}'
    std::size_t first_row = 0;
    std::size_t rows = 0;
  };

  // The first row's keys settle the layout, as they do for the general reader.
  void lay_out() {
    Cursor cursor(inner_, 0);
    cursor.need("{");
    std::vector<std::string> keys;
    if (!cursor.take("}")) {
      do {
        keys.push_back(decoded(cursor.string_token()));
        cursor.need(": ");
        cursor.skip_value();
      } while (cursor.take(", "));
      cursor.need("}");
    }
    std::optional<std::vector<std::string>> columns = columns_for(keys);
    expect(columns.has_value());
    ProductionTable& table = result_.table;
    table.columns = std::move(*columns);
    for (const std::string& name : table.columns) {
      if (std::find(REQUIRED.begin(), REQUIRED.end(), name) == REQUIRED.end())
        table.extras.push_back({.name = name});
    }
    const std::vector<RowCell> cells = row_layout(table.columns);
    const std::vector<std::string> leads = member_leads(cells);
    for (std::size_t m = 0; m < cells.size(); ++m)
      members_.push_back({.lead = leads[m], .cell = cells[m]});
    boundary_ = "}, " + members_.front().lead;
  }

  // Pieces of about a megabyte, each starting at a row. In the writer's text the boundary
  // (a row's end, the separator and the next row's first key) stands nowhere but between
  // rows, as every quote inside a string is escaped; in any other text a piece that starts
  // elsewhere fails its scan.
  void split() {
    constexpr std::size_t PIECE_BYTES = 1 << 20;
    std::vector<std::size_t> starts = {0};
    for (std::size_t want = PIECE_BYTES; want < inner_.size(); want += PIECE_BYTES) {
      if (want <= starts.back()) continue;
      const std::size_t found = inner_.find(boundary_, want);
      if (found == std::string_view::npos) break;
      starts.push_back(found + 3);  // at the '{'
      want = std::max(want, found);
    }
    pieces_.resize(starts.size());
    for (std::size_t k = 0; k < starts.size(); ++k) {
      pieces_[k].begin = starts[k];
      pieces_[k].end = k + 1 < starts.size() ? starts[k + 1] - 2 : inner_.size();
    }
    // Rows per piece: one more than the boundaries inside it.
    for_each_piece(pieces_.size(), [&](std::size_t k) {
      Piece& piece = pieces_[k];
      const std::string_view text = inner_.substr(piece.begin, piece.end - piece.begin);
      std::size_t rows = 1;
      for (std::size_t at = text.find(boundary_); at != std::string_view::npos;
           at = text.find(boundary_, at + 1))
        ++rows;
      piece.rows = rows;
    });
    std::size_t first = 0;
    for (Piece& piece : pieces_) {
      piece.first_row = first;
      first += piece.rows;
    }
    // No analysis holds more rows than an import takes; a text that seems to is not the
    // writer's, and its columns are not sized for it.
    expect(first <= MAX_ROWS);
    rows_count_ = first;
  }

  void allocate() {
    const std::size_t n = rows_count_;
    ProductionTable& table = result_.table;
    table.date.resize(n);
    table.well.resize(n);
    for (NumericColumn* column :
         {&table.oil_bpd, &table.water_bpd, &table.gas_mscfd, &table.uptime_hours})
      column->values.resize(n);
    for (const Member& member : members_) {
      if (member.cell.source == CellSource::Extra) {
        ExtraColumn& column = table.extras[member.cell.index];
        column.numbers.resize(n);
        column.texts.resize(n);
        column.present.resize(n);
      } else if (member.cell.source == CellSource::Computed) {
        const ComputedColumn& column = COMPUTED_COLUMNS[member.cell.index];
        if (column.kind == ComputedKind::Flag) {
          (result_.rows.*column.flags).resize(n);
        } else {
          (result_.rows.*column.reals).resize(n);
        }
      }
    }
  }

  void scan_piece(const Piece& piece, std::vector<ColumnKinds>& kinds) const {
    ProductionTable& table = result_.table;
    AnalyzedRows& computed = result_.rows;
    Cursor cursor(inner_.substr(0, piece.end), piece.begin);
    // Repeated texts (a well over its run of days) are read once and copied after.
    std::vector<std::string_view> last_token(members_.size());
    const std::size_t end_row = piece.first_row + piece.rows;
    for (std::size_t row = piece.first_row; row < end_row; ++row) {
      if (row > piece.first_row) cursor.need(", ");
      for (std::size_t m = 0; m < members_.size(); ++m) {
        const Member& member = members_[m];
        cursor.need(member.lead);
        switch (member.cell.source) {
          case CellSource::Date: {
            const std::string_view token = cursor.string_token();
            expect(token.size() == 12);
            try {
              table.date[row] = parse_day(token.substr(1, 10));
            } catch (const ValueError&) {
              throw Mismatch{};
            }
            std::string again;
            append_day(again, table.date[row]);
            expect(again == token.substr(1, 10));
            break;
          }
          case CellSource::Well: {
            const std::string_view token = cursor.string_token();
            if (row > piece.first_row && token == last_token[m]) {
              table.well[row] = table.well[row - 1];
            } else {
              table.well[row] = decoded(token);
              last_token[m] = token;
            }
            break;
          }
          case CellSource::Oil:
            read_numeric(cursor, table.oil_bpd, row, kinds[m]);
            break;
          case CellSource::Water:
            read_numeric(cursor, table.water_bpd, row, kinds[m]);
            break;
          case CellSource::Gas:
            read_numeric(cursor, table.gas_mscfd, row, kinds[m]);
            break;
          case CellSource::Uptime:
            read_numeric(cursor, table.uptime_hours, row, kinds[m]);
            break;
          case CellSource::Extra:
            read_extra(cursor, table.extras[member.cell.index], row, kinds[m], last_token[m],
                       row > piece.first_row);
            break;
          case CellSource::Computed:
            read_computed(cursor, computed, member.cell.index, row);
            break;
        }
      }
      cursor.need("}");
    }
    expect(cursor.done());
  }

  static void read_numeric(Cursor& cursor, NumericColumn& column, std::size_t row,
                           ColumnKinds& kinds) {
    const Number number = read_number(cursor);
    kinds.add(number);
    column.values[row] = number.value;
  }

  static void read_extra(Cursor& cursor, ExtraColumn& column, std::size_t row, ColumnKinds& kinds,
                         std::string_view& last_token, bool has_last) {
    if (cursor.take("null")) return;  // present, numbers and texts are already 0 and ""
    column.present[row] = 1;
    if (cursor.next_is('"')) {
      kinds.text = true;
      const std::string_view token = cursor.string_token();
      if (has_last && token == last_token && column.present[row - 1] != 0) {
        column.texts[row] = column.texts[row - 1];
      } else {
        column.texts[row] = decoded(token);
        last_token = token;
      }
      return;
    }
    const Number number = read_number(cursor);
    kinds.add(number);
    column.numbers[row] = number.value;
  }

  static void read_computed(Cursor& cursor, AnalyzedRows& rows, std::size_t k, std::size_t row) {
    const ComputedColumn& column = COMPUTED_COLUMNS[k];
    if (column.kind == ComputedKind::Flag) {
      if (cursor.take("true")) {
        (rows.*column.flags)[row] = 1;
      } else {
        cursor.need("false");
        (rows.*column.flags)[row] = 0;
      }
      return;
    }
    if (column.kind == ComputedKind::NullableReal && cursor.take("null")) {
      (rows.*column.reals)[row] = std::numeric_limits<double>::quiet_NaN();
      return;
    }
    const Number number = read_number(cursor);
    expect(!number.integer_text && writes_real(number.value, number.token));
    (rows.*column.reals)[row] = number.value;
  }

  // The columns' forms once every row is read, as the general reader settles them.
  void settle(const std::vector<ColumnKinds>& kinds) {
    ProductionTable& table = result_.table;
    std::vector<bool> filled(table.extras.size(), false);
    for (std::size_t m = 0; m < members_.size(); ++m) {
      const RowCell& cell = members_[m].cell;
      switch (cell.source) {
        case CellSource::Oil:
          table.oil_bpd.integer = kinds[m].integer();
          break;
        case CellSource::Water:
          table.water_bpd.integer = kinds[m].integer();
          break;
        case CellSource::Gas:
          table.gas_mscfd.integer = kinds[m].integer();
          break;
        case CellSource::Uptime:
          table.uptime_hours.integer = kinds[m].integer();
          break;
        case CellSource::Extra: {
          ExtraColumn& column = table.extras[cell.index];
          filled[cell.index] = true;
          expect(!(kinds[m].text && kinds[m].number));
          if (kinds[m].text) {
            column.kind = CellKind::Text;
            std::vector<double>().swap(column.numbers);
          } else {
            column.kind = kinds[m].integer() ? CellKind::Integer : CellKind::Real;
            std::vector<std::string>().swap(column.texts);
          }
          break;
        }
        default:
          break;
      }
    }
    // Named like a computed column: its own values are not in the text.
    for (std::size_t k = 0; k < table.extras.size(); ++k) {
      if (filled[k]) continue;
      table.extras[k].present.assign(rows_count_, 0);
      table.extras[k].texts.assign(rows_count_, std::string());
    }
  }

  // The table's own order, so well runs and dates read as they do after an import.
  void check_order() const {
    const ProductionTable& table = result_.table;
    for (std::size_t i = 1; i < rows_count_; ++i) {
      const int order = table.well[i - 1].compare(table.well[i]);
      expect(order < 0 || (order == 0 && table.date[i - 1] < table.date[i]));
    }
  }

  std::string_view rows_;
  std::string_view inner_;
  AnalysisResult& result_;
  std::vector<Member> members_;
  std::string boundary_;
  std::vector<Piece> pieces_;
  std::size_t rows_count_ = 0;
};

}  // namespace

std::optional<MemberSpans> member_spans(std::string_view text) {
  try {
    MemberSpans spans;
    Cursor cursor(text, 0);
    cursor.need("{");
    bool rows_seen = false;
    do {
      const std::string_view token = cursor.string_token();
      expect(token.find('\\') == std::string_view::npos);
      const std::string_view key = token.substr(1, token.size() - 2);
      cursor.need(": ");
      if (key == "rows") {
        expect(!rows_seen);
        rows_seen = true;
        // The rows end where the notes begin: the rows are too long to walk twice.
        constexpr std::string_view NOTES = "], \"notes\": [";
        const std::size_t notes = text.rfind(NOTES);
        expect(notes != std::string_view::npos && notes >= cursor.at());
        spans.rows_begin = cursor.at();
        spans.rows_end = notes + 1;
        cursor = Cursor(text, spans.rows_end);
      } else {
        const std::size_t begin = cursor.at();
        cursor.skip_value();
        spans.members.push_back({.key = std::string(key), .begin = begin, .end = cursor.at()});
      }
    } while (cursor.take(", "));
    cursor.need("}");
    expect(cursor.done() && rows_seen);
    return spans;
  } catch (const Mismatch&) {
    return std::nullopt;
  }
}

bool scan_rows(std::string_view rows, AnalysisResult& result) {
  try {
    RowsScan(rows, result).run();
    return true;
  } catch (const Mismatch&) {
    return false;
  } catch (const ValueError&) {  // a text the writer's string form refuses
    return false;
  }
}

}  // namespace core

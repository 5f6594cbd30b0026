// The result's JSON text written straight from the records, without a document tree.
#include "core/dates.hpp"
#include "core/errors.hpp"
#include "core/parallel.hpp"
#include "core/real_text.hpp"
#include "core/result.hpp"
#include "core/result_scan.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <type_traits>
#include <vector>

namespace core {
namespace {

void append_whole(double value, std::string& out) {
  if (!std::isfinite(value)) return append_real(value, out);  // which refuses it
  char text[40];
  out.append(text, place_whole(text, value));
}

void append_nullable(double value, std::string& out) {
  if (std::isnan(value)) {
    out += "null";
  } else {
    append_real(value, out);
  }
}

void append_numeric(const NumericColumn& column, std::size_t row, std::string& out) {
  if (column.integer) {
    append_whole(column.values[row], out);
  } else {
    append_real(column.values[row], out);
  }
}

void append_extra(const ExtraColumn& column, std::size_t row, std::string& out) {
  if (!column.present[row]) {
    out += "null";
    return;
  }
  switch (column.kind) {
    case CellKind::Integer:
      append_whole(column.numbers[row], out);
      return;
    case CellKind::Real:
      append_real(column.numbers[row], out);
      return;
    case CellKind::Text:
      append_text(column.texts[row], out);
      return;
  }
}

void append_computed(const AnalyzedRows& rows, std::size_t k, std::size_t row, std::string& out) {
  const ComputedColumn& column = COMPUTED_COLUMNS[k];
  switch (column.kind) {
    case ComputedKind::Real:
      append_real((rows.*column.reals)[row], out);
      return;
    case ComputedKind::NullableReal:
      append_nullable((rows.*column.reals)[row], out);
      return;
    case ComputedKind::Flag:
      out += (rows.*column.flags)[row] != 0 ? "true" : "false";
      return;
  }
}

// The flush of a caller that keeps the whole text in `out`.
struct KeepWhole {
  void operator()(std::string&) const {}
};

// Writes rows [begin, end) of the rows array, each after its separator, into `out`.
class RowWriter {
 public:
  explicit RowWriter(const AnalysisResult& result)
      : result_(result), cells_(row_layout(result.table.columns)), leads_(member_leads(cells_)) {}

  void write(std::size_t begin, std::size_t end, std::string& out) const {
    const ProductionTable& table = result_.table;
    // A well is the same over its run of rows: its quoted text is made once per run.
    std::string well_text;
    const std::string* well_of_text = nullptr;
    for (std::size_t i = begin; i < end; ++i) {
      if (i > 0) out += ", ";
      for (std::size_t m = 0; m < cells_.size(); ++m) {
        out += leads_[m];
        const RowCell& cell = cells_[m];
        switch (cell.source) {
          case CellSource::Date:
            out.push_back('"');
            append_day(out, table.date[i]);
            out.push_back('"');
            break;
          case CellSource::Well:
            if (well_of_text == nullptr || *well_of_text != table.well[i]) {
              well_text.clear();
              append_text(table.well[i], well_text);
              well_of_text = &table.well[i];
            }
            out += well_text;
            break;
          case CellSource::Oil:
            append_numeric(table.oil_bpd, i, out);
            break;
          case CellSource::Water:
            append_numeric(table.water_bpd, i, out);
            break;
          case CellSource::Gas:
            append_numeric(table.gas_mscfd, i, out);
            break;
          case CellSource::Uptime:
            append_numeric(table.uptime_hours, i, out);
            break;
          case CellSource::Extra:
            append_extra(table.extras[cell.index], i, out);
            break;
          case CellSource::Computed:
            append_computed(result_.rows, cell.index, i, out);
            break;
        }
      }
      out.push_back('}');
    }
  }

 private:
  const AnalysisResult& result_;
  std::vector<RowCell> cells_;
  std::vector<std::string> leads_;  // one per entry of cells_
};

// Rows per piece: a piece's text is about a megabyte.
constexpr std::size_t ROWS_PER_PIECE = 2048;

// The rows member's array. Rows are written in pieces on a few threads; each piece, once
// written, waits for the one before it to be appended and is then appended itself, so the
// appending overlaps the writing and the text held beside `out` stays a few pieces. `flush`
// runs after every piece, so a caller can hand the text on instead of holding it whole.
template <typename Flush>
void append_rows(const AnalysisResult& result, std::string& out, Flush flush) {
  constexpr bool keeps_whole = std::is_same_v<Flush, KeepWhole>;
  const std::size_t rows = result.table.size();
  const RowWriter writer(result);
  out.push_back('[');
  const std::size_t first_row_at = out.size();
  const std::size_t count = (rows + ROWS_PER_PIECE - 1) / ROWS_PER_PIECE;
  // Pieces in hand at once lie within MAX_THREADS of each other (taken in order, appended in
  // order), so piece k can write into buffer k % MAX_THREADS.
  std::vector<std::string> buffers(MAX_THREADS);
  std::mutex mutex;
  std::condition_variable turn;
  std::size_t appended = 0;
  bool stopped = false;  // a piece failed: the others must not wait for it
  for_each_piece(count, [&](std::size_t k) {
    std::string& piece = buffers[k % MAX_THREADS];
    piece.clear();
    try {
      const std::size_t first = k * ROWS_PER_PIECE;
      writer.write(first, std::min(rows, first + ROWS_PER_PIECE), piece);
    } catch (...) {
      const std::lock_guard<std::mutex> lock(mutex);
      stopped = true;
      turn.notify_all();
      throw;
    }
    std::unique_lock<std::mutex> lock(mutex);
    turn.wait(lock, [&] { return appended == k || stopped; });
    if (stopped) return;
    out += piece;
    flush(out);
    if (k == 0 && keeps_whole) {
      // Rows are alike: room for the rest at the first rows' size and a tenth more spares
      // the text the copies of growing step by step.
      const std::size_t written = std::min(rows, ROWS_PER_PIECE);
      const std::size_t row_size = (out.size() - first_row_at) / written;
      out.reserve(out.size() + (rows - written) * (row_size + row_size / 10 + 2) + 65536);
    }
    ++appended;
    turn.notify_all();
  });
  out.push_back(']');
}

// The members around the rows are few and short: they are written from their document.
// `rows` writes the rows array where it goes.
template <typename Flush, typename Rows>
void append_document(const AnalysisResult& result, std::string& out, Flush flush, Rows rows) {
  const Json summary = summary_json(result);
  out.push_back('{');
  bool first = true;
  for (const auto& [key, value] : summary.get_ref<const Json::object_t&>()) {
    if (key == "notes") {  // the rows go just before the notes
      out += ", \"rows\": ";
      rows(out);
    }
    if (!first) out += ", ";
    first = false;
    append_text(key, out);
    out += ": ";
    append_json(value, out);
  }
  out.push_back('}');
  flush(out);
}

template <typename Flush>
void append_document(const AnalysisResult& result, std::string& out, Flush flush) {
  append_document(result, out, flush, [&](std::string& text) { append_rows(result, text, flush); });
}

}  // namespace

char* place_whole(char* text, double value) {
  if (!(value >= -INTEGER_LIMIT && value < INTEGER_LIMIT)) return place_real(text, value);
  return std::to_chars(text, text + 24, static_cast<std::int64_t>(value)).ptr;
}

std::vector<std::string> member_leads(const std::vector<RowCell>& cells) {
  std::vector<std::string> leads;
  for (const RowCell& cell : cells) {
    std::string lead = leads.empty() ? "{" : ", ";
    append_text(cell.key, lead);
    lead += ": ";
    leads.push_back(std::move(lead));
  }
  return leads;
}

void append_result(const AnalysisResult& result, std::string& out) {
  append_document(result, out, KeepWhole{});
}

void check_writable(const AnalysisResult& result) {
  std::string piece;
  append_document(result, piece, [](std::string& text) { text.clear(); });
}

void append_around_rows(const AnalysisResult& result, std::string& before, std::string& after) {
  std::size_t rows_at = 0;
  before.clear();
  append_document(result, before, KeepWhole{}, [&](std::string& text) { rows_at = text.size(); });
  after.assign(before, rows_at);
  before.resize(rows_at);
}

bool writes_as(const AnalysisResult& result, std::string_view text) {
  // Written a row at a time and compared as it goes, so the text is never held twice.
  std::size_t compared = 0;
  bool same = true;
  const auto compare = [&](std::string& piece) {
    if (!same) {
      piece.clear();
      return;
    }
    same = text.substr(compared, piece.size()) == piece;
    compared += piece.size();
    piece.clear();
  };
  std::string piece;
  try {
    append_document(result, piece, compare);
  } catch (const ValueError&) {
    return false;  // a real the writer refuses: the text cannot be the writer's
  }
  return same && compared == text.size();
}

}  // namespace core

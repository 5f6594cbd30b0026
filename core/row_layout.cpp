/*
 * Maps a table's column names to the ordered cells of a row, and recovers column names from a
 * row's keys. row_layout gives each column a required, computed or extra source, then appends the
 * computed columns not yet placed. columns_for inverts this by running row_layout on growing
 * prefixes of the keys, so both follow one set of rules.
 */
#include "core/result.hpp"

#include <algorithm>

namespace core {
namespace {

std::optional<std::size_t> computed_index(std::string_view name) {
  for (std::size_t k = 0; k < COMPUTED_COLUMNS.size(); ++k) {
    if (COMPUTED_COLUMNS[k].name == name) return k;
  }
  return std::nullopt;
}

std::optional<CellSource> required_source(std::string_view name) {
  // Paired with REQUIRED by position, so a change of order there must be made here too.
  constexpr std::array<CellSource, REQUIRED.size()> sources = {
      CellSource::Date,  CellSource::Well, CellSource::Oil,
      CellSource::Water, CellSource::Gas,  CellSource::Uptime};
  for (std::size_t k = 0; k < REQUIRED.size(); ++k) {
    if (REQUIRED[k] == name) return sources[k];
  }
  return std::nullopt;
}

}  // namespace

std::vector<RowCell> row_layout(const std::vector<std::string>& columns) {
  std::vector<RowCell> cells;
  std::array<bool, COMPUTED_COLUMNS.size()> placed{};
  std::size_t extra = 0;
  for (const std::string& name : columns) {
    if (const auto source = required_source(name)) {
      cells.push_back({.key = name, .source = *source});
      continue;
    }
    if (const auto k = computed_index(name)) {
      cells.push_back({.key = name, .source = CellSource::Computed, .index = *k});
      placed[*k] = true;
    } else {
      cells.push_back({.key = name, .source = CellSource::Extra, .index = extra});
    }
    // A column named like a computed one still uses up a number: with plain, computed-named and
    // plain columns in turn, the last gets index 2.
    ++extra;
  }
  for (std::size_t k = 0; k < COMPUTED_COLUMNS.size(); ++k) {
    if (!placed[k]) {
      cells.push_back({.key = std::string(COMPUTED_COLUMNS[k].name),
                       .source = CellSource::Computed,
                       .index = k});
    }
  }
  return cells;
}

std::optional<std::vector<std::string>> columns_for(const std::vector<std::string>& keys) {
  // The columns are the keys up to some point; what follows are computed names appended.
  for (std::size_t end = 0; end <= keys.size(); ++end) {
    std::vector<std::string> columns(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(end));
    const std::vector<RowCell> cells = row_layout(columns);
    const bool same =
        cells.size() == keys.size() &&
        std::equal(cells.begin(), cells.end(), keys.begin(),
                   [](const RowCell& cell, const std::string& key) { return cell.key == key; });
    // The shortest matching prefix wins, so trailing computed names that could also have been
    // input columns count as appended.
    if (same) return columns;
  }
  return std::nullopt;
}

}  // namespace core

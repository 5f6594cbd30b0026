// reports/sheet_splice.hpp — a large worksheet's rows written outside the workbook writer
// and deflated on several threads, then put into the workbook the writer made.
#pragma once
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace reports {

// Appends the XML of data row `index` (0-based; sheet row index + 2) to the text.
using RowXml = std::function<void(std::size_t index, std::string& out)>;

// `archive` is a workbook whose sheet `entry` holds its header row and then only its first
// and last data rows, 0 and `count - 1` (the first keeps the writer's order of styles).
// Returns the archive with rows 1 .. count - 2 from `row` between them. nullopt, when `row`
// does not give the writer's own text for those two rows, when count < 3 or the archive is
// not as expected, tells the caller to write the sheet whole instead.
std::optional<std::string> splice_sheet_rows(std::string_view archive, std::string_view entry,
                                             std::size_t count, const RowXml& row);

}  // namespace reports

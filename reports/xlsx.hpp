// reports/xlsx.hpp — the Excel (XLSX) workbook of a result.
#pragma once
#include "core/json.hpp"
#include "core/result.hpp"

#include <string>

namespace reports {

// The whole XLSX file. Throws core::MissingKey for a missing member. With `typed`, the
// analysed rows come from it and `result` needs no rows member (summary_json).
std::string export_xlsx(const core::Json& result, const core::AnalysisResult* typed = nullptr);

}  // namespace reports

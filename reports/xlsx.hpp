// reports/xlsx.hpp — the Excel (XLSX) workbook of a result.
#pragma once
#include "core/json.hpp"

#include <string>

namespace reports {

// The whole XLSX file. Throws core::MissingKey for a missing member.
std::string export_excel(const core::Json& result);

}  // namespace reports

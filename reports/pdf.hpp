// reports/pdf.hpp — the paginated PDF report of a result.
#pragma once
#include "core/json.hpp"

#include <string>

namespace reports {

// The whole PDF file. Throws core::MissingKey for a missing member.
std::string export_pdf(const core::Json& result);

}  // namespace reports

// reports/docx.hpp — the Word (DOCX) report of a result.
#pragma once
#include "core/json.hpp"

#include <string>

namespace reports {

// The whole DOCX file. Throws core::MissingKey for a missing member.
std::string export_docx(const core::Json& result);

}  // namespace reports

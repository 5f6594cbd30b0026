// core/analysis.hpp — the well analysis: a table and settings become the typed result.
#pragma once
#include "core/result.hpp"
#include "core/settings.hpp"
#include "core/table.hpp"

namespace core {

// Returns the typed result, without an origin; result_json gives its document with members
// settings, wells, warnings, forecasts, totals, daily, rows and notes, in that order. Throws
// ValueError (settings, import or forecast message) or TypeMismatch (a setting of the wrong
// kind).
AnalysisResult analyze(const ProductionTable& table, const Settings& settings);

// The same for a table just returned by load_csv, which already obeys every import rule:
// it is analysed as it is, without the fresh import.
AnalysisResult analyze_imported(ProductionTable imported, const Settings& settings);

}  // namespace core

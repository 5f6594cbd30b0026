// core/analysis.hpp — the well analysis: a table and settings become the result document.
#pragma once
#include "core/json.hpp"
#include "core/settings.hpp"
#include "core/table.hpp"

namespace core {

// Returns the result document with members settings, wells, warnings, forecasts, totals,
// daily, rows and notes, in that order. Throws ValueError (settings, import or forecast
// message) or TypeMismatch (a setting of the wrong kind).
Json analyze(const ProductionTable& table, const Settings& settings);

}  // namespace core

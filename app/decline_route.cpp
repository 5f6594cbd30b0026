/*
 * Answers a request for decline fits from the current analysis result. Query values are checked
 * into core's options first, so a bad one is refused before any rows are read. The columns then
 * come either from the typed result or from the stored document, and both feed the same fit and
 * JSON writer. The row order is tested here for the document only.
 */
#include "app/decline_route.hpp"

#include "app/exceptions_route.hpp"
#include "app/request_values.hpp"
#include "core/dates.hpp"
#include "core/decline.hpp"
#include "core/errors.hpp"

#include <cmath>
#include <optional>
#include <string>

namespace app {
namespace {

constexpr const char* NO_CURRENT_RESULT = "Run an analysis first.";

// The query value of `key` as a finite real; nullopt when absent or empty.
std::optional<double> real_query(const Query& query, std::string_view key, const char* refusal) {
  const std::optional<std::string> text = first_value(query, key);
  if (!text) return std::nullopt;
  const std::optional<double> value = real_from_text(*text);
  if (!value || !std::isfinite(*value)) throw core::ValueError(refusal);
  return value;
}

core::DeclineOptions options_of(const Query& query) {
  core::DeclineOptions options;
  if (const auto limit = real_query(query, "limit", BAD_ECONOMIC_LIMIT)) {
    if (!(*limit > 0.0)) throw core::ValueError(BAD_ECONOMIC_LIMIT);
    options.economic_limit_bpd = *limit;
  }
  if (const auto dmin = real_query(query, "dmin", BAD_TERMINAL_DECLINE)) {
    if (!(*dmin >= 0.0 && *dmin < 100.0)) throw core::ValueError(BAD_TERMINAL_DECLINE);
    options.terminal_decline_pct = *dmin;
  }
  if (const std::optional<std::string> from = first_value(query, "from")) {
    // An empty "well=" counts as absent, so it is refused here too, before the date itself is
    // parsed.
    if (!first_value(query, "well")) throw core::ValueError(FIT_START_WITHOUT_WELL);
    options.fit_from = core::parse_day(*from);
  }
  return options;
}

// Comparing neighbours is enough because the order is transitive. Names compare byte by byte
// ("W10" before "W2"), and dates within a well must rise strictly, so a repeated day fails. The
// next well may start at an earlier date; zero or one row passes.
bool is_in_well_date_order(const DocumentRows& rows) {
  for (std::size_t i = 1; i < rows.date.size(); ++i) {
    const int order = rows.well[i - 1].compare(rows.well[i]);
    if (order > 0 || (order == 0 && rows.date[i - 1] >= rows.date[i])) return false;
  }
  return true;
}

}  // namespace

Reply decline_route(const Context& context, const Query& query) {
  if (!context.state->result) throw core::ValueError(NO_CURRENT_RESULT);
  const core::DeclineOptions options = options_of(query);
  const std::optional<std::string> well = first_value(query, "well");
  // A loaded document without the typed form is read back row by row, to the same answer.
  DocumentRows document_columns;
  core::DeclineColumns columns;
  if (const core::AnalysisResult* typed = context.state->typed()) {
    columns = core::decline_columns(typed->table, typed->rows);
  } else {
    // Filled into the variable of the outer scope, so the vectors behind `columns` still exist
    // when decline_wells runs.
    document_columns = document_rows(context.state->result->document);
    if (!is_in_well_date_order(document_columns)) throw core::ValueError(ROWS_OUT_OF_ORDER);
    columns = {.date = document_columns.date,
               .well = document_columns.well,
               .uptime_hours = document_columns.uptime_hours,
               .oil_volume_bbl = document_columns.oil_volume_bbl};
  }
  const std::vector<core::WellDecline> wells = core::decline_wells(columns, options, well);
  return json_reply(core::decline_json(wells, options.economic_limit_bpd));
}

}  // namespace app

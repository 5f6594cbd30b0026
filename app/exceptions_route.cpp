/*
 * Finds the events in the current analysis result and replies with JSON or a CSV attachment. Input
 * and options come from the typed result when there is one; otherwise the stored document is
 * unpacked row by row into columns. The decline route uses that unpacking too. From there both
 * sources take the same path, with model flags explained first when a well is named.
 */
#include "app/exceptions_route.hpp"

#include "core/dates.hpp"
#include "core/document.hpp"
#include "core/errors.hpp"
#include "core/settings.hpp"

#include <limits>

namespace app {
namespace {

constexpr const char* NO_CURRENT_RESULT = "Run an analysis first.";
constexpr const char* CSV_DOWNLOAD = "Kelvaro-Exceptions.csv";

}  // namespace

core::ExceptionInput DocumentRows::input() const {
  return core::ExceptionInput{.date = date,
                              .well = well,
                              .uptime_hours = uptime_hours,
                              .oil_volume_bbl = oil_volume_bbl,
                              .water_volume_bbl = water_volume_bbl,
                              .gas_volume_mscf = gas_volume_mscf,
                              .anomaly = anomaly,
                              .anomaly_score = anomaly_score};
}

// The columns each get one entry per row, so index i means the same row in all of them. The first
// bad member throws, and no partly filled result is returned.
DocumentRows document_rows(const core::Json& result) {
  const core::Json& rows = core::array_of(core::member(result, "rows"), "rows");
  DocumentRows out;
  const std::size_t n = rows.size();
  for (auto* column : {&out.uptime_hours, &out.oil_volume_bbl, &out.water_volume_bbl,
                       &out.gas_volume_mscf, &out.anomaly_score})
    column->reserve(n);
  out.date.reserve(n);
  out.well.reserve(n);
  out.anomaly.reserve(n);
  for (const core::Json& row : rows) {
    out.date.push_back(core::parse_day(core::text_member(row, "date")));
    out.well.push_back(core::text_member(row, "well"));
    out.uptime_hours.push_back(core::number_member(row, "uptime_hours"));
    out.oil_volume_bbl.push_back(core::number_member(row, "oil_volume_bbl"));
    out.water_volume_bbl.push_back(core::number_member(row, "water_volume_bbl"));
    out.gas_volume_mscf.push_back(core::number_member(row, "gas_volume_mscf"));
    const core::Json& flag = core::member(row, "anomaly");
    if (!flag.is_boolean()) throw core::TypeMismatch("'anomaly' must be true or false.");
    out.anomaly.push_back(flag.get<bool>() ? 1 : 0);
    const core::Json& score = core::member(row, "anomaly_score");
    // Null becomes NaN rather than being skipped, which would shift the later scores to the wrong
    // rows.
    out.anomaly_score.push_back(score.is_null() ? std::numeric_limits<double>::quiet_NaN()
                                                : core::number_of(score, "anomaly_score"));
  }
  return out;
}

Reply exceptions_route(const Context& context, const Query& query) {
  if (!context.state->result) throw core::ValueError(NO_CURRENT_RESULT);
  const std::optional<std::string> format = first_value(query, "format");
  // An empty "format=" counts as absent, and past this check a present format can only be "csv".
  if (format && *format != "csv") throw core::ValueError(UNKNOWN_FORMAT);
  // A loaded document without the typed form is read back row by row, to the same answer.
  DocumentRows document_columns;
  core::ExceptionInput input;
  core::ExceptionOptions options;
  if (const core::AnalysisResult* typed = context.state->typed()) {
    input = core::exception_input(typed->table, typed->rows);
    // The typed settings go through their JSON form so that the reader used for stored documents
    // applies here too.
    options = core::exception_options(core::settings_json(typed->settings));
  } else {
    const core::Json& document = context.state->result->document;
    options = core::exception_options(core::member(document, "settings"));
    document_columns = document_rows(document);
    input = document_columns.input();
  }
  const std::optional<std::string> well = first_value(query, "well");
  std::vector<core::ModelFlag> flags;
  // Runs for CSV as well, though the flags are left out of it: this is the call that receives the
  // well name, so an unknown well is refused in either format.
  if (well) flags = core::explain_flags(input, *well, options);
  const core::Exceptions exceptions = core::find_exceptions(input, options);
  if (format) {
    return Reply{.status = 200,
                 .content_type = "text/csv; charset=utf-8",
                 .body = core::exceptions_csv(exceptions),
                 .download = CSV_DOWNLOAD};
  }
  // A null pointer says that no well was asked for, which an empty list of flags would not.
  return Reply{.status = 200,
               .body = core::exceptions_text(exceptions, well ? &flags : nullptr),
               .download = {}};
}

}  // namespace app

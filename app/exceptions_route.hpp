// app/exceptions_route.hpp — GET /api/exceptions: the events of the current result, the
// model flags of one well with their reasons, as JSON or as a CSV download.
#pragma once
#include "app/http.hpp"
#include "app/routes.hpp"
#include "core/exceptions.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace app {

inline constexpr const char* UNKNOWN_FORMAT = "The format must be csv or absent.";

// The columns the exceptions read, owned, taken from the members of a result document's
// rows. Throws MissingKey / TypeMismatch / ValueError for a row that lacks one or holds
// the wrong kind, as a stored project that was edited by hand might.
struct DocumentRows {
  std::vector<core::Day> date;
  std::vector<std::string> well;
  std::vector<double> uptime_hours;
  std::vector<double> oil_volume_bbl;
  std::vector<double> water_volume_bbl;
  std::vector<double> gas_volume_mscf;
  std::vector<std::uint8_t> anomaly;
  std::vector<double> anomaly_score;  // NaN for null

  core::ExceptionInput input() const;
};
DocumentRows document_rows(const core::Json& result);

// Query: optional `well` (adds "flags"; an unknown well is refused) and `format` ("csv").
// Throws ValueError without a current result, for an unknown well or format.
Reply exceptions_route(const Context& context, const Query& query);

}  // namespace app

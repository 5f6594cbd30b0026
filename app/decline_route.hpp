// app/decline_route.hpp — GET /api/decline: Arps decline fits, EUR and remaining oil of the
// current result's wells.
#pragma once
#include "app/http.hpp"
#include "app/routes.hpp"

namespace app {

// Refusals of the query, one sentence each (a bad `from` gets core's INVALID_DATE).
inline constexpr const char* BAD_ECONOMIC_LIMIT = "The economic limit must be a number above 0.";
inline constexpr const char* BAD_TERMINAL_DECLINE =
    "The terminal decline must be a number from 0 up to, but not including, 100.";
inline constexpr const char* FIT_START_WITHOUT_WELL = "A fit start needs a well.";
inline constexpr const char* ROWS_OUT_OF_ORDER =
    "The current result's rows are not in well and date order.";

// Query: `limit` (bbl/day, > 0, default 5), `dmin` (effective % per year, 0 to below 100,
// default 6), `well` (one well; an unknown one is refused) and `from` (YYYY-MM-DD, the fit
// start; only with `well`). Throws ValueError without a current result and for a bad value.
Reply decline_route(const Context& context, const Query& query);

}  // namespace app

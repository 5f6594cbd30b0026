// core/exceptions.hpp — what happened to each well: shut-ins, reduced uptime and volume
// deviations found as events from the analysed rows alone, the oil they deferred, and in
// words why the anomaly model flagged a day. Beside the model: nothing here changes a
// row, a score or the result document.
//
// Event rules:
// - An uptime event is a run of rows with uptime 0 ("shut-in") or between 0 and 24 hours
//   ("reduced uptime"). A volume event is a run of rows on which one volume, per producing
//   hour, lies far below ("drop") or above ("rise") the well's own recent normal level.
// - Runs follow the well's rows: days without a record neither end nor extend a run, so
//   `days` (rows in the run) can be fewer than the calendar days from `start` to `end`.
//   For a volume, rows that cannot be judged (shut-in) are passed over the same way.
// - Deferred oil is counted once per day: an uptime event holds the oil of the lost hours
//   at the reference rate, an oil event the loss while producing; water and gas events 0.
#pragma once
#include "core/dates.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "core/table.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace core {

inline constexpr const char* UNKNOWN_WELL = "The well is not in the current result.";

enum class EventVariable { Uptime, Oil, Water, Gas };

enum class EventKind {
  ShutIn,
  ReducedUptime,
  OilDrop,
  OilRise,
  WaterRise,
  WaterDrop,
  GasRise,
  GasDrop
};

// One event. Values are means per row over the event, volumes on the analysis' rate
// basis, hours for uptime. `change_pct` is nullopt when the expected value is 0.
struct ExceptionEvent {
  std::string well{};
  EventKind kind = EventKind::ShutIn;
  Day start = 0;
  Day end = 0;  // inclusive
  std::int64_t days = 0;
  bool ongoing = false;  // the run is still open at the well's last row
  double expected = 0.0;
  double actual = 0.0;
  std::optional<double> change_pct{};
  double deferred_oil_bbl = 0.0;
  double deferred_value_usd = 0.0;
  std::int64_t model_flagged_days = 0;
};

// One well's events summed up; every well of the table has one, in well order.
struct WellExceptions {
  std::string well{};
  std::int64_t events = 0;
  std::int64_t open_events = 0;
  double deferred_oil_bbl = 0.0;
};

// Events ranked by deferred oil (largest first), then start date, well, kind.
struct Exceptions {
  std::vector<ExceptionEvent> events{};
  std::vector<WellExceptions> wells{};
};

// A day the anomaly model flagged, with the feature that lies furthest outside the spread
// of the well's baseline, in words ("water 35 % above its baseline trend").
struct ModelFlag {
  Day date = 0;
  double anomaly_score = 0.0;
  EventVariable variable = EventVariable::Uptime;
  std::string reason{};
};

// The settings the exceptions use, as numbers.
struct ExceptionOptions {
  double oil_price_usd_bbl = 65.0;
  double baseline_days = 30.0;
};

// The rows to read: `table` gives date, well and uptime (sorted by well, then date), `rows`
// the volumes, flags and scores of the same rows.
struct ExceptionInput {
  std::span<const Day> date;
  std::span<const std::string> well;
  std::span<const double> uptime_hours;
  std::span<const double> oil_volume_bbl;
  std::span<const double> water_volume_bbl;
  std::span<const double> gas_volume_mscf;
  std::span<const std::uint8_t> anomaly;
  std::span<const double> anomaly_score;  // NaN where the model did not score
};

// The input over a table and its analysed rows (same length, same order).
ExceptionInput exception_input(const ProductionTable& table, const AnalyzedRows& rows);

// Reads the oil price and the baseline days from a settings object as the result holds
// it. Throws MissingKey or TypeMismatch for a member that is absent or not a number.
ExceptionOptions exception_options(const Json& settings);

// The events of every well and the per-well sums.
Exceptions find_exceptions(const ExceptionInput& input, const ExceptionOptions& options);

// The flagged days of `well` in date order with their reasons. Throws ValueError
// (UNKNOWN_WELL) when no row belongs to `well`.
std::vector<ModelFlag> explain_flags(const ExceptionInput& input, std::string_view well,
                                     const ExceptionOptions& options);

// "shut-in", "oil drop", ...; "uptime", "oil", "water", "gas".
std::string_view kind_name(EventKind kind);
std::string_view variable_name(EventVariable variable);
EventVariable variable_of(EventKind kind);

// One paragraph on how events are found, for the reply.
inline constexpr std::string_view EXCEPTIONS_METHOD =
    "Each well is judged against its own recent normal days. Uptime 0 is a shut-in and "
    "uptime below 24 h reduced uptime. Oil, water and gas are compared per producing hour, "
    "so a partial day at a normal rate is reduced uptime and not a drop. The reference of a "
    "volume is the median of its rate per 24 producing hours over the well's last 21 normal "
    "full days, carried along the well's own trend (the least-squares slope of the log rate "
    "over its last 60 normal full days). A day deviates when its log rate lies more than 5 "
    "robust spreads (1.4826 x the median absolute deviation of those 60 days about their "
    "trend line; of the 21 days about their median while fewer than 14 exist) and more "
    "than 25 % below or 33 % above the reference, once 7 normal full days exist; an event goes on "
    "while its days "
    "stay 2.5 spreads and 9 % below (10 % above) it. An event's days never feed the "
    "reference, so a lasting change stays one event until production returns or the data "
    "end (ongoing). Days without a record, and shut-in days for a volume, neither end nor "
    "extend an event. Expected and actual are means per day over the event's days, on the "
    "analysis' rate basis. Deferred oil is counted once: an uptime event holds the lost "
    "hours at the reference oil rate (none before a well has one), an oil event the loss "
    "while producing; water and gas events defer none. Model flags are the isolation "
    "forest's, unchanged; a flag's reason is the model feature furthest outside the spread "
    "of the well's baseline.";

// The reply as JSON text, as the JSON writer writes it: {"method", "events", "wells"} and,
// when `flags` is given, "flags" last; a value that is not finite is null.
std::string exceptions_text(const Exceptions& exceptions, const std::vector<ModelFlag>* flags);

// The events as CSV, one row each in ranked order, with the event members as columns.
std::string exceptions_csv(const Exceptions& exceptions);

}  // namespace core

/*
 * Scales wells' average daily oil and water to a target uptime and to percentage rate changes,
 * then prices the difference from those averages. scenario() checks its three inputs before it
 * reads prices and wells from the result document, and scenario_json() turns the rows it returns
 * into JSON. Neither keeps state between calls.
 */
#include "core/scenario.hpp"

#include "core/document.hpp"
#include "core/errors.hpp"

#include <cmath>

namespace core {
namespace {

constexpr const char* NOT_FINITE = "Scenario inputs must be finite.";
constexpr const char* OUT_OF_RANGE = "Uptime must be 0–100%; rate changes must be -100–100%.";

bool within(double value, double low, double high) { return value >= low && value <= high; }

}  // namespace

std::vector<ScenarioRow> scenario(const Json& result, double target_uptime_pct,
                                  double oil_change_pct, double water_change_pct) {
  // Finiteness is tested first so that NaN gets its own message: within() is false for NaN and
  // would report it as out of range.
  if (!std::isfinite(target_uptime_pct) || !std::isfinite(oil_change_pct) ||
      !std::isfinite(water_change_pct)) {
    throw ValueError(NOT_FINITE);
  }
  if (!within(target_uptime_pct, 0.0, 100.0) || !within(oil_change_pct, -100.0, 100.0) ||
      !within(water_change_pct, -100.0, 100.0)) {
    throw ValueError(OUT_OF_RANGE);
  }
  const Json& settings = member(result, "settings");
  const double oil_price = number_member(settings, "oil_price_usd_bbl");
  const double water_cost = number_member(settings, "water_cost_usd_bbl");

  std::vector<ScenarioRow> rows;
  for (const Json& well : array_of(member(result, "wells"), "wells")) {
    const Json& observed_value = member(well, "uptime_pct_observed");
    if (observed_value.is_null()) continue;
    const double observed = number_of(observed_value, "uptime_pct_observed");
    if (observed == 0.0) continue;  // shut in on every recorded day: no rate to scale
    const double records = number_member(well, "records");
    const double base_oil = number_member(well, "oil_bbl") / records;
    const double base_water = number_member(well, "water_bbl") / records;
    // An oil total of 1000 over 10 records gives a base of 100; going from 80% to 96% uptime gives
    // 1.2, and a -5% oil change then gives 100 × 1.2 × 0.95 = 114.
    const double multiplier = target_uptime_pct / observed;
    const double oil = base_oil * multiplier * (1.0 + oil_change_pct / 100.0);
    const double water = base_water * multiplier * (1.0 + water_change_pct / 100.0);
    // The change in oil income less the change in water cost. At prices of 65 and 3, oil going
    // from 100 to 114 and water from 50 to 60 give 14 × 65 - 10 × 3 = 880.
    rows.push_back(ScenarioRow{.well = text_member(well, "well"),
                               .oil_bpd = oil,
                               .water_bpd = water,
                               .incremental_net_usd_day = (oil - base_oil) * oil_price -
                                                          (water - base_water) * water_cost});
  }
  return rows;
}

Json scenario_json(const std::vector<ScenarioRow>& rows) {
  Json answer = Json::array();
  for (const ScenarioRow& row : rows) {
    Json object = Json::object();
    object["well"] = row.well;
    object["oil_bpd"] = row.oil_bpd;
    object["water_bpd"] = row.water_bpd;
    object["incremental_net_usd_day"] = row.incremental_net_usd_day;
    answer.push_back(std::move(object));
  }
  return answer;
}

}  // namespace core

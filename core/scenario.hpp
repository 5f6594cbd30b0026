// core/scenario.hpp — what-if answers computed from a result document alone.
#pragma once
#include "core/json.hpp"

#include <string>
#include <vector>

namespace core {

struct ScenarioRow {
  std::string well;
  double oil_bpd = 0.0;
  double water_bpd = 0.0;
  double incremental_net_usd_day = 0.0;
};

// One row per well of result["wells"] with a positive observed uptime, in that order.
// Throws ValueError for non-finite or out-of-range inputs, MissingKey for a missing member.
std::vector<ScenarioRow> scenario(const Json& result, double target_uptime_pct,
                                  double oil_change_pct, double water_change_pct);

// The answer as a JSON array of objects {well, oil_bpd, water_bpd, incremental_net_usd_day}.
Json scenario_json(const std::vector<ScenarioRow>& rows);

}  // namespace core

// core/settings.hpp — the six analysis settings, kept in the JSON form they arrived in.
#pragma once
#include "core/json.hpp"

namespace core {

// Values are held as received (an integer stays an integer), tested only by validate().
struct Settings {
  Json rate_basis = "calendar_day";
  Json baseline_days = 30;
  Json forecast_days = 30;
  Json oil_price_usd_bbl = 65.0;
  Json water_cost_usd_bbl = 3.0;
  Json anomaly_fraction = 0.05;
};

// Builds settings from a JSON object without converting anything. Throws TypeMismatch
// when `object` is not an object or names a member that Settings does not have.
Settings settings_from_json(const Json& object);

// Tests the five rules in order; throws ValueError with the first failing rule's message,
// TypeMismatch for a value of the wrong kind.
void validate(const Settings& settings);

// The six members in field order, each in the form it arrived.
Json settings_json(const Settings& settings);

}  // namespace core

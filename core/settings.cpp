/*
 * Turns a JSON object into analysis settings, tests them and writes them back as JSON.
 * settings_from_json() checks only the names, so validate() has to run before the values are
 * relied on. The MEMBERS table drives both reading and writing, while validate() addresses the
 * fields directly.
 */
#include "core/settings.hpp"

#include "core/errors.hpp"

#include <cmath>
#include <string>
#include <string_view>

namespace core {
namespace {
constexpr const char* BAD_RATE_BASIS = "Choose calendar_day or flowing_day rate basis.";
constexpr const char* BAD_BASELINE = "Baseline must contain 14\u2013365 days.";
constexpr const char* BAD_HORIZON = "Forecast horizon must be 1\u2013180 days.";
constexpr const char* BAD_ANOMALY_FRACTION = "Anomaly fraction must be 0.001\u20130.2.";
constexpr const char* BAD_PRICES = "Prices/costs must be finite and nonnegative.";

// The member names in field order, with the field each one sets.
struct Member {
  std::string_view name;
  Json Settings::*field;
};
// A new setting needs an entry here: without one, settings_from_json() refuses its name and
// settings_json() leaves it out.
constexpr Member MEMBERS[] = {
    {"rate_basis", &Settings::rate_basis},
    {"baseline_days", &Settings::baseline_days},
    {"forecast_days", &Settings::forecast_days},
    {"oil_price_usd_bbl", &Settings::oil_price_usd_bbl},
    {"water_cost_usd_bbl", &Settings::water_cost_usd_bbl},
    {"anomaly_fraction", &Settings::anomaly_fraction},
};

// The setting as a number for a comparison, refused in the settings' own words. JSON true
// and false are not numbers here.
double setting_number(const Json& value, std::string_view name) {
  // Integers and reals both pass. The double returned is only for comparing, so the stored value
  // keeps its own form.
  if (!value.is_number()) throw TypeMismatch("Setting " + std::string(name) + " must be a number.");
  return value.get<double>();
}

// False for NaN, since both comparisons must hold.
bool is_within(const Json& value, std::string_view name, double low, double high) {
  const double number = setting_number(value, name);
  return low <= number && number <= high;
}

// Prices have no upper limit, so infinity would pass the sign test and needs the separate
// finiteness test.
bool is_price(const Json& value, std::string_view name) {
  const double number = setting_number(value, name);
  return std::isfinite(number) && number >= 0;
}
}  // namespace

Settings settings_from_json(const Json& object) {
  if (!object.is_object()) throw TypeMismatch("Settings must be a JSON object.");
  // Starts from the defaults, so a member the object lacks keeps its default: {"forecast_days":
  // 60} leaves baseline_days at 30.
  Settings settings;
  for (const auto& [name, value] : object.items()) {
    const Member* member = nullptr;
    for (const Member& candidate : MEMBERS) {
      if (candidate.name == name) member = &candidate;
    }
    if (member == nullptr) throw TypeMismatch("Unknown setting: " + name + ".");
    settings.*(member->field) = value;
  }
  return settings;
}

void validate(const Settings& settings) {
  const Json& basis = settings.rate_basis;
  // A basis that is not a string gets the same ValueError as an unknown name, whereas a numeric
  // setting of the wrong kind raises TypeMismatch.
  if (!basis.is_string() || (basis != "calendar_day" && basis != "flowing_day")) {
    throw ValueError(BAD_RATE_BASIS);
  }
  // Both ends are allowed: 14 and 365 pass, 13 and 366 do not.
  if (!is_within(settings.baseline_days, "baseline_days", 14, 365)) throw ValueError(BAD_BASELINE);
  if (!is_within(settings.forecast_days, "forecast_days", 1, 180)) throw ValueError(BAD_HORIZON);
  if (!is_within(settings.anomaly_fraction, "anomaly_fraction", 0.001, 0.2)) {
    throw ValueError(BAD_ANOMALY_FRACTION);
  }
  if (!is_price(settings.oil_price_usd_bbl, "oil_price_usd_bbl") ||
      !is_price(settings.water_cost_usd_bbl, "water_cost_usd_bbl")) {
    throw ValueError(BAD_PRICES);
  }
}

Json settings_json(const Settings& settings) {
  Json object = Json::object();
  for (const Member& member : MEMBERS) object[std::string(member.name)] = settings.*(member.field);
  return object;
}

}  // namespace core

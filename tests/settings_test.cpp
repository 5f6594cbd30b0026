/*
 * Checks how settings are read from JSON, tested by validate and written back. Reading fills in
 * defaults and refuses unknown members, but stores a value of any kind; bounds and kinds are
 * examined only when validate runs. Most tests therefore build settings with one replaced member
 * and then look at the error that validate gives.
 */
#include "core/settings.hpp"

#include "core/errors.hpp"
#include "core/json.hpp"

#include "support/error_text.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {
constexpr double NOT_A_NUMBER = std::numeric_limits<double>::quiet_NaN();
constexpr double INFINITE = std::numeric_limits<double>::infinity();

// The defaults with one member replaced.
core::Settings with(const char* name, const core::Json& value) {
  // Succeeds even for a value that is out of range or of the wrong kind, which is what lets the
  // tests below hand such values to validate.
  return core::settings_from_json(core::Json{{name, value}});
}

// Returns the text of the ValueError, or "(accepted)" when validate throws nothing.
std::string refusal_of(const core::Settings& settings) {
  return testing_support::error_text<core::ValueError>([&] { core::validate(settings); });
}

TEST(Settings, EmptyObjectGivesDefaultsInFieldOrder) {
  const core::Settings settings = core::settings_from_json(core::Json::object());
  EXPECT_NO_THROW(core::validate(settings));
  // Comparing text also fixes the number kinds: the day counts are integers, while the prices are
  // written as 65.0 and 3.0.
  EXPECT_EQ(core::write_json(core::settings_json(settings)),
            "{\"rate_basis\": \"calendar_day\", \"baseline_days\": 30, \"forecast_days\": 30, "
            "\"oil_price_usd_bbl\": 65.0, \"water_cost_usd_bbl\": 3.0, "
            "\"anomaly_fraction\": 0.05}");
}

TEST(Settings, KeepsValuesAsReceivedAndWritesFieldOrder) {
  // The members arrive in another order and forecast_days is absent. The output uses field order,
  // adds the default 30, and keeps 14.0 and 70 as they were written instead of converting them.
  const core::Json received = core::read_json(
      "{\"anomaly_fraction\": 0.1, \"oil_price_usd_bbl\": 70, \"rate_basis\": \"flowing_day\", "
      "\"water_cost_usd_bbl\": 2.5, \"baseline_days\": 14.0}");
  EXPECT_EQ(core::write_json(core::settings_json(core::settings_from_json(received))),
            "{\"rate_basis\": \"flowing_day\", \"baseline_days\": 14.0, \"forecast_days\": 30, "
            "\"oil_price_usd_bbl\": 70, \"water_cost_usd_bbl\": 2.5, "
            "\"anomaly_fraction\": 0.1}");
}

TEST(Settings, RefusesWhatIsNotASettingsObject) {
  EXPECT_THROW(core::settings_from_json(core::Json()), core::TypeMismatch);
  EXPECT_THROW(core::settings_from_json(core::Json::array({1})), core::TypeMismatch);
  // An unknown name is refused, so a misspelt setting cannot silently leave a default in force.
  EXPECT_THROW(core::settings_from_json(core::Json{{"horizon", 30}}), core::TypeMismatch);
}

TEST(Validate, TestsEachBoundInOrder) {
  struct Case {
    const char* name;
    core::Json value;
    const char* message;  // nullptr: accepted
  };
  const char* basis = "Choose calendar_day or flowing_day rate basis.";
  const char* baseline = "Baseline must contain 14\u2013365 days.";
  const char* horizon = "Forecast horizon must be 1\u2013180 days.";
  const char* fraction = "Anomaly fraction must be 0.001\u20130.2.";
  const char* prices = "Prices/costs must be finite and nonnegative.";
  // Each range is tried on its limits and just outside them, for example 14 and 365 against 13 and
  // 366. NaN compares false with everything, so a test written only as "below or above" would let
  // it through.
  const Case cases[] = {
      {"rate_basis", "flowing_day", nullptr},
      {"rate_basis", "Flowing_day", basis},
      {"rate_basis", 1, basis},
      {"rate_basis", nullptr, basis},
      {"baseline_days", 14, nullptr},
      {"baseline_days", 365, nullptr},
      {"baseline_days", 13, baseline},
      {"baseline_days", 366, baseline},
      {"baseline_days", NOT_A_NUMBER, baseline},
      {"forecast_days", 1, nullptr},
      {"forecast_days", 180, nullptr},
      {"forecast_days", 0, horizon},
      {"forecast_days", 181, horizon},
      {"anomaly_fraction", 0.001, nullptr},
      {"anomaly_fraction", 0.2, nullptr},
      {"anomaly_fraction", 0.0009, fraction},
      {"anomaly_fraction", 0.21, fraction},
      {"anomaly_fraction", NOT_A_NUMBER, fraction},
      {"oil_price_usd_bbl", 0, nullptr},
      {"water_cost_usd_bbl", 0.0, nullptr},
      {"oil_price_usd_bbl", -0.01, prices},
      {"oil_price_usd_bbl", INFINITE, prices},
      {"water_cost_usd_bbl", NOT_A_NUMBER, prices},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " = " + c.value.dump());
    EXPECT_EQ(refusal_of(with(c.name, c.value)), c.message ? c.message : "(accepted)");
  }

  core::Settings both = with("rate_basis", "daily");
  // Two rules are broken now, the basis and 5 days where at least 14 are needed; the basis is
  // tested first.
  both.baseline_days = 5;
  EXPECT_EQ(refusal_of(both), basis);  // only the first failing test is reported
}

TEST(Validate, ValueOfTheWrongKindIsATypeMismatchWhenCompared) {
  // true is listed because it must not pass as the number 1, nor "30" as 30.
  const core::Json wrong_kinds[] = {"30", nullptr, true, core::Json::array(), core::Json::object()};
  for (const core::Json& value : wrong_kinds) {
    SCOPED_TRACE(value.dump());
    EXPECT_THROW(core::validate(with("forecast_days", value)), core::TypeMismatch);
    EXPECT_THROW(core::validate(with("water_cost_usd_bbl", value)), core::TypeMismatch);
  }
  core::Settings earlier_fault = with("forecast_days", "30");
  // The baseline of 400 is over 365 and is tested before the forecast, so its ValueError comes
  // before the string is ever compared.
  earlier_fault.baseline_days = 400;
  EXPECT_THROW(core::validate(earlier_fault), core::ValueError);  // compared in rule order
}
}  // namespace

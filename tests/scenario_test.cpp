/*
 * Checks core::scenario against small result documents built in memory, where the daily averages
 * are simple enough to work out by hand. The helpers build a fresh document for each call, so a
 * test may erase or replace members without affecting another. The tests cover the arithmetic, the
 * accepted input ranges, the error types and finally the JSON form that scenario_json gives to the
 * rows.
 */
#include "core/scenario.hpp"

#include "core/errors.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// The uptime is a JSON value, not a double, so that a well can carry null for "not observed" as
// well as a number.
core::Json well(const char* name, core::Json uptime_pct, double oil_bbl, double water_bbl,
                int records) {
  core::Json w = core::Json::object();
  w["well"] = name;
  w["records"] = records;
  w["oil_bbl"] = oil_bbl;
  w["water_bbl"] = water_bbl;
  w["uptime_pct_observed"] = std::move(uptime_pct);
  return w;
}

// A result with prices 65 and 3: "A" averages 100 bbl oil and 50 bbl water a recorded day at
// 80 % uptime; "S" never ran; "N" has no observed uptime; "B" averages 20 oil, 80 water.
core::Json result_document() {
  core::Json doc = core::Json::object();
  doc["settings"] = {{"oil_price_usd_bbl", 65}, {"water_cost_usd_bbl", 3.0}};
  doc["wells"] =
      core::Json::array({well("A", 80.0, 1000.0, 500.0, 10), well("S", 0.0, 0.0, 0.0, 5),
                         well("N", nullptr, 0.0, 0.0, 5), well("B", 100.0, 400.0, 1600.0, 20)});
  return doc;
}

TEST(Scenario, ScalesEachWellsAverageRecordedDay) {
  struct Case {
    double uptime, oil, water;
    double a_oil, a_water, a_net;
    const char* why;
  };
  // The multiplier is requested over observed uptime. In the first case 100 / 80 = 1.25, so oil is
  // 100 * 1.25 * 1.10 = 137.5 and water 50 * 1.25 * 0.80 = 50; the net is the oil gain at 65 less
  // the water gain at 3.
  const Case cases[] = {
      {100, 10, -20, 137.5, 50.0, 37.5 * 65, "multiplier 1.25, then the rate changes"},
      {80, 0, 0, 100.0, 50.0, 0.0, "observed uptime and no change: the base day exactly"},
      {0, 0, 0, 0.0, 0.0, -100.0 * 65 + 50.0 * 3, "no uptime: all production lost"},
      {80, -100, -100, 0.0, 0.0, -100.0 * 65 + 50.0 * 3, "rates cut by 100 %"},
      {80, 100, 0, 200.0, 50.0, 100.0 * 65, "oil doubled"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const auto rows = core::scenario(result_document(), c.uptime, c.oil, c.water);
    // This must stop the test on a wrong count, since the rows are indexed next.
    ASSERT_EQ(rows.size(), 2u);  // S and N are skipped, order kept
    EXPECT_EQ(rows[0].well, "A");
    EXPECT_EQ(rows[1].well, "B");
    EXPECT_DOUBLE_EQ(rows[0].oil_bpd, c.a_oil);
    EXPECT_DOUBLE_EQ(rows[0].water_bpd, c.a_water);
    EXPECT_DOUBLE_EQ(rows[0].incremental_net_usd_day, c.a_net);
  }
  const auto at_observed = core::scenario(result_document(), 80, 0, 0);
  EXPECT_EQ(at_observed[0].incremental_net_usd_day, 0.0);  // exactly, not nearly
}

TEST(Scenario, ZeroPricesGiveZeroNetChange) {
  core::Json doc = result_document();
  // Volumes still change here (oil for "A" goes from 100 to 187.5), so only the prices can make
  // the net zero.
  doc["settings"] = {{"oil_price_usd_bbl", 0}, {"water_cost_usd_bbl", 0.0}};
  for (const auto& row : core::scenario(doc, 100, 50, 50)) {
    EXPECT_EQ(row.incremental_net_usd_day, 0.0);
  }
}

TEST(Scenario, AcceptsTheBoundsAndRefusesWhatLiesBeyond) {
  const char* finite = "Scenario inputs must be finite.";
  const char* range = "Uptime must be 0\u2013100%; rate changes must be -100\u2013100%.";
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double uptime, oil, water;
    const char* message;
  };
  const Case cases[] = {
      {0, -100, -100, nullptr},
      {100, 100, 100, nullptr},
      {nan, 0, 0, finite},
      {50, inf, 0, finite},
      {50, 0, -inf, finite},
      {inf, 0, 0, finite},  // infinite is not finite before it is out of range
      {-0.01, 0, 0, range},
      {100.01, 0, 0, range},
      {50, -100.01, 0, range},
      {50, 0, 100.01, range},
  };
  // A null message marks accepted input; otherwise both the exception type and its exact text
  // count.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.uptime << " " << c.oil << " " << c.water);
    if (c.message == nullptr) {
      EXPECT_NO_THROW(core::scenario(result_document(), c.uptime, c.oil, c.water));
      continue;
    }
    try {
      core::scenario(result_document(), c.uptime, c.oil, c.water);
      // Reached only when nothing was thrown; without it, wrongly accepted input would pass
      // unnoticed.
      ADD_FAILURE() << "accepted";
    } catch (const core::ValueError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST(Scenario, AMissingMemberIsAMissingKey) {
  core::Json doc = result_document();
  doc["wells"][0].erase("records");
  // The inputs are valid, so the missing member alone causes the error.
  EXPECT_THROW(core::scenario(doc, 90, 0, 0), core::MissingKey);
  core::Json no_settings = result_document();
  no_settings.erase("settings");
  EXPECT_THROW(core::scenario(no_settings, 90, 0, 0), core::MissingKey);
}

TEST(Scenario, JsonRowsKeepMemberOrder) {
  const core::Json answer = core::scenario_json(core::scenario(result_document(), 100, 10, -20));
  ASSERT_EQ(answer.size(), 2u);
  std::vector<std::string> keys;
  for (const auto& item : answer[0].items()) keys.push_back(item.key());
  EXPECT_EQ(keys,
            (std::vector<std::string>{"well", "oil_bpd", "water_bpd", "incremental_net_usd_day"}));
  EXPECT_TRUE(answer[0]["oil_bpd"].is_number_float());
  // No rows must give an empty array, not null.
  EXPECT_EQ(core::scenario_json({}), core::Json::array());
}

}  // namespace

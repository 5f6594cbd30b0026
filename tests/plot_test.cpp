/*
 * Pins down axis ticks with tables of limits and expected positions, then the label text for a
 * value at a given step. The target is a wish, not a count: limits 0 to 10 with target 4 give five
 * ticks.
 */
#include "reports/plot.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {
using reports::plot::nice_ticks;
using reports::plot::tick_text;

TEST(NiceTicks, StepsOfOneTwoTwoAndAHalfOrFive) {
  struct Case {
    double low;
    double high;
    int target;
    bool whole;
    std::vector<double> want;
    const char* why;
  };
  const Case cases[] = {
      {0, 100, 5, false, {0, 20, 40, 60, 80, 100}, "step 2 x 10"},
      {0, 10, 4, false, {0, 2.5, 5, 7.5, 10}, "step 2.5"},
      {0, 10, 4, true, {0, 5, 10}, "whole positions skip 2.5"},
      {-1, 1, 10, true, {-1, 0, 1}, "whole positions never step below 1"},
      {-0.5, 0.5, 5, false, {-0.4, -0.2, 0, 0.2, 0.4}, "ticks inside the limits only, zero exact"},
      {1234, 98765, 6, false, {20000, 40000, 60000, 80000}, "step 2 x 10^4"},
      {-7.5, 157.5, 8, false, {0, 25, 50, 75, 100, 125, 150}, "step 2.5 x 10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const reports::plot::Ticks ticks = nice_ticks(c.low, c.high, c.target, c.whole);
    ASSERT_EQ(ticks.at.size(), c.want.size());
    // Neighbouring doubles near 80000 are about 1.5e-11 apart, so this tolerance demands exact
    // values there and forgives rounding only for small ticks such as 0.4.
    for (std::size_t i = 0; i < c.want.size(); ++i) EXPECT_NEAR(ticks.at[i], c.want[i], 1e-12);
  }
  EXPECT_TRUE(nice_ticks(3, 3, 5).at.empty()) << "empty limits give no ticks rather than a loop";
}

TEST(NiceTicks, LabelsCarryJustTheDecimalsTheStepNeeds) {
  struct Case {
    double value;
    double step;
    const char* want;
  };
  // The step sets the decimals: 0.30000000000000004 at step 0.1 reads "0.3", and 2.5 keeps one.
  // Negative zero loses its sign.
  const Case cases[] = {
      {1250, 250, "1,250"}, {-1000, 500, "-1,000"}, {1e6, 2e5, "1,000,000"},
      {2.5, 2.5, "2.5"},    {0.25, 0.05, "0.25"},   {0.30000000000000004, 0.1, "0.3"},
      {-0.0, 0.2, "0.0"},   {120, 20, "120"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(tick_text(c.value, c.step), c.want);
  }
}

}  // namespace

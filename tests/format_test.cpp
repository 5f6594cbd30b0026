/*
 * Pins the exact text the report helpers give for numbers, truth values and settings. One table
 * drives the plain and the grouped form from the same value, so the expected texts differ only in
 * commas; the second test covers other digit counts, JSON-typed input and the type errors.
 */
#include "reports/format.hpp"

#include "core/errors.hpp"

#include <gtest/gtest.h>

namespace {

TEST(FormatNumbers, OneDecimalAndGroupedForms) {
  struct Case {
    double value;
    const char* one;
    const char* grouped;
  };
  const Case cases[] = {
      {0.0, "0.0", "0.0"},
      {999.94, "999.9", "999.9"},               // below a thousand: no comma
      {999.96, "1000.0", "1,000.0"},            // rounding carries into a new group
      {1000000.0, "1000000.0", "1,000,000.0"},  // one million: two commas
      {1234567.84, "1234567.8", "1,234,567.8"},
      {-1234.5, "-1234.5", "-1,234.5"},  // sign stays in front of the groups
      {-0.04, "0.0", "0.0"},             // no "-0.0"
      {12.25, "12.2", "12.2"},           // 12.25 is exact: ties go to even
      {1e16, "10000000000000000.0", "10,000,000,000,000,000.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(reports::format_one_decimal(c.value), c.one);
    EXPECT_EQ(reports::format_grouped(c.value), c.grouped);
  }
}

TEST(FormatNumbers, IntegersTruthAndSettings) {
  EXPECT_EQ(reports::format_grouped(12500.0, 0), "12,500");
  EXPECT_EQ(reports::format_grouped(-2.5, 2), "-2.50");
  EXPECT_EQ(reports::format_integer(core::Json(1234567), "n"), "1234567");
  EXPECT_EQ(reports::format_integer(core::Json(-3), "n"), "-3");
  // A real is rounded to the nearest integer, not cut off: truncation would give 7 here.
  EXPECT_EQ(reports::format_integer(core::Json(7.6), "n"), "8");
  EXPECT_EQ(reports::format_truth(core::Json(true), "b"), "True");
  EXPECT_EQ(reports::format_truth(core::Json(false), "b"), "False");
  EXPECT_EQ(reports::format_setting(core::Json("calendar_day")), "calendar_day");
  EXPECT_EQ(reports::format_setting(core::Json(30)), "30");
  // The JSON number kind decides the text: the integer 30 prints bare, while a whole real keeps
  // its point.
  EXPECT_EQ(reports::format_setting(core::Json(65.0)), "65.0");
  EXPECT_EQ(reports::format_setting(core::Json(0.05)), "0.05");

  // Nothing is coerced: a string of digits is no integer, and the number 1 is no truth value.
  EXPECT_THROW(reports::format_integer(core::Json("12"), "records"), core::TypeMismatch);
  EXPECT_THROW(reports::format_truth(core::Json(1), "beats_naive"), core::TypeMismatch);
}

}  // namespace

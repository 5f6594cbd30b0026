/*
 * Checks how a request target becomes usable values: it is split into path and query, the query is
 * parsed into name and value pairs, and a lookup picks one value by key. The last test covers the
 * UTF-8 check and repair, whose replacement character the query cases also expect for stray bytes.
 */
#include "app/http.hpp"
#include "core/text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {
TEST(SplitTarget, SplitsAtTheFirstQuestionMarkAndDropsTheFragment) {
  const struct {
    std::string_view target, path, query;
  } cases[] = {
      {"/", "/", ""},
      {"/api/demo?x=1", "/api/demo", "x=1"},
      {"/a?b?c", "/a", "b?c"},
      {"/?token=t#frag", "/", "token=t"},
      {"/api/export/%70df", "/api/export/%70df", ""},  // the path is never decoded
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const app::Target target = app::split_target(c.target);
    EXPECT_EQ(target.path, c.path);
    EXPECT_EQ(target.query, c.query);
  }
}

// Each case runs parsing and lookup together, so a key is compared in decoded form: %74oken is
// found as token. With id=&id=5 the empty first value is passed over and 5 is returned; if only
// empty values exist, the result is nullopt.
TEST(ParseQuery, DecodesFormTextAndKeepsTheFirstNonEmptyValue) {
  const struct {
    const char* why;
    std::string_view query, key;
    std::optional<std::string> want;
  } cases[] = {
      {"plain", "id=7&kind=gap", "kind", "gap"},
      {"first of repeated", "id=1&id=2", "id", "1"},
      {"empty value counts as absent", "id=&id=5", "id", "5"},
      {"no equals sign counts as absent", "id&id=5", "id", "5"},
      {"only empty", "id=", "id", std::nullopt},
      {"plus is a space", "name=a+b", "name", "a b"},
      {"escapes, escaped plus", "name=%41%2b%c3%A9", "name", "A+\xC3\xA9"},
      {"broken escapes stay", "name=100%&x=%zz", "name", "100%"},
      {"escaped key", "%74oken=t", "token", "t"},
      {"bytes that are not UTF-8", "name=%FFa", "name",
       "\xEF\xBF\xBD"
       "a"},
      {"absent key", "a=1", "b", std::nullopt},
      {"empty query", "", "a", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(app::first_value(app::parse_query(c.query), c.key), c.want);
  }
}

TEST(Utf8, TellsWellFormedTextFromTheRest) {
  const struct {
    std::string_view text;
    bool valid;
  } cases[] = {
      {"plain", true},
      {"\xC3\xA9\xE2\x80\x93\xF0\x9F\x9B\xA2", true},  // 2, 3 and 4 bytes
      {"\xC0\xAF", false},                             // overlong
      {"\xED\xA0\x80", false},                         // surrogate
      {"\xF4\x90\x80\x80", false},                     // beyond U+10FFFF
      {"\xE2\x80", false},                             // cut short
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
    EXPECT_EQ(core::is_valid_utf8(c.text), c.valid);
    // Repair must yield valid text for every row, the well-formed ones included.
    EXPECT_TRUE(core::is_valid_utf8(core::repair_utf8(c.text)));
  }
  // A sequence cut short is replaced byte by byte, so E2 80 becomes two replacement characters and
  // the b after it survives. The literals are split because b is a hex digit and would otherwise
  // extend the escape before it.
  EXPECT_EQ(core::repair_utf8("a\xE2\x80"
                              "b"),
            "a\xEF\xBF\xBD\xEF\xBF\xBD"
            "b");
}
}  // namespace

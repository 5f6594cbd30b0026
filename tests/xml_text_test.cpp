/*
 * Checks how text is cleaned before it goes into XML: allowed characters stay, forbidden ones are
 * dropped, and bytes that are not valid UTF-8 are replaced one by one.
 */
#include "reports/xml_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {
const std::string FFFD = "\xEF\xBF\xBD";  // U+FFFD, the replacement character

TEST(XmlSafeText, KeepsWhatXmlHoldsAndCleansTheRest) {
  struct Case {
    // A std::string and not a char pointer, because one case has a NUL in the middle and needs its
    // length of 9 given.
    std::string text;
    std::string want;
    const char* why;
  };
  const Case cases[] = {
      {"Well A-1 & <b>", "Well A-1 & <b>", "markup characters are the XML writer's job"},
      {"tab\tline\ncr\r", "tab\tline\ncr\r", "the three allowed controls"},
      {"caf\xC3\xA9 \xE2\x80\x93 \xF0\x9F\x9B\xA2", "caf\xC3\xA9 \xE2\x80\x93 \xF0\x9F\x9B\xA2",
       "two-, three- and four-byte characters"},
      {std::string("nul\0bell\x07", 9), "nulbell", "other controls are dropped"},
      {"\xEF\xBF\xBE\xEF\xBF\xBF", "", "U+FFFE and U+FFFF are not characters"},
      {"a\xFF"
       "b",
       "a" + FFFD + "b", "a byte that starts nothing"},
      {"\xC0\xAF", FFFD + FFFD, "overlong form of '/'"},
      {"\xED\xA0\x80", FFFD + FFFD + FFFD, "UTF-16 surrogate"},
      {"\xF4\x90\x80\x80", FFFD + FFFD + FFFD + FFFD, "above U+10FFFF"},
      {"end\xE2\x82", "end" + FFFD + FFFD, "sequence cut short"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(reports::xml_safe_text(c.text), c.want);
    // The two functions must agree: a text is safe exactly when cleaning leaves it unchanged.
    EXPECT_EQ(reports::is_xml_safe(c.text), c.text == c.want);
  }
}
}  // namespace

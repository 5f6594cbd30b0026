#include "core/text.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace {
TEST(ReadUtf8, DecodesValidSequencesAndRefusesTheRest) {
  struct Case {
    const char* reason;
    std::string_view text;
    char32_t code_point;
    std::size_t length;  // 0: refused
  };
  const Case cases[] = {
      {"ASCII", "A", U'A', 1},
      {"two bytes", "\xC2\xA0", 0xA0, 2},
      {"three bytes", "\xE3\x80\x80", 0x3000, 3},
      {"four bytes", "\xF0\x9F\x9B\xA2", 0x1F6E2, 4},
      {"overlong slash", "\xC0\xAF", 0, 0},
      {"overlong three bytes", "\xE0\x80\xA0", 0, 0},
      {"surrogate", "\xED\xA0\x80", 0, 0},
      {"above U+10FFFF", "\xF4\x90\x80\x80", 0, 0},
      {"stray continuation", "\x80", 0, 0},
      {"cut short", "\xE3\x80", 0, 0},
      {"continuation missing", "\xE3" "A" "\x80", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    const core::Utf8Char decoded = core::read_utf8(c.text, 0);
    EXPECT_EQ(decoded.length, c.length);
    if (c.length > 0) {
      EXPECT_EQ(decoded.code_point, c.code_point);
    }
  }
}

TEST(TrimUnicodeSpace, RemovesEveryWhiteSpaceCharacterAtBothEnds) {
  const std::string_view spaces[] = {
      "\t", "\n", "\v", "\f", "\r", " ", "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80",
      "\xE2\x80\x80", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF",
      "\xE2\x81\x9F", "\xE3\x80\x80",
  };
  for (std::string_view space : spaces) {
    SCOPED_TRACE(testing::PrintToString(space));
    const std::string padded = std::string(space) + "W 1" + std::string(space) + std::string(space);
    EXPECT_EQ(core::trim_unicode_space(padded), "W 1");
  }
}

TEST(TrimUnicodeSpace, KeepsWhatIsNotWhiteSpace) {
  struct Case {
    std::string_view text;
    std::string_view trimmed;
  };
  const Case cases[] = {
      {"\xEF\xBB\xBFW1", "\xEF\xBB\xBFW1"},         // U+FEFF is not white space
      {"\xE2\x80\x8BW1", "\xE2\x80\x8BW1"},         // nor is the zero-width space
      {" \xA0W1\xC2", "\xA0W1\xC2"},                // invalid bytes stay, blanks go
      {"\xC2\xA0\xC2\xA0", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(core::trim_unicode_space(c.text), c.trimmed);
  }
}
}  // namespace

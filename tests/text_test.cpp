/*
 * Checks the UTF-8 helpers on raw bytes: decoding one character, trimming white space, repairing
 * invalid text, cutting by code points and splitting a signed whole number. The tests are mostly
 * tables of cases with byte escapes, so the expected results do not depend on the encoding of the
 * source. Malformed input is part of the contract: it is reported, kept or replaced depending on
 * the helper.
 */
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
  // The overlong forms would decode to '/' and a blank, and F4 90 80 80 to U+110000. The last
  // literal is split because "\xE3A" would be read as one longer hex escape.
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
      {"continuation missing",
       "\xE3"
       "A"
       "\x80",
       0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    const core::Utf8Char decoded = core::read_utf8(c.text, 0);
    EXPECT_EQ(decoded.length, c.length);
    // For a refused sequence only the length 0 is checked, not the code point.
    if (c.length > 0) {
      EXPECT_EQ(decoded.code_point, c.code_point);
    }
  }
}

TEST(TrimUnicodeSpace, RemovesEveryWhiteSpaceCharacterAtBothEnds) {
  const std::string_view spaces[] = {
      "\t",           "\n",           "\v",
      "\f",           "\r",           " ",
      "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80",
      "\xE2\x80\x80", "\xE2\x80\x8A", "\xE2\x80\xA8",
      "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
      "\xE3\x80\x80",
  };
  for (std::string_view space : spaces) {
    SCOPED_TRACE(testing::PrintToString(space));
    // One space in front and two behind show that trimming repeats; the blank inside "W 1" must
    // stay.
    const std::string padded = std::string(space) + "W 1" + std::string(space) + std::string(space);
    EXPECT_EQ(core::trim_unicode_space(padded), "W 1");
  }
}

TEST(TrimUnicodeSpace, KeepsWhatIsNotWhiteSpace) {
  struct Case {
    std::string_view text;
    std::string_view trimmed;
  };
  // A lone A0 byte is not U+00A0, which is C2 A0 in UTF-8, so it is kept.
  const Case cases[] = {
      {"\xEF\xBB\xBFW1", "\xEF\xBB\xBFW1"},  // U+FEFF is not white space
      {"\xE2\x80\x8BW1", "\xE2\x80\x8BW1"},  // nor is the zero-width space
      {" \xA0W1\xC2", "\xA0W1\xC2"},         // invalid bytes stay, blanks go
      {"\xC2\xA0\xC2\xA0", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(core::trim_unicode_space(c.text), c.trimmed);
  }
}
TEST(RepairUtf8, ReplacesEachByteThatStartsNoSequence) {
  struct Case {
    std::string_view text;
    std::string_view repaired;
  };
  // E2 82 lacks its third byte, so both bytes are replaced one by one and "b" survives. The
  // explicit length 3 keeps the literal from ending at its NUL.
  const Case cases[] = {
      {"plain \xCE\xA3-7", "plain \xCE\xA3-7"},
      {"a\xE2\x82"
       "b",
       "a\xEF\xBF\xBD\xEF\xBF\xBD"
       "b"},                                                       // cut short: one per byte
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                    // overlong
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},    // surrogate
      {std::string_view("a\0b", 3), std::string_view("a\0b", 3)},  // NUL is valid UTF-8
  };
  for (const Case& c : cases) {
    EXPECT_EQ(core::repair_utf8(c.text), c.repaired);
    // A text is valid exactly when the repair leaves it unchanged.
    EXPECT_EQ(core::is_valid_utf8(c.text), c.text == c.repaired);
  }
}

TEST(CodePoints, CountAndCutAtCharacterStarts) {
  const std::string_view text = "\xCE\xA3\xCE\xA3-7\xF0\x9F\x9B\xA2";  // five code points
  EXPECT_EQ(core::count_code_points(text), 5U);
  EXPECT_EQ(core::first_code_points(text, 2), "\xCE\xA3\xCE\xA3");
  EXPECT_EQ(core::last_code_points(text, 2), "7\xF0\x9F\x9B\xA2");
  // Asking for more than the five characters gives the whole text.
  EXPECT_EQ(core::first_code_points(text, 9), text);
  EXPECT_EQ(core::last_code_points(text, 9), text);
  EXPECT_EQ(core::first_code_points(text, 0), "");
  // Bytes 0 and 2 start the two sigmas, 6 the four-byte character.
  EXPECT_EQ(core::code_point_start(text, 1), 2U);
  EXPECT_EQ(core::code_point_start(text, 2), 2U);
  // Byte 7 lies inside the last character, so the next start is the end of the text, 10.
  EXPECT_EQ(core::code_point_start(text, 7), text.size());
  EXPECT_EQ(core::code_point_start(text, text.size()), text.size());
}

TEST(SignAndDigits, ReadsOneSignAndDigitsOnly) {
  struct Case {
    std::string_view text;
    bool read;
    bool negative;
    std::string_view digits;
  };
  // `negative` reports the sign, not the value, so "-0" is negative; leading zeros stay in
  // `digits`.
  const Case cases[] = {
      {"42", true, false, "42"},   {"+42", true, false, "42"},     {"-0", true, true, "0"},
      {"007", true, false, "007"}, {"", false, false, ""},         {"-", false, false, ""},
      {"+-1", false, false, ""},   {"1.0", false, false, ""},      {" 1", false, false, ""},
      {"1e3", false, false, ""},   {"\xD9\xA1", false, false, ""},  // an Arabic-Indic digit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<core::SignedDigits> number = core::sign_and_digits(c.text);
    ASSERT_EQ(number.has_value(), c.read);
    // A refused text has no value to read further.
    if (!number) continue;
    EXPECT_EQ(number->negative, c.negative);
    EXPECT_EQ(number->digits, c.digits);
  }
}

}  // namespace

// core/text.hpp — the text primitives every layer shares: reading, checking, repairing and
// counting UTF-8, decimal digits, trimming white space. Only the repair changes bytes that are
// not valid UTF-8; everything else keeps them as they are.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace core {

// One UTF-8 sequence: its code point and its length in bytes.
struct Utf8Char {
  char32_t code_point = 0;
  std::size_t length = 0;  // 0 when the bytes are no valid sequence
};

// The sequence that starts at `pos` (< text.size()). Refuses (length 0) overlong forms,
// surrogates, values above U+10FFFF, stray continuation bytes and sequences cut short.
Utf8Char read_utf8(std::string_view text, std::size_t pos);

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or values beyond
// U+10FFFF).
bool is_valid_utf8(std::string_view text);

// `text` with one U+FFFD for every byte that starts no valid sequence; valid text comes back
// unchanged.
std::string repair_utf8(std::string_view text);

// Code points of `text`, counting one at every byte that is no UTF-8 continuation byte.
std::size_t count_code_points(std::string_view text);

// The first position from `pos` on where a code point starts (a byte that is no UTF-8
// continuation byte), or text.size() when none does.
std::size_t code_point_start(std::string_view text, std::size_t pos);

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A whole number written as one optional sign and at least one decimal digit, nothing else:
// whether it is negative and its digits. nullopt for any other text.
struct SignedDigits {
  bool negative = false;
  std::string_view digits;
};
std::optional<SignedDigits> sign_and_digits(std::string_view text);

// True for the Unicode white-space characters: tab, LF, VT, FF, CR, space, U+0085,
// U+00A0, U+1680, U+2000–U+200A, U+2028, U+2029, U+202F, U+205F and U+3000.
bool is_unicode_space(char32_t code_point);

// `text` without Unicode white space at either end. Invalid UTF-8 is not white space.
std::string_view trim_unicode_space(std::string_view text);

// `text` without ASCII white space (blank, tab, line feed, carriage return, form feed,
// vertical tab) at either end.
std::string_view trim_ascii_space(std::string_view text);

// True when `a` and `b` are equal once ASCII letters are folded to lower case.
bool equals_ignoring_case(std::string_view a, std::string_view b);

// `text` without blanks (space and tab) at either end.
std::string_view trim_blanks(std::string_view text);

// The first or the last `count` code points of `text`, counting a code point at every byte
// that is no UTF-8 continuation byte; shorter text is returned whole.
std::string_view first_code_points(std::string_view text, std::size_t count);
std::string_view last_code_points(std::string_view text, std::size_t count);

}  // namespace core

// app/query.hpp — request targets: splitting into path and query, form-decoding the query.
#pragma once
#include "app/routes.hpp"

#include <string>
#include <string_view>

namespace app {

// A request target split at its first "?" (the path is never percent-decoded); a "#" and
// what follows it belong to neither part.
struct Target {
  std::string_view path;
  std::string_view query;
};
Target split_target(std::string_view target);

// Decodes "a=1&b=x+y" as form-encoded text: "+" is a space, "%XX" a byte, a "%" not
// followed by two hex digits stays as it is, and bytes that are not UTF-8 become U+FFFD.
// Pairs with an empty value or without "=" are dropped, so they count as absent.
Query parse_query(std::string_view query);

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or values beyond
// U+10FFFF).
bool is_valid_utf8(std::string_view text);

// `text` with every ill-formed UTF-8 sequence replaced by U+FFFD.
std::string to_valid_utf8(std::string_view text);

}  // namespace app

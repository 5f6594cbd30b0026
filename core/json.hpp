// core/json.hpp — the one JSON text form of every reply and every stored project.
#pragma once
#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace core {

using Json = nlohmann::ordered_json;

// Writes `value` as compact ASCII JSON: members in held order, ", " and ": " separators,
// \uXXXX escapes for everything outside ASCII (surrogate pairs above U+FFFF), integers
// without a point, reals in the shortest round-trip form that always carries "." or an
// exponent (65.0, 0.05, 1e+16, 1e-05). Throws ValueError, writing nothing, when any real
// is NaN or infinite.
std::string write_json(const Json& value);

// Appends the same text to `out` (for callers that build one large buffer).
void append_json(const Json& value, std::string& out);

// Reads one JSON value with optional white space around it. Also accepts NaN, Infinity
// and -Infinity; skips a leading UTF-8 byte-order mark; a repeated key keeps its last
// value at the first key's position; numbers without fraction or exponent become
// integers. Throws ValueError for syntax errors, trailing text, bad UTF-8 and nesting
// deeper than 512 levels.
Json read_json(std::string_view text);

// Appends `text` to `out` as write_json writes a string: quoted, with its escapes.
void append_text(std::string_view text, std::string& out);

}  // namespace core

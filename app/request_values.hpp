// app/request_values.hpp — reading request values that arrive as text or as loosely typed JSON.
#pragma once
#include "core/json.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace app {

// The truth of a JSON value: false, null, zero (0, 0.0, -0.0) and empty text, arrays and
// objects are false; everything else, NaN included, is true.
bool is_truthy(const core::Json& value);

// A real from decimal text: optional sign, digits with an optional fraction, an optional
// exponent, surrounding white space allowed; also inf, infinity and nan in any letter case,
// with a sign. Values too large for a double read as infinity, too small as zero.
// nullopt for any other text.
std::optional<double> real_from_text(std::string_view text);

// An integer from text: optional sign, decimal digits, surrounding white space allowed.
// nullopt for any other text and for integers outside the 64-bit range.
std::optional<std::int64_t> integer_from_text(std::string_view text);

}  // namespace app

// core/real_text.hpp — reals as the JSON and CSV writers write them: the shortest decimal
// text that reads back to the same double, always with "." or an exponent (65.0, 0.05, 1e-05).
#pragma once
#include <string>

namespace core {

// Appends `value` to `out` in that form. Throws ValueError, writing nothing, when it is NaN
// or infinite.
void append_real(double value, std::string& out);

// Writes a finite `value` in that form into `text`, which has room for 40 characters, and
// returns the end.
char* place_real(char* text, double value);

}  // namespace core

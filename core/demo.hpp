// core/demo.hpp — the built-in four-well demonstration data set.
#pragma once
#include <string>

namespace core {

// The demonstration CSV: header plus 600 records, identical on every call.
std::string demo_csv();

}  // namespace core

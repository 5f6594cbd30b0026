// tests/support/sample_result.hpp — hand-built result documents for the report tests.
#pragma once
#include "core/json.hpp"

#include <functional>
#include <string>

namespace testing_support {

// A complete ten-member result document of `wells` wells ("W-001", ...) over `days`
// consecutive days from 2025-01-01. The first well's forecast is unavailable, the second
// well's potential gap is null, forecasts alternate beats_naive true and false, and there
// is one warning.
core::Json sample_result(int wells, int days);

// The key of the core::MissingKey that `call` throws, or "(no MissingKey)" when it returns.
std::string missing_key(const std::function<void()>& call);

}  // namespace testing_support

#include "core/json.hpp"
#include "core/errors.hpp"

#include <gtest/gtest.h>

namespace {
TEST(Json, Placeholder) { SUCCEED(); }
}  // namespace

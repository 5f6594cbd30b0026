// tests/support/demo_analysis.hpp — end-to-end steps that many route tests begin with.
#pragma once
#include "core/json.hpp"
#include "support/server_process.hpp"

#include <string_view>

namespace testing_support {

// Fetches the demonstration CSV, analyses it flagged as demonstration data and returns the
// result document; adds a test failure when either request does not succeed.
core::Json analyze_demo(const ServerProcess& server);

// Adds a test failure unless `reply` is a 400 whose error is `error`.
void expect_refused(const HttpReply& reply, std::string_view error);

// The body of a 200 JSON reply, read; adds a test failure for another status or type.
core::Json json_of(const HttpReply& reply);

}  // namespace testing_support

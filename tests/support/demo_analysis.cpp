/*
 * Wraps common requests and reply checks for route tests; the checks use EXPECT, so a failure is
 * recorded and the helper still goes on.
 */
#include "support/demo_analysis.hpp"

#include <gtest/gtest.h>

namespace testing_support {

core::Json analyze_demo(const ServerProcess& server) {
  const HttpReply demo = server.get("/api/demo");
  EXPECT_EQ(demo.status, 200) << demo.body;
  // at throws when the reply has no "csv", which ends the test there.
  const core::Json body{{"csv", core::read_json(demo.body).at("csv")}, {"demo", true}};
  const HttpReply analysed = server.post("/api/analyze", core::write_json(body));
  EXPECT_EQ(analysed.status, 200) << analysed.body.substr(0, 300);
  return core::read_json(analysed.body);
}

void expect_refused(const HttpReply& reply, std::string_view error) {
  EXPECT_EQ(reply.status, 400) << reply.body;
  EXPECT_EQ(reply.error(), error);
}

core::Json json_of(const HttpReply& reply) {
  // Long bodies are cut to keep failure output readable.
  EXPECT_EQ(reply.status, 200) << reply.body.substr(0, 300);
  EXPECT_EQ(reply.header("Content-Type"), "application/json");
  return core::read_json(reply.body);
}

}  // namespace testing_support

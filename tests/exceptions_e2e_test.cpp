// End-to-end tests of GET /api/exceptions against the built program over HTTP.
#include "app/exceptions_route.hpp"
#include "core/exceptions.hpp"
#include "core/json.hpp"
#include "support/demo_analysis.hpp"
#include "support/server_process.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using core::Json;
using testing_support::analyze_demo;
using testing_support::expect_refused;
using testing_support::HttpReply;
using testing_support::json_of;
using testing_support::ServerProcess;

// The order matters: once the demo analysis has run on this server, the first refusal can no
// longer be reached. The second early case also has a bad format, which shows that the missing
// result is reported before the query is judged.
TEST(ExceptionsRoute, RefusesWithOneSentence) {
  ServerProcess server;
  struct Case {
    const char* target;
    std::string error;
  };
  // Without a current result every query gets the routes' usual refusal first.
  for (const Case& c : {Case{"/api/exceptions", "Run an analysis first."},
                        Case{"/api/exceptions?format=xml", "Run an analysis first."}}) {
    SCOPED_TRACE(c.target);
    expect_refused(server.get(c.target), c.error);
  }
  analyze_demo(server);
  // The CSV case shows that a well is checked for the download as well, not only for the JSON
  // reply.
  for (const Case& c : {Case{"/api/exceptions?well=KL-999", core::UNKNOWN_WELL},
                        Case{"/api/exceptions?format=xml", app::UNKNOWN_FORMAT},
                        Case{"/api/exceptions?format=csv&well=KL-999", core::UNKNOWN_WELL}}) {
    SCOPED_TRACE(c.target);
    expect_refused(server.get(c.target), c.error);
  }
  // Sent after the analysis, so a missing result cannot be the cause of the refusal.
  EXPECT_EQ(server.get("/api/exceptions", testing_support::without_token()).status, 403);
}

TEST(ExceptionsRoute, AnswersEventsFlagsAndCsv) {
  ServerProcess server;
  analyze_demo(server);
  const Json plain = json_of(server.get("/api/exceptions"));
  ASSERT_FALSE(plain.contains("flags"));
  const Json& top = plain.at("events").at(0);  // the lasting loss defers the most oil
  EXPECT_EQ(top.at("well"), "KL-103");
  EXPECT_EQ(top.at("kind"), "oil drop");
  EXPECT_EQ(top.at("start"), "2026-04-22");
  EXPECT_EQ(top.at("ongoing"), true);
  EXPECT_EQ(plain.at("wells").size(), 4u);

  // Naming a well adds that well's flags but does not narrow the events, which stay equal to the
  // plain reply's.
  const Json with_flags = json_of(server.get("/api/exceptions?well=KL-103"));
  EXPECT_EQ(with_flags.at("events"), plain.at("events"));
  const Json& flags = with_flags.at("flags");
  ASSERT_FALSE(flags.empty());
  for (const Json& flag : flags) {
    EXPECT_TRUE(flag.at("date").is_string());
    EXPECT_GT(flag.at("anomaly_score").get<double>(), 0.0);
    EXPECT_FALSE(flag.at("reason").get<std::string>().empty());
  }

  const HttpReply csv = server.get("/api/exceptions?format=csv");
  ASSERT_EQ(csv.status, 200) << csv.body;
  EXPECT_EQ(csv.header("Content-Type"), "text/csv; charset=utf-8");
  EXPECT_EQ(csv.header("Content-Disposition"), "attachment; filename=\"Kelvaro-Exceptions.csv\"");
  EXPECT_TRUE(csv.body.starts_with("well,kind,variable,start,end,days,ongoing,"));
  // One line feed per event and one for the header; the count holds because no field of the demo
  // events contains a line feed.
  EXPECT_EQ(std::count(csv.body.begin(), csv.body.end(), '\n'),
            static_cast<std::ptrdiff_t>(plain.at("events").size()) + 1);
}

// A loaded project answers as the analysis did.
TEST(ExceptionsRoute, LoadedProjectAnswersAlike) {
  ServerProcess server;
  analyze_demo(server);
  // Kept as raw text, so the final comparison also covers member order and number forms.
  const std::string analysed = server.get("/api/exceptions?well=KL-102").body;
  const HttpReply saved = server.post("/api/save", "{}");
  ASSERT_EQ(saved.status, 200) << saved.body;
  const std::string id = std::to_string(core::read_json(saved.body).at("id").get<int>());
  // The project must be opened before the last query; without this step that query would only
  // repeat the answer of the analysis.
  ASSERT_EQ(server.get("/api/project?id=" + id).status, 200);
  EXPECT_EQ(server.get("/api/exceptions?well=KL-102").body, analysed);
}

}  // namespace

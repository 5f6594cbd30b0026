// End-to-end tests of the analysis, scenario, project, export, chart and logo routes,
// against the built program over HTTP.
#include "app/store.hpp"
#include "core/errors.hpp"
#include "core/json.hpp"
#include "core/settings.hpp"
#include "support/error_text.hpp"
#include "support/server_process.hpp"
#include "support/store_edit.hpp"
#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {
using testing_support::error_text;

using core::Json;
using testing_support::edit_store;
using testing_support::HttpReply;
using testing_support::ServerProcess;
using testing_support::TINY_CSV;

// The exact text with which the save, scenario and export routes refuse to work before there is a
// result. The chart route words its refusal differently, so its tests spell that text out.
constexpr const char* RUN_AN_ANALYSIS_FIRST = "Run an analysis first.";
// Start of the error text in a 500 reply. Tests compare only this prefix where the rest is not
// pinned, and append the rest where it is known.
constexpr const char* UNABLE = "Unable to complete request: ";

// Members of `extra` are merged at the top level only: a "settings" object is taken over whole,
// and a "csv" given in `extra` would replace the tiny one.
Json analysis_body(const Json& extra = Json::object()) {
  Json body{{"csv", TINY_CSV}};
  body.update(extra);
  return body;
}

HttpReply analyze(const ServerProcess& server, const Json& body) {
  return server.post("/api/analyze", core::write_json(body));
}

// Runs the tiny analysis and fails the test when it does not succeed.
HttpReply analyze_tiny(const ServerProcess& server, const Json& extra = Json::object()) {
  HttpReply reply = analyze(server, analysis_body(extra));
  // EXPECT rather than ASSERT, because an ASSERT needs a function that returns void. A failure is
  // recorded and the caller still gets the reply, so later checks run on it too.
  EXPECT_EQ(reply.status, 200) << reply.body;
  return reply;
}

std::string repeat(std::string_view piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

TEST(AnalyzeRoute, AppendsProvenanceThenProjectNameLast) {
  ServerProcess server;
  // `extra` is merged into the request; the next two fields are the values expected in the reply,
  // and `why` labels a failing case.
  struct Case {
    Json extra;
    std::string provenance, project_name, why;
  };
  const std::string demo = "Synthetic demonstration data", user = "User imported data";
  // The name cases leave provenance at its default and the demo cases leave the name at its
  // default, so each rule is tested alone. The limit of 120 counts code points: 130 two-byte
  // letters are 260 bytes and must come back as 240, where a cut at 120 bytes would leave only 60
  // letters. The four-byte sign would likewise be cut to 60 if UTF-16 units were counted. For
  // "demo", emptiness or zero decides, not meaning: "no" and [0] count as yes, while 0.0, {} and
  // null count as no.
  const Case cases[] = {
      {Json::object(), user, "Untitled project", "nothing given"},
      {{{"name", ""}}, user, "", "an empty name stays empty"},
      {{{"name", repeat("a", 150)}}, user, repeat("a", 120), "cut to 120 letters"},
      {{{"name", repeat("\u00e9", 130)}}, user, repeat("\u00e9", 120), "letters, not bytes"},
      {{{"name", repeat("\U0001F6E2", 121)}}, user, repeat("\U0001F6E2", 120), "beyond U+FFFF"},
      {{{"name", "  Field A  "}}, user, "  Field A  ", "nothing trimmed"},
      {{{"name", 42}}, user, "42", "a number named by its JSON text"},
      {{{"name", Json::array({1, "b"})}}, user, "[1, \"b\"]", "an array likewise"},
      {{{"demo", true}}, demo, "Untitled project", "true"},
      {{{"demo", -0.5}}, demo, "Untitled project", "a nonzero number"},
      {{{"demo", "no"}}, demo, "Untitled project", "any non-empty text"},
      {{{"demo", Json::array({0})}}, demo, "Untitled project", "a non-empty array"},
      {{{"demo", {{"a", 0}}}}, demo, "Untitled project", "a non-empty object"},
      {{{"demo", false}}, user, "Untitled project", "false"},
      {{{"demo", 0}}, user, "Untitled project", "zero"},
      {{{"demo", 0.0}}, user, "Untitled project", "real zero"},
      {{{"demo", ""}}, user, "Untitled project", "empty text"},
      {{{"demo", Json::array()}}, user, "Untitled project", "an empty array"},
      {{{"demo", Json::object()}}, user, "Untitled project", "an empty object"},
      {{{"demo", nullptr}}, user, "Untitled project", "null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const HttpReply reply = analyze_tiny(server, c.extra);
    const Json document = core::read_json(reply.body);
    // Stepping back twice from the end is valid only with two members, so a shorter document must
    // stop the test here.
    ASSERT_GE(document.size(), 2u);
    const auto last = std::prev(document.end());
    // Position is part of the contract. Sorted keys would put project_name before provenance, so
    // this also fails if the parsed document stops keeping the order of the text.
    EXPECT_EQ(std::prev(last).key(), "provenance");
    EXPECT_EQ(last.key(), "project_name");
    EXPECT_EQ(document["provenance"], c.provenance);
    EXPECT_EQ(document["project_name"], c.project_name);
  }
}

TEST(AnalyzeRoute, ReportsTheFirstFaultInStepOrder) {
  ServerProcess server;
  const Json unknown_setting{{"colour", 1}};
  // The expected texts come from calling the settings reader in the test process. The test
  // therefore pins that the route passes the message on unchanged, not how it is worded.
  const std::string type_message =
      error_text<std::exception>([&] { core::settings_from_json(unknown_setting); });
  const std::string null_message =
      error_text<std::exception>([] { core::settings_from_json(nullptr); });
  // Its error serves below as the expected answer for a null csv. The status is asserted first so
  // that the comparison is never made against a successful reply.
  const HttpReply empty_csv = analyze(server, {{"csv", ""}});
  ASSERT_EQ(empty_csv.status, 400);

  struct Case {
    std::string body;
    int status;
    std::string error, why;
  };
  const std::string missing_column = "date,well,oil_bpd,water_bpd,gas_mscfd\n2026-01-01,A,1,1,1\n";
  // Several bodies carry two faults, and the one reported reveals the order of steps: the settings
  // object is read, then "csv" is looked up, then the CSV is parsed, and only then are the setting
  // values judged. A baseline of 5 lies outside 14 to 365, yet the first case still reports the
  // missing column; the last case, with a good CSV, reports the baseline.
  const Case cases[] = {
      {core::write_json({{"csv", missing_column}, {"settings", {{"baseline_days", 5}}}}), 400,
       "Missing columns: uptime_hours", "CSV fault before a settings fault"},
      {core::write_json({{"settings", unknown_setting}}), 400, type_message,
       "unknown setting before the missing csv"},
      {core::write_json({{"settings", nullptr}}), 400, null_message, "settings null"},
      {"{}", 400, "'csv'", "csv absent"},
      {core::write_json({{"csv", 5}}), 400, "'csv' must be text", "csv not text"},
      {core::write_json({{"csv", nullptr}}), 400, empty_csv.error(), "null reads as empty text"},
      {core::write_json(analysis_body({{"settings", {{"baseline_days", 5}}}})), 400,
       "Baseline must contain 14\u2013"
       "365 days.",
       "settings judged by the analysis"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const HttpReply reply = server.post("/api/analyze", c.body);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.error(), c.error);
  }
  // Valid JSON that is not an object gets a 500, unlike the faults inside an object above, which
  // get a 400.
  for (std::string body : {"[]", "\"text\"", "3"}) {
    SCOPED_TRACE(body);
    const HttpReply reply = server.post("/api/analyze", body);
    EXPECT_EQ(reply.status, 500);
    EXPECT_EQ(reply.error().rfind(UNABLE, 0), 0u) << reply.error();
  }
}

TEST(AnalyzeRoute, FailedAnalysisKeepsThePreviousResult) {
  ServerProcess server;
  const HttpReply first = analyze_tiny(server, {{"name", "first"}});
  // Three failures at different depths: a CSV without the needed columns, a setting value that is
  // refused, and a body that is not an object. None may replace the current result.
  EXPECT_EQ(analyze(server, {{"csv", "date,well\n"}}).status, 400);
  EXPECT_EQ(
      analyze(server, analysis_body({{"settings", {{"forecast_days", 0}}}, {"name", "x"}})).status,
      400);
  EXPECT_EQ(server.post("/api/analyze", "[]").status, 500);

  // A 200 shows that a result is still held; the save and the read below then show that it is the
  // first one, named "first" and not "x".
  EXPECT_EQ(server.post("/api/scenario", R"({"uptime": 90, "oil": 0, "water": 0})").status, 200);
  const HttpReply saved = server.post("/api/save", "{}");
  ASSERT_EQ(saved.body, R"({"saved": true, "id": 1})");
  EXPECT_EQ(server.get("/api/project?id=1").body, first.body);
}

TEST(AnalyzeRoute, DocumentRefusedByTheWriterStillBecomesCurrent) {
  ServerProcess server;
  analyze_tiny(server, {{"name", "earlier"}});
  // The writer's own text for a bare infinity. Matching it against the route's reply also requires
  // that the message does not depend on where in the document the bad number sits.
  const std::string refusal = error_text<std::exception>(
      [] { core::write_json(Json(std::numeric_limits<double>::infinity())); });
  // A finite but huge price makes the net values overflow to infinity.
  const HttpReply reply =
      analyze(server, analysis_body({{"settings", {{"oil_price_usd_bbl", 1e308}}}}));
  EXPECT_EQ(reply.status, 400);
  EXPECT_EQ(reply.error(), refusal);
  // The check route puts its verdict in the reply body, as "ok" and "error", and must reach the
  // same refusal as the analysis itself.
  const Json checked = core::read_json(
      server
          .post("/api/check",
                core::write_json(analysis_body({{"settings", {{"oil_price_usd_bbl", 1e308}}}})))
          .body);
  EXPECT_EQ(checked["ok"], false);
  EXPECT_EQ(checked["error"], refusal);

  // The document named "earlier" could have been stored, so a refusal by the writer here proves
  // that the new document has taken its place.
  EXPECT_EQ(server.post("/api/save", "{}").error(), refusal);
  EXPECT_EQ(server.get("/api/history").body, "[]");  // nothing stored
  EXPECT_EQ(server.get("/api/chart").status, 200);   // the refused document is the current one
}

TEST(ProjectRoutes, ProjectReplyIsTheAnalysisReplyByteForByte) {
  ServerProcess server;
  const HttpReply demo = server.get("/api/demo");
  ASSERT_EQ(demo.status, 200);
  // The demo's CSV gives North different data from the tiny analysis used for South, so a mix-up
  // of the two results would show in the replies.
  const Json csv = core::read_json(demo.body)["csv"];
  const HttpReply north = analyze(server, {{"csv", csv}, {"demo", true}, {"name", "North"}});
  ASSERT_EQ(north.status, 200) << north.body;
  ASSERT_EQ(server.post("/api/save", "{}").body, R"({"saved": true, "id": 1})");
  const std::string question = R"({"uptime": 90, "oil": 5, "water": -5})";
  // The scenario and chart replies are recorded while North is current, before South replaces it,
  // to be compared after North is loaded back.
  const HttpReply north_scenario = server.post("/api/scenario", question);
  const HttpReply north_chart = server.get("/api/chart?kind=gap");
  ASSERT_EQ(north_scenario.status, 200);
  const HttpReply south = analyze_tiny(server, {{"name", "South"}});
  // The content of a save request plays no part: an unknown member is accepted, and the current
  // result is what gets stored.
  ASSERT_EQ(server.post("/api/save", "{\"ignored\": [1]}").body, R"({"saved": true, "id": 2})");

  EXPECT_EQ(server.get("/api/project?id=1").body, north.body);
  // Reading a project makes it current, so after this line South is the current result. Project 1
  // has to be fetched once more before the comparisons with North.
  EXPECT_EQ(server.get("/api/project?id=2").body, south.body);
  // The loaded project is now the current result for every reader, and saving it again
  // gives a new row.
  server.get("/api/project?id=1");
  EXPECT_EQ(server.post("/api/scenario", question).body, north_scenario.body);
  EXPECT_EQ(server.get("/api/chart?kind=gap").body, north_chart.body);
  EXPECT_EQ(server.post("/api/save", "{}").body, R"({"saved": true, "id": 3})");
  // Storing, loading and storing again must not change a byte, or repeated saves would let a
  // document drift.
  EXPECT_EQ(server.get("/api/project?id=3").body, north.body);
}

TEST(ProjectRoutes, HistoryListsTheHundredNewest) {
  ServerProcess server;
  EXPECT_EQ(server.get("/api/history").body, "[]");
  // A refused save must leave no row behind, which is why the history is read again afterwards.
  EXPECT_EQ(server.post("/api/save", "{}").error(), RUN_AN_ANALYSIS_FIRST);
  EXPECT_EQ(server.get("/api/history").body, "[]");

  // The quotes in the name must survive both the store and the JSON of the list.
  analyze_tiny(server, {{"name", "Field \"A\""}});
  for (int i = 0; i < 150; ++i) ASSERT_EQ(server.post("/api/save", "{}").status, 200);
  const Json list = core::read_json(server.get("/api/history").body);
  // Ids run from 1 to 150 and the list stops at 100 entries, newest first: from 150 down to 150 -
  // 100 + 1 = 51.
  ASSERT_EQ(list.size(), 100u);
  EXPECT_EQ(list.front()["id"], 150);
  EXPECT_EQ(list.back()["id"], 51);
  std::vector<std::string> keys;
  for (const auto& item : list.front().items()) keys.push_back(item.key());
  // Compared as a sequence, so the order of the members counts as well as their names.
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "created"}));
  EXPECT_EQ(list.front()["name"], "Field \"A\"");
  // The limit applies to the list only; a project that has dropped off it can still be loaded.
  EXPECT_EQ(server.get("/api/project?id=1").status, 200);
}

TEST(ProjectRoutes, IdIsCheckedBeforeTheStoreIsOpened) {
  ServerProcess server;
  analyze_tiny(server, {{"name", "one"}});
  ASSERT_EQ(server.post("/api/save", "{}").status, 200);
  analyze_tiny(server, {{"name", "two"}});
  ASSERT_EQ(server.post("/api/save", "{}").status, 200);

  const std::string not_integer = "Project id must be a whole number.";
  struct Case {
    std::string query;
    int status;
    // Holds the project name when the status is 200, otherwise the error text.
    std::string error_or_name;
  };
  // Ids 1 and 2 exist. An absent, empty or misnamed id is reported as missing. The twenty-digit
  // number exceeds the 64-bit range and counts as not whole, while 0, -1 and 3 are whole numbers
  // that match no row. "+1" finds project 1 whether the plus is read as a sign or as an encoded
  // blank, since blanks around the number are ignored.
  const Case cases[] = {
      {"", 400, "'id'"},
      {"?id=", 400, "'id'"},
      {"?other=1", 400, "'id'"},
      {"?id=abc", 400, not_integer},
      {"?id=1.5", 400, not_integer},
      {"?id=1e0", 400, not_integer},
      {"?id=99999999999999999999", 400, not_integer},
      {"?id=0", 400, "Project not found."},
      {"?id=-1", 400, "Project not found."},
      {"?id=3", 400, "Project not found."},
      {"?id=2&id=1", 200, "two"},  // the first value counts
      {"?id=+1", 200, "one"},
      {"?id=%202%20", 200, "two"},  // decoded, then surrounding blanks ignored
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    const HttpReply reply = server.get("/api/project" + c.query);
    EXPECT_EQ(reply.status, c.status);
    const Json got =
        c.status == 200 ? core::read_json(reply.body)["project_name"] : Json(reply.error());
    EXPECT_EQ(got, c.error_or_name);
  }

  // With the file gone, a bad id is still a 400 and must not create a new file.
  const auto file = server.data_dir() / app::STORE_FILE;
  // Removes the file under the running server, so that the next request to open the store becomes
  // visible: SQLite creates a missing file when it opens one for writing.
  std::filesystem::remove(file);
  EXPECT_EQ(server.get("/api/project?id=x").error(), not_integer);
  EXPECT_FALSE(std::filesystem::exists(file));
  const HttpReply lost = server.get("/api/project?id=1");
  EXPECT_EQ(lost.status, 500);
  // The store was opened as a new, empty database: loading a project does not create the table, so
  // the query fails and the reply is a 500, not "Project not found."
  EXPECT_EQ(lost.error(), std::string(UNABLE) + "no such table: projects");
}

TEST(ProjectRoutes, StoredDocumentsAreUsedAsStored) {
  ServerProcess server;
  const HttpReply first = analyze_tiny(server, {{"name", "first"}});
  // Rows are written straight into the database, past the server's own checks: one that is not
  // JSON and one that is JSON but no analysis document. With 8 as the highest id, the next save
  // gets 9.
  edit_store(server.data_dir(),
             "INSERT INTO projects (id, name, result) VALUES (7, 'edited', 'not json'), "
             "(8, 'bare', '{\"a\":1}')");

  const HttpReply broken = server.get("/api/project?id=7");
  EXPECT_EQ(broken.status, 400);
  // The message is the JSON reader's own, passed on with a 400. The load fails before the current
  // result is replaced.
  EXPECT_EQ(broken.error(), error_text<std::exception>([] { core::read_json("not json"); }));
  // The current result is still the analysis: saving it stores that document.
  ASSERT_EQ(server.post("/api/save", "{}").body, R"({"saved": true, "id": 9})");
  EXPECT_EQ(server.get("/api/project?id=9").body, first.body);

  // A readable text becomes the current result unchecked, and is rewritten by the writer.
  EXPECT_EQ(server.get("/api/project?id=8").body, R"({"a": 1})");
  // Saving takes the row's name from the document. {"a": 1} became current but has no such member,
  // so the save is refused with the missing key's name.
  EXPECT_EQ(server.post("/api/save", "{}").error(), "'project_name'");
}

TEST(ProjectRoutes, TwoProcessesSaveIntoOneFolderWithoutLosingARow) {
  ServerProcess first;
  testing_support::Launch shared;
  // Both processes work on the same database file, while each keeps its own current result in
  // memory.
  shared.data_dir = first.data_dir();
  ServerProcess second(shared);
  analyze_tiny(first, {{"name", "first"}});
  analyze_tiny(second, {{"name", "second"}});

  constexpr int SAVES = 50;
  std::vector<std::int64_t> ids[2];
  // Stops at the first failed save instead of asserting inside the thread; the size checks after
  // the joins then report the shortfall.
  const auto save_many = [](const ServerProcess& server, std::vector<std::int64_t>& out) {
    for (int i = 0; i < SAVES; ++i) {
      const HttpReply reply = server.post("/api/save", "{}");
      if (reply.status != 200) return;
      out.push_back(core::read_json(reply.body)["id"].get<std::int64_t>());
    }
  };
  // std::thread copies its arguments, so references must be wrapped. Each thread fills its own
  // vector, which needs no lock, and the vectors are read only after both joins.
  std::thread one(save_many, std::cref(first), std::ref(ids[0]));
  std::thread two(save_many, std::cref(second), std::ref(ids[1]));
  one.join();
  two.join();

  ASSERT_EQ(ids[0].size(), std::size_t{SAVES});
  ASSERT_EQ(ids[1].size(), std::size_t{SAVES});
  std::set<std::int64_t> distinct(ids[0].begin(), ids[0].end());
  distinct.insert(ids[1].begin(), ids[1].end());
  // 100 distinct ids with 1 as the smallest and 100 as the largest can only be 1 to 100 without a
  // gap, so no save was lost and no id was given twice.
  EXPECT_EQ(distinct.size(), std::size_t{2 * SAVES});
  EXPECT_EQ(*distinct.begin(), 1);
  EXPECT_EQ(*distinct.rbegin(), 2 * SAVES);
  // The history lists at most 100 entries, exactly 2 * 50. With a larger SAVES this check would
  // fail although nothing was lost.
  EXPECT_EQ(core::read_json(first.get("/api/history").body).size(), std::size_t{2 * SAVES});
  // Reads through the first process a row written by the second, and checks that it carries the
  // second's document.
  EXPECT_EQ(core::read_json(
                first.get("/api/project?id=" + std::to_string(ids[1].back())).body)["project_name"],
            "second");
}

TEST(ScenarioRoute, NeedsAResultBeforeLookingAtTheBody) {
  ServerProcess server;
  // The demo reply is a full document but does not become the current result, as the refusals
  // below show. An unknown query parameter does not change it.
  const HttpReply demo = server.get("/api/demo?x=1");
  ASSERT_EQ(demo.status, 200);
  EXPECT_EQ(server.get("/api/demo").body, demo.body);
  // From a wrong type to a fully valid question, each body gets the same answer, so the missing
  // result is reported before the body's content matters.
  for (std::string body :
       {"{}", "[]", R"({"uptime": "x"})", R"({"uptime": 90, "oil": 0, "water": 0})"}) {
    SCOPED_TRACE(body);
    const HttpReply reply = server.post("/api/scenario", body);
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.error(), RUN_AN_ANALYSIS_FIRST);
  }
}

TEST(ScenarioRoute, ConvertsEachValueInOrder) {
  ServerProcess server;
  analyze_tiny(server);
  const HttpReply reference =
      server.post("/api/scenario", R"({"uptime": 95, "oil": 10, "water": 0})");
  ASSERT_EQ(reference.status, 200) << reference.body;
  ASSERT_EQ(core::read_json(reference.body).size(), 2u);

  // Text is converted like a number: blanks around it, a leading plus and an exponent are
  // accepted, so " 9.5e1\n" is 95. Negative zero and false both act as 0, and unknown members are
  // ignored.
  const char* same_as_reference[] = {
      R"({"uptime": "95", "oil": 10, "water": 0})",
      R"({"uptime": " 9.5e1\n", "oil": "+10.0", "water": "-0"})",
      R"({"uptime": 95.0, "oil": 10, "water": false, "extra": null})",
  };
  for (const char* body : same_as_reference) {
    SCOPED_TRACE(body);
    EXPECT_EQ(server.post("/api/scenario", body).body, reference.body);
  }
  EXPECT_EQ(server.post("/api/scenario", R"({"uptime": true, "oil": 0, "water": 0})").body,
            server.post("/api/scenario", R"({"uptime": 1, "oil": 0, "water": 0})").body);
  // 1e-400 is smaller than any double can hold and becomes 0, which is accepted. The opposite
  // case, 1e999 below, becomes infinity and is refused.
  EXPECT_EQ(server.post("/api/scenario", R"({"uptime": "1e-400", "oil": 0, "water": 0})").body,
            server.post("/api/scenario", R"({"uptime": 0, "oil": 0, "water": 0})").body);

  const std::string finite = "Scenario inputs must be finite.";
  struct Case {
    std::string body, error;
  };
  // Values are taken in the order uptime, oil, water, and the first fault is reported. A missing
  // member is named alone, text that is no number and a wrong JSON type have messages of their
  // own, and NaN or infinity passes the conversion to be refused as not finite. The range is
  // judged on converted numbers, as with 101.
  const Case refused[] = {
      {"{}", "'uptime'"},
      {R"({"uptime": 90})", "'oil'"},
      {R"({"oil": "x", "water": 0})", "'uptime'"},  // uptime is looked at first
      {R"({"uptime": 90, "oil": 0})", "'water'"},
      {R"({"uptime": "abc", "oil": 0, "water": 0})", "'uptime' must be a number."},
      {R"({"uptime": 90, "oil": "", "water": 0})", "'oil' must be a number."},
      {R"({"uptime": 90, "oil": "0x10", "water": 0})", "'oil' must be a number."},
      {R"({"uptime": 90, "oil": "5%", "water": 0})", "'oil' must be a number."},
      {R"({"uptime": 90, "oil": "+-5", "water": 0})", "'oil' must be a number."},
      {R"({"uptime": 90, "oil": 0, "water": null})", "'water' must be a number, not null."},
      {R"({"uptime": [90], "oil": 0, "water": 0})", "'uptime' must be a number, not an array."},
      {R"({"uptime": {}, "oil": 0, "water": 0})", "'uptime' must be a number, not an object."},
      {R"({"uptime": NaN, "oil": 0, "water": 0})", finite},
      {R"({"uptime": "NaN", "oil": 0, "water": 0})", finite},
      {R"({"uptime": 90, "oil": " -Infinity ", "water": 0})", finite},
      {R"({"uptime": 90, "oil": "INF", "water": 0})", finite},
      {R"({"uptime": "1e999", "oil": 0, "water": 0})", finite},
      {R"({"uptime": 101, "oil": 0, "water": 0})",
       "Uptime must be 0\u2013"
       "100%; rate changes must be -100\u2013"
       "100%."},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.body);
    const HttpReply reply = server.post("/api/scenario", c.body);
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.error(), c.error);
  }
  // Here a body that is not an object is a 400, whereas the analysis route answers the same
  // mistake with a 500.
  EXPECT_EQ(server.post("/api/scenario", "[1]").status, 400);
  // Asks the first question again: none of the refused ones may have changed the current result.
  EXPECT_EQ(server.post("/api/scenario", R"({"uptime": 95, "oil": 10, "water": 0})").body,
            reference.body);
}

TEST(FileRoutes, ExportsAndChartsNeedAResult) {
  ServerProcess server;
  // Unknown and empty kinds get the same refusal as real ones, so the need for a result is checked
  // before the kind.
  for (std::string kind : {"pdf", "docx", "xlsx", "zip", ""}) {
    SCOPED_TRACE(kind);
    EXPECT_EQ(server.get("/api/export/" + kind).error(), RUN_AN_ANALYSIS_FIRST);
  }
  EXPECT_EQ(server.get("/api/chart").error(), "Run analysis first.");
  EXPECT_EQ(server.get("/api/chart?kind=gap").error(), "Run analysis first.");
}

TEST(FileRoutes, ExportKindsAndHeaders) {
  ServerProcess server;
  analyze_tiny(server);
  struct Case {
    std::string path, content_type, download;
  };
  const Case exports[] = {
      {"/api/export/pdf", "application/pdf", "Kelvaro-Production-Report.pdf"},
      {"/api/export/docx",
       "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
       "Kelvaro-Production-Report.docx"},
      {"/api/export/reports/xlsx",
       "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
       "Kelvaro-Production-Report.xlsx"},  // only the last segment counts
  };
  for (const Case& c : exports) {
    SCOPED_TRACE(c.path);
    const HttpReply reply = server.get(c.path);
    EXPECT_EQ(reply.status, 200) << reply.body.substr(0, 200);
    EXPECT_EQ(reply.header("Content-Type"), c.content_type);
    EXPECT_EQ(reply.header("Content-Disposition"), "attachment; filename=\"" + c.download + "\"");
    EXPECT_FALSE(reply.body.empty());
  }
  struct Refused {
    std::string path, error;
  };
  // With a result present, the error quotes the last path segment as received. A trailing slash
  // makes that segment empty, and "p%64f" is not turned into "pdf".
  const Refused refused[] = {
      {"/api/export/PDF", "'PDF'"},  // letter case counts
      {"/api/export/zip", "'zip'"}, {"/api/export/", "''"},
      {"/api/export/pdf/", "''"},   {"/api/export/p%64f", "'p%64f'"},  // the path is not decoded
  };
  for (const Refused& c : refused) {
    SCOPED_TRACE(c.path);
    const HttpReply reply = server.get(c.path);
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.error(), c.error);
  }

  const HttpReply rates = server.get("/api/chart");
  ASSERT_EQ(rates.status, 200) << rates.body;
  EXPECT_EQ(rates.header("Content-Type"), "image/png");
  // A chart is shown in the page, so unlike an export it must carry no download name.
  EXPECT_EQ(rates.header("Content-Disposition"), "");
  // The eight bytes that open a PNG file. None of them is zero, so comparing with a C string
  // covers all eight.
  EXPECT_EQ(rates.body.substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(server.get("/api/chart?kind=").body, rates.body);
  const HttpReply gap = server.get("/api/chart?kind=gap");
  EXPECT_EQ(gap.status, 200);
  EXPECT_NE(gap.body, rates.body);
  // An absent or empty kind gives the rates chart; an unknown one gives the gap chart instead of
  // an error.
  EXPECT_EQ(server.get("/api/chart?kind=other").body, gap.body);
}

TEST(FileRoutes, LogoIsServedAsStoredAndItsAbsenceIsReported) {
  // The test deletes a resource, so it works on a copy of the program. Declared before the server,
  // the copy is also destroyed after it.
  testing_support::ProgramCopy copy;
  testing_support::Launch launch;
  launch.binary = copy.binary();
  ServerProcess server(launch);
  const auto logo = copy.resource_dir() / "assets" / "kelvaro-logo.jpg";
  const HttpReply reply = server.get("/api/logo");  // no result needed
  ASSERT_EQ(reply.status, 200) << reply.body;
  EXPECT_EQ(reply.header("Content-Type"), "image/jpeg");
  EXPECT_EQ(reply.header("Content-Disposition"), "");
  EXPECT_EQ(reply.body, testing_support::read_file(logo));

  std::filesystem::remove(logo);
  // The first request succeeded, so a failure now shows that the logo is read from disk for each
  // request and not kept in memory.
  const HttpReply missing = server.get("/api/logo");
  EXPECT_EQ(missing.status, 500);
  EXPECT_EQ(missing.error().rfind(UNABLE, 0), 0u) << missing.error();
  // The system's text for a missing file is looked up at run time instead of being written out,
  // since its wording depends on the C library.
  EXPECT_NE(missing.error().find(std::strerror(ENOENT)), std::string::npos) << missing.error();
}

}  // namespace

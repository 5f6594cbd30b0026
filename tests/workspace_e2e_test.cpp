// End-to-end tests of the current-result, check and project-management routes, against the
// built program over HTTP.
#include "app/store.hpp"
#include "core/json.hpp"
#include "support/server_process.hpp"
#include "support/store_edit.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using core::Json;
using testing_support::edit_store;
using testing_support::HttpReply;
using testing_support::query_store;
using testing_support::ServerProcess;
using testing_support::TINY_CSV;

// 150 days of one well whose only oil before the holdout falls on its first 10 days: the
// import accepts it, the forecast refuses it.
std::string forecast_refused_csv() {
  std::string text = "date,well,oil_bpd,water_bpd,gas_mscfd,uptime_hours\n";
  for (int day = 0; day < 150; ++day) {
    // Oil is 80 on days 0 to 9 and 120 to 139, and 0 on the others, while uptime stays 24, so the
    // zeros are real producing days and no import rule is broken.
    const bool oil = day < 10 || (day >= 120 && day < 140);
    char date[16];
    // Months are cut to 28 days, so every date exists and they keep rising: day 27 is 2026-01-28,
    // day 28 is 2026-02-01 and day 149 is 2026-06-10.
    std::snprintf(date, sizeof date, "2026-%02d-%02d", 1 + day / 28, 1 + day % 28);
    text += std::string(date) + ",W," + (oil ? "80" : "0") + ",10,5,24\n";
  }
  return text;
}

Json json_of(const HttpReply& reply) { return core::read_json(reply.body); }

HttpReply post_json(const ServerProcess& server, std::string_view target, const Json& body) {
  return server.post(target, core::write_json(body));
}

// The state of the current result. Tests read `generation` from it to see whether a request
// replaced the result.
Json current(const ServerProcess& server) {
  const HttpReply reply = server.get("/api/current");
  EXPECT_EQ(reply.status, 200) << reply.body;
  return json_of(reply);
}

// Saves the current result and returns the id of its project, so an analysis or a project load has
// to come first.
std::int64_t save(const ServerProcess& server) {
  const HttpReply saved = server.post("/api/save", "{}");
  EXPECT_EQ(saved.status, 200) << saved.body;
  return json_of(saved)["id"].get<std::int64_t>();
}

TEST(CurrentRoute, CountsEveryReplacementAndNothingElse) {
  ServerProcess server;
  const HttpReply empty = server.get("/api/current");
  EXPECT_EQ(empty.status, 200);
  // Compared as text, which also fixes the key order, the spacing and the null name before the
  // first analysis.
  EXPECT_EQ(empty.body, R"({"generation": 0, "project_name": null, "rows": 0, "wells": 0})");

  ASSERT_EQ(post_json(server, "/api/analyze", {{"csv", TINY_CSV}, {"name", "North"}}).status, 200);
  EXPECT_EQ(current(server),
            Json({{"generation", 1}, {"project_name", "North"}, {"rows", 5}, {"wells", 2}}));

  // Nothing but an analysis or a project load replaces the result.
  EXPECT_EQ(post_json(server, "/api/scenario", {{"uptime", 95}, {"oil", 0}, {"water", 0}}).status,
            200);
  // A refused analysis must leave the earlier result in place.
  EXPECT_EQ(post_json(server, "/api/analyze", {{"csv", "date\n"}}).status, 400);
  EXPECT_EQ(post_json(server, "/api/check", {{"csv", TINY_CSV}, {"name", "South"}}).status, 200);
  EXPECT_EQ(server.get("/api/demo").status, 200);
  const std::int64_t id = save(server);
  // Still 1 after a scenario, a refused analysis, a check, the demo and a save.
  EXPECT_EQ(current(server)["generation"], 1);

  ASSERT_EQ(post_json(server, "/api/analyze", {{"csv", TINY_CSV}, {"name", "South"}}).status, 200);
  EXPECT_EQ(current(server)["project_name"], "South");
  // Loading is a GET, yet it replaces the current result with the stored one.
  ASSERT_EQ(server.get("/api/project?id=" + std::to_string(id)).status, 200);
  // The name goes back to North but the count goes on: 1 for the first analysis, 2 for South, 3
  // for the load. A client can therefore notice a replacement even when the content is the same as
  // before.
  EXPECT_EQ(current(server),
            Json({{"generation", 3}, {"project_name", "North"}, {"rows", 5}, {"wells", 2}}));
}

// Sends each body to both routes. The analysis refuses with status 400, while the check answers
// 200 with `ok` false, the same sentence and, where there is one, the place of the fault. A rule
// added to one route only would make the sentences differ.
TEST(CheckRoute, GivesTheAnalysisSentenceWithItsPlace) {
  ServerProcess server;
  struct Case {
    const char* reason;
    Json body;
    Json line, well, column, value;
    std::size_t hints;
  };
  const std::string bad_date = TINY_CSV + "2026-31-01,B-2,1,1,1,24\n";
  // Null means that the refusal points to no place in the CSV. With semicolons the header has no
  // known columns, so the first data line is given whole as the value, with two hints. Where both
  // the CSV and the settings are wrong, the place of the bad date shows that the import is judged
  // first.
  const Case cases[] = {
      {"a bad date", {{"csv", bad_date}}, 7, "B-2", "date", "2026-31-01", 0},
      {"semicolons",
       {{"csv", "date;well;oil_bpd;water_bpd;gas_mscfd;uptime_hours\n2026-01-01;W;1,5;1;1;24\n"}},
       2,
       nullptr,
       nullptr,
       "2026-01-01;W;1,5;1;1;24",
       2},
      {"the import before the settings",
       {{"csv", bad_date}, {"settings", {{"baseline_days", 5}}}},
       7,
       "B-2",
       "date",
       "2026-31-01",
       0},
      {"a setting out of range",
       {{"csv", TINY_CSV}, {"settings", {{"baseline_days", 5}}}},
       nullptr,
       nullptr,
       nullptr,
       nullptr,
       0},
      {"an unknown setting before the missing csv",
       {{"settings", {{"price", 1}}}},
       nullptr,
       nullptr,
       nullptr,
       nullptr,
       0},
      {"no csv", Json::object(), nullptr, nullptr, nullptr, nullptr, 0},
      {"csv null, read as empty text", {{"csv", nullptr}}, nullptr, nullptr, nullptr, nullptr, 0},
      {"csv not text", {{"csv", 5}}, nullptr, nullptr, nullptr, nullptr, 0},
      {"the forecast's refusal",
       {{"csv", forecast_refused_csv()}},
       nullptr,
       nullptr,
       nullptr,
       nullptr,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    const HttpReply analyzed = post_json(server, "/api/analyze", c.body);
    ASSERT_EQ(analyzed.status, 400) << analyzed.body;
    const HttpReply checked = post_json(server, "/api/check", c.body);
    ASSERT_EQ(checked.status, 200) << checked.body;
    const Json check = json_of(checked);
    EXPECT_EQ(check["ok"], false);
    // The expected sentence is taken from the analysis reply, so the wording is not repeated here.
    EXPECT_EQ(check["error"], analyzed.error());
    EXPECT_EQ(check["line"], c.line);
    EXPECT_EQ(check["well"], c.well);
    EXPECT_EQ(check["column"], c.column);
    EXPECT_EQ(check["value"], c.value);
    EXPECT_EQ(check["hints"].size(), c.hints) << check["hints"];
  }
  // Neither the refused analyses nor the checks produced a result.
  EXPECT_EQ(current(server)["generation"], 0);
}

TEST(CheckRoute, AcceptsWhatTheAnalysisAcceptsWithoutReplacingTheResult) {
  ServerProcess server;
  const HttpReply ok = post_json(server, "/api/check", {{"csv", TINY_CSV}});
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.body, R"({"ok": true, "rows": 5, "wells": 2})");
  // A scenario needs a current result, so this refusal shows that the accepted check did not leave
  // one behind.
  EXPECT_EQ(server.post("/api/scenario", R"({"uptime": 95, "oil": 0, "water": 0})").error(),
            "Run an analysis first.");
  EXPECT_EQ(current(server)["generation"], 0);

  const HttpReply not_object = server.post("/api/check", "[1]");
  EXPECT_EQ(not_object.status, 400);
  EXPECT_EQ(not_object.error(), "The check request must be a JSON object.");
}

TEST(CheckRoute, CutsALongValueAndMarksTheCut) {
  ServerProcess server;
  const std::string well(300, 'w');
  // The bad oil value "x" makes the check report this row, and with it the long well name.
  const Json check = json_of(
      post_json(server, "/api/check", {{"csv", TINY_CSV + "2026-01-01," + well + ",x,1,1,24\n"}}));
  // The 300 letters are cut to 120 and the ellipsis is added after them; the short value below
  // gets no mark.
  EXPECT_EQ(check["well"], well.substr(0, 120) + "\u2026");
  EXPECT_EQ(check["value"], "x");
}

TEST(ProjectsRoute, ListsPeriodAndSizeAlsoForProjectsSavedBefore) {
  ServerProcess server;
  EXPECT_EQ(server.get("/api/projects").body, R"({"projects": []})");
  ASSERT_EQ(post_json(server, "/api/analyze", {{"csv", TINY_CSV}, {"name", "Tiny"}}).status, 200);
  save(server);
  const std::string one_well =
      "date,well,oil_bpd,water_bpd,gas_mscfd,uptime_hours\n"
      "2025-12-30,C,1,1,1,24\n2026-02-01,C,1,1,1,24\n";
  ASSERT_EQ(post_json(server, "/api/analyze", {{"csv", one_well}, {"name", "One"}}).status, 200);
  save(server);
  // Rows as an older version leaves them: no summary, and a text that is not JSON.
  edit_store(server.data_dir(), "DELETE FROM project_summaries WHERE project_id = 1");
  // This row becomes id 3 and gets no summary, and its result cannot be parsed to make one.
  edit_store(server.data_dir(),
             "INSERT INTO projects (name, result) VALUES ('Damaged', 'not json')");

  // The history gives the creation times, which are not known in advance, for the `saved_at`
  // values below.
  const Json history = json_of(server.get("/api/history"));
  const Json projects = json_of(server.get("/api/projects"))["projects"];
  ASSERT_EQ(projects.size(), 3u);
  // Newest first. "Tiny" shows its period and size again although its summary was deleted, so they
  // come from the stored result; "Damaged" stays in the list with nulls instead of making the
  // request fail.
  const Json expected[] = {
      {{"id", 3},
       {"name", "Damaged"},
       {"saved_at", history[0]["created"]},
       {"first_date", nullptr},
       {"last_date", nullptr},
       {"wells", nullptr},
       {"rows", nullptr}},
      {{"id", 2},
       {"name", "One"},
       {"saved_at", history[1]["created"]},
       {"first_date", "2025-12-30"},
       {"last_date", "2026-02-01"},
       {"wells", 1},
       {"rows", 2}},
      {{"id", 1},
       {"name", "Tiny"},
       {"saved_at", history[2]["created"]},
       {"first_date", "2026-01-01"},
       {"last_date", "2026-01-03"},
       {"wells", 2},
       {"rows", 5}},
  };
  for (std::size_t i = 0; i < projects.size(); ++i) EXPECT_EQ(projects[i], expected[i]);
  // One summary was left after the edits, so the two missing ones have been stored since,
  // including one for the damaged project.
  EXPECT_EQ(query_store(server.data_dir(), "SELECT count(*) FROM project_summaries"), "3");

  // An older version deletes project 3 and saves another under the same id: the summary left
  // behind names another project and is not believed.
  edit_store(server.data_dir(), "DELETE FROM projects WHERE id = 3");
  // The new project 3 takes its result from project 2, so the right values are those of "One". The
  // old summary of "Damaged" would give nulls.
  edit_store(server.data_dir(),
             "INSERT INTO projects (id, name, created, result) SELECT 3, 'Again', "
             "'2030-01-01 00:00:00', result FROM projects WHERE id = 2");
  const Json again = json_of(server.get("/api/projects"))["projects"][0];
  EXPECT_EQ(again["name"], "Again");
  EXPECT_EQ(again["wells"], 1);
  EXPECT_EQ(again["first_date"], "2025-12-30");
}

// The name is kept in the project row and inside the stored result; the history shows the first
// and the loaded document the second, so both are checked.
TEST(ProjectRename, RenamesTheRowAndTheStoredDocument) {
  ServerProcess server;
  const HttpReply analyzed =
      post_json(server, "/api/analyze", {{"csv", TINY_CSV}, {"name", "Old"}});
  ASSERT_EQ(analyzed.status, 200);
  const std::int64_t id = save(server);
  const HttpReply renamed =
      post_json(server, "/api/project/rename", {{"id", id}, {"name", "New \u00e9"}});
  EXPECT_EQ(renamed.status, 200);
  EXPECT_EQ(renamed.body, "{\"id\": 1, \"name\": \"New \\u00e9\"}");
  EXPECT_EQ(json_of(server.get("/api/history"))[0]["name"], "New \u00e9");

  // The stored document changed in its name only, so the project loads as a saved one does.
  const HttpReply loaded = server.get("/api/project?id=1");
  std::string expected = analyzed.body;
  // The reply writes é as an ASCII escape, so the expected text needs the escaped form. The last
  // "Old" in quotes, five characters long, is the one replaced; all other bytes must stay the
  // same.
  expected.replace(expected.rfind("\"Old\""), 5, "\"New \\u00e9\"");
  EXPECT_EQ(loaded.body, expected);
  // The loaded project has to work as a current result too, not just be readable.
  EXPECT_EQ(post_json(server, "/api/scenario", {{"uptime", 95}, {"oil", 0}, {"water", 0}}).status,
            200);
  EXPECT_EQ(json_of(server.get("/api/projects"))["projects"][0]["wells"], 2);

  const std::string long_name(150, 'n');
  // The id is also accepted as the text "1". A name of 150 letters is cut to 120, here without an
  // ellipsis.
  EXPECT_EQ(
      json_of(post_json(server, "/api/project/rename", {{"id", "1"}, {"name", long_name}}))["name"],
      long_name.substr(0, 120));
}

TEST(ProjectRename, RefusesWithoutChangingAnything) {
  ServerProcess server;
  ASSERT_EQ(post_json(server, "/api/analyze", {{"csv", TINY_CSV}, {"name", "Kept"}}).status, 200);
  save(server);
  // The text '[1' is broken JSON, so project 2 has no document in which a name could be changed.
  edit_store(server.data_dir(), "INSERT INTO projects (name, result) VALUES ('Damaged', '[1')");
  struct Case {
    Json body;
    unsigned status;
    std::string error;
  };
  // A missing key is answered with just its name in quotes, while a value of the wrong type gets a
  // sentence. An id must be whole: 1.5 is refused, not rounded to project 1.
  const Case cases[] = {
      {{{"id", 9}, {"name", "x"}}, 400, "Project not found."},
      {{{"name", "x"}}, 400, "'id'"},
      {{{"id", "one"}, {"name", "x"}}, 400, "Project id must be a whole number."},
      {{{"id", 1.5}, {"name", "x"}}, 400, "Project id must be a whole number."},
      {{{"id", 1}}, 400, "'name'"},
      {{{"id", 1}, {"name", 5}}, 400, "'name' must be text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(core::write_json(c.body));
    const HttpReply reply = post_json(server, "/api/project/rename", c.body);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.error(), c.error);
  }
  // The row alone could be renamed, but the stored document could not, so the request is refused
  // and the history below must still say "Damaged".
  const HttpReply damaged = post_json(server, "/api/project/rename", {{"id", 2}, {"name", "x"}});
  EXPECT_EQ(damaged.status, 400);
  EXPECT_EQ(server.post("/api/project/rename", "5").error(),
            "The rename request must be a JSON object.");
  // Newest first, so index 0 is project 2 and index 1 is project 1.
  const Json history = json_of(server.get("/api/history"));
  EXPECT_EQ(history[0]["name"], "Damaged");
  EXPECT_EQ(history[1]["name"], "Kept");
}

TEST(ProjectDelete, RemovesThatOneRowAndItsSummary) {
  ServerProcess server;
  ASSERT_EQ(post_json(server, "/api/analyze", {{"csv", TINY_CSV}}).status, 200);
  // Each save makes a new project of the same result, with the ids 1, 2 and 3.
  for (int i = 0; i < 3; ++i) save(server);
  const HttpReply deleted = post_json(server, "/api/project/delete", {{"id", 2}});
  EXPECT_EQ(deleted.status, 200);
  EXPECT_EQ(deleted.body, R"({"deleted": 2})");
  EXPECT_EQ(query_store(server.data_dir(), "SELECT group_concat(id) FROM projects"), "1,3");
  // The summary has to go with its project, or it would stay behind under an id without a row.
  EXPECT_EQ(
      query_store(server.data_dir(), "SELECT group_concat(project_id) FROM project_summaries"),
      "1,3");
  EXPECT_EQ(server.get("/api/project?id=2").error(), "Project not found.");
  EXPECT_EQ(server.get("/api/project?id=3").status, 200);

  // Deleting the same id twice is an error, not a silent success.
  EXPECT_EQ(post_json(server, "/api/project/delete", {{"id", 2}}).error(), "Project not found.");
  EXPECT_EQ(post_json(server, "/api/project/delete", Json::object()).error(), "'id'");
  // A JSON true must not be taken for the number 1, which would delete project 1; the count below
  // shows that both projects are still there.
  EXPECT_EQ(post_json(server, "/api/project/delete", {{"id", true}}).error(),
            "Project id must be a whole number.");
  EXPECT_EQ(query_store(server.data_dir(), "SELECT count(*) FROM projects"), "2");
  // The current result is not the store's: deleting its project leaves it current.
  EXPECT_EQ(current(server)["generation"], 2);
}

}  // namespace

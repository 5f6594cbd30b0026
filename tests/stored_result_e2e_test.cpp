// End-to-end tests of loading stored projects: texts in the writer's own form, and texts of
// other shapes, which must answer exactly as the document always has.
#include "app/store.hpp"
#include "core/json.hpp"
#include "support/server_process.hpp"
#include "support/store_edit.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using core::Json;
using testing_support::HttpReply;
using testing_support::ServerProcess;

// Three wells over 45 days with an extra text and number column: anomaly scores, forecasts.
std::string field_csv() {
  // The result has 3 × 45 = 135 rows, one for each well and day. Oil falls from 500.5 to 456.5,
  // water rises from 100 to 144 and gas falls from 400 to 356.
  std::string csv = "date,well,note,oil_bpd,water_bpd,gas_mscfd,code,uptime_hours\n";
  for (int w = 0; w < 3; ++w) {
    // Day 30 is written 2026-01-31 and day 31 becomes 2026-02-01; the last, day 44, is 2026-02-14.
    // The added "0" keeps days below 10 at two digits.
    for (int d = 0; d < 45; ++d) {
      csv += "2026-" + std::string(d < 31 ? "01-" : "02-") +
             (d < 31 ? (d + 1 < 10 ? "0" : "") + std::to_string(d + 1)
                     : (d - 30 < 10 ? "0" : "") + std::to_string(d - 30)) +
             ",E-" + std::to_string(w) + ",note " + std::to_string(d % 4) + "," +
             std::to_string(500 - d) + ".5," + std::to_string(100 + d) + "," +
             std::to_string(400 - d) + "," + std::to_string(d % 3) + ",24\n";
    }
  }
  return csv;
}

// Returns the reply's bytes unparsed, so that tests can compare them exactly. The call also makes
// this analysis the server's current result, which the save, chart, scenario and export routes
// then work on.
std::string analyze(const ServerProcess& server) {
  const HttpReply reply =
      server.post("/api/analyze", core::write_json(Json{{"csv", field_csv()}, {"name", "field"}}));
  EXPECT_EQ(reply.status, 200) << reply.body;
  return reply.body;
}

// An id that is not stored gives an empty text, which differs from any analysis and so fails the
// comparison.
std::string stored(const ServerProcess& server, std::int64_t id) {
  return testing_support::stored_text(server.data_dir(), id).value_or("");
}

// The text is kept with the current result and dropped before the large routes; every save
// stores the reply's bytes whether the text was kept or is written again.
TEST(StoredResults, EverySaveStoresTheTextTheResultWasAnsweredWith) {
  ServerProcess server;
  const std::string analyzed = analyze(server);
  // Saves the current result as a new project and returns its id, so repeated calls do not
  // overwrite each other.
  const auto save = [&] {
    const HttpReply saved = server.post("/api/save", "{}");
    EXPECT_EQ(saved.status, 200) << saved.body;
    return core::read_json(saved.body)["id"].get<std::int64_t>();
  };
  const std::int64_t first = save();
  EXPECT_EQ(stored(server, first), analyzed);
  EXPECT_EQ(server.get("/api/project?id=" + std::to_string(first)).body, analyzed);
  EXPECT_EQ(stored(server, save()), analyzed);
  EXPECT_EQ(server.get("/api/project?id=999").status, 400);  // a failed load keeps the result
  EXPECT_EQ(stored(server, save()), analyzed);
  // The export is one of the large routes, so the save after it has to write the text again from
  // the result.
  EXPECT_EQ(server.get("/api/export/xlsx").status, 200);
  EXPECT_EQ(stored(server, save()), analyzed);
  // A CSV with a header but no rows is refused, and the earlier analysis must remain the current
  // result.
  EXPECT_EQ(server.post("/api/analyze", R"({"csv": "date,well\n"})").status, 400);
  EXPECT_EQ(stored(server, save()), analyzed);
}

TEST(StoredResults, TextInAnotherSpacingLoadsAsTheAnalysisItHolds) {
  ServerProcess server;
  const std::string analyzed = analyze(server);
  // The chart and scenario answers are taken before the load, to compare with those the loaded
  // project gives.
  const std::string rates = server.get("/api/chart?kind=rates").body;
  const std::string what_if =
      server.post("/api/scenario", R"({"uptime": 90, "oil": 5, "water": 0})").body;
  // Written straight into the store with an indent of two spaces: the same values as the analysis,
  // but not the same bytes.
  const std::int64_t id =
      app::save_project(server.data_dir(), "spaced", core::read_json(analyzed).dump(2));

  // The answer comes in the writer's own form, not in the spacing that was stored.
  EXPECT_EQ(server.get("/api/project?id=" + std::to_string(id)).body, analyzed);
  EXPECT_EQ(server.get("/api/chart?kind=rates").body, rates);
  EXPECT_EQ(server.post("/api/scenario", R"({"uptime": 90, "oil": 5, "water": 0})").body, what_if);
  EXPECT_EQ(server.get("/api/export/xlsx").status, 200);
  const HttpReply saved = server.post("/api/save", "{}");
  ASSERT_EQ(saved.status, 200) << saved.body;
  EXPECT_EQ(stored(server, core::read_json(saved.body)["id"].get<std::int64_t>()), analyzed);
}

TEST(StoredResults, DocumentsOfAnotherShapeFailAsTheyAlwaysHave) {
  ServerProcess server;
  const Json analyzed = core::read_json(analyze(server));
  Json without_rows = analyzed;
  without_rows.erase("rows");
  Json text_records = analyzed;
  // Puts text where a number belongs, while the document remains valid JSON.
  text_records["wells"][0]["records"] = "many";
  const std::int64_t rowless =
      app::save_project(server.data_dir(), "a", core::write_json(without_rows));
  // The same document as "a" in another spacing, so the loop below can expect the same answers
  // from both.
  const std::int64_t wrong = app::save_project(server.data_dir(), "b", without_rows.dump(1));
  const std::int64_t texty =
      app::save_project(server.data_dir(), "c", core::write_json(text_records));

  for (const std::int64_t id : {rowless, wrong}) {
    // The load must come first, since the export and chart requests name no project and use the
    // current result.
    const HttpReply loaded = server.get("/api/project?id=" + std::to_string(id));
    EXPECT_EQ(loaded.body, core::write_json(without_rows));
    // The error is the quoted name of the missing key. The PDF and the gap chart do without the
    // rows and still succeed.
    EXPECT_EQ(server.get("/api/export/xlsx").error(), "'rows'");
    EXPECT_EQ(server.get("/api/export/pdf").status, 200);
    EXPECT_EQ(server.get("/api/chart?kind=gap").status, 200);
  }
  // The wrong type does not stop the load; it shows when the scenario needs the number.
  EXPECT_EQ(server.get("/api/project?id=" + std::to_string(texty)).body,
            core::write_json(text_records));
  EXPECT_EQ(server.post("/api/scenario", R"({"uptime": 90, "oil": 5, "water": 0})").error(),
            "records must be a number");
  // The refused scenario leaves the loaded document current, so it is saved back with its text
  // value intact.
  const HttpReply saved = server.post("/api/save", "{}");
  ASSERT_EQ(saved.status, 200) << saved.body;
  EXPECT_EQ(stored(server, core::read_json(saved.body)["id"].get<std::int64_t>()),
            core::write_json(text_records));
}

}  // namespace

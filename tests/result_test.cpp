/*
 * Checks that an analysis result survives the trip to JSON and back, and that the two readers
 * agree on what they accept. One reader takes a parsed document, the other the raw text, and both
 * give nothing rather than a partial result when the input differs from what the writer produces.
 * The tests start from CSV text, analyse it, write it, and then compare texts, since equal text
 * covers every member at once. Each refusal test first proves that the unchanged document is
 * accepted.
 */
#include "core/result.hpp"
#include "core/analysis.hpp"
#include "core/json.hpp"
#include "core/settings.hpp"
#include "core/table.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using core::Json;

// Two wells, 40 days each: enough for anomaly scores and forecasts. Extra columns of every
// kind, with missing values, and one named like a computed column.
std::string awkward_csv() {
  std::string csv = "date,well,note,oil_bpd,anomaly,water_bpd,gas_mscfd,code,ratio,uptime_hours\n";
  for (int w = 0; w < 2; ++w) {
    for (int d = 0; d < 40; ++d) {
      const std::string date = core::format_day(core::parse_day("2026-01-01") + d);
      // Every seventh day has no note, odd days hold a, "b" with its comma and quotes escaped for
      // CSV, and the rest hold a non-ASCII letter.
      const std::string note = d % 7 == 0 ? "" : (d % 2 ? "\"a, \"\"b\"\"\"" : "Ø");
      const std::string code = d % 5 == 0 ? "" : std::to_string(d % 3);
      // The fractions .5, .25 and .125 are exact in binary, so they print back unchanged. Oil
      // falls to 382.5 on the last day of the second well and stays positive throughout. Day 12
      // alone has fewer than 24 uptime hours.
      csv += date + ",W-" + std::to_string(w) + "," + note + "," + std::to_string(500 - d * 3 - w) +
             ".5,x," + std::to_string(90 + d) + "," + std::to_string(300 - d) + ".25," + code +
             "," + std::to_string(d) + ".125," + (d == 12 ? "12.5" : "24") + "\n";
    }
  }
  return csv;
}

core::AnalysisResult analysed(const std::string& csv, const Json& settings = Json::object()) {
  core::AnalysisResult result =
      core::analyze(core::load_csv(csv), core::settings_from_json(settings));
  // The origin is set after the analysis and is written as two members of the document. The quotes
  // in the project name make the writer escape them.
  result.origin = core::Origin{.provenance = "User imported data", .project_name = "p \"1\""};
  return result;
}

TEST(TypedResult, DocumentReadsBackToTheSameTextAndTable) {
  // The second settings give a fractional forecast_days, which must come back as 2.5 and not as a
  // whole number.
  for (const Json& settings :
       {Json::object(), Json{{"rate_basis", "flowing_day"}, {"forecast_days", 2.5}}}) {
    const core::AnalysisResult result = analysed(awkward_csv(), settings);
    const Json document = core::result_json(result);
    const std::optional<core::AnalysisResult> typed = core::result_from_json(document);
    ASSERT_TRUE(typed.has_value());
    const std::string text = core::write_json(document);
    EXPECT_EQ(core::write_json(core::result_json(*typed)), text);
    // The text already in the string must stay in front, which shows that append_result adds to
    // its argument and does not replace it.
    std::string direct = "kept";
    core::append_result(result, direct);
    EXPECT_EQ(direct, "kept" + text);
    const std::optional<core::AnalysisResult> read = core::read_result(text);
    ASSERT_TRUE(read.has_value());
    EXPECT_TRUE(core::writes_as(*read, text));
    EXPECT_EQ(read->table.well, result.table.well);
    EXPECT_EQ(read->table.date, result.table.date);
    EXPECT_EQ(read->rows.anomaly_score.size(), result.table.size());
    EXPECT_EQ(typed->table.columns, result.table.columns);
    EXPECT_EQ(typed->table.oil_bpd, result.table.oil_bpd);
    EXPECT_EQ(typed->table.uptime_hours, result.table.uptime_hours);
    ASSERT_EQ(typed->table.extras.size(), result.table.extras.size());
    for (std::size_t k = 0; k < result.table.extras.size(); ++k) {
      if (result.table.extras[k].name == "anomaly") continue;  // its values are not in the document
      EXPECT_EQ(typed->table.extras[k], result.table.extras[k]) << result.table.extras[k].name;
    }
    EXPECT_EQ(typed->rows.anomaly, result.rows.anomaly);
    EXPECT_EQ(typed->settings.forecast_days, result.settings.forecast_days);
  }
}

// A table fresh from the import is analysed as it is, to what the fresh import gives, even
// where the CSV writer would change a value: -0 in an integer column comes back as 0.
TEST(TypedResult, ImportedTableAnalysesAsAfterAFreshImport) {
  std::string zeros = "date,well,oil_bpd,water_bpd,gas_mscfd,uptime_hours,code,note\n";
  // Every third day has -0 for oil and uptime, and the water, gas, code and note columns hold
  // nothing but negative zeros, some written as whole numbers and some as reals.
  for (int d = 0; d < 40; ++d) {
    zeros += core::format_day(core::parse_day("2026-01-01") + d) + ",Z," + (d % 3 ? "7" : "-0") +
             ",-0,-0.0," + (d % 3 ? "24" : "-0") + ",-0,-0.0\n";
  }
  for (const std::string& csv : {awkward_csv(), zeros}) {
    const core::Settings settings = core::settings_from_json(Json{{"rate_basis", "flowing_day"}});
    std::string fresh, imported;
    core::append_result(core::analyze(core::load_csv(csv), settings), fresh);
    core::append_result(core::analyze_imported(core::load_csv(csv), settings), imported);
    // Texts are compared because -0.0 == 0.0 holds for doubles, so comparing numbers could hide a
    // changed sign.
    EXPECT_EQ(imported, fresh);
  }
}

// Documents that are not exactly what the writer makes of some result keep no typed form,
// so the generic path answers them as before.
TEST(TypedResult, DocumentsOfAnotherShapeHaveNoTypedForm) {
  const Json good = core::result_json(analysed(awkward_csv()));
  ASSERT_TRUE(core::result_from_json(good).has_value());
  Json plain = good;
  // Both origin members go together: without them the document is still accepted and has no
  // origin, while a document with only one of them is refused below.
  plain.erase("provenance");
  plain.erase("project_name");
  const std::optional<core::AnalysisResult> without_origin = core::result_from_json(plain);
  ASSERT_TRUE(without_origin.has_value());
  EXPECT_FALSE(without_origin->origin.has_value());
  // Each change is small enough to leave valid JSON. The number cases rely on JSON values keeping
  // whole and real numbers apart, so 40.0 is refused where 40 is written, and 2026-02-30 has the
  // form of a date without being one.
  const struct {
    const char* what;
    std::function<void(Json&)> change;
  } cases[] = {
      {"missing member", [](Json& d) { d.erase("daily"); }},
      {"half an origin", [](Json& d) { d.erase("provenance"); }},
      {"extra member", [](Json& d) { d["extra"] = 1; }},
      {"wrong type", [](Json& d) { d["wells"][0]["oil_bbl"] = "many"; }},
      {"integer as real", [](Json& d) { d["wells"][0]["records"] = 40.0; }},
      {"real as integer", [](Json& d) { d["totals"]["oil_bbl"] = 7; }},
      {"row member missing", [](Json& d) { d["rows"][3].erase("gor_scf_stb"); }},
      {"rows reordered", [](Json& d) { std::swap(d["rows"][0], d["rows"][1]); }},
      {"mixed extra column", [](Json& d) { d["rows"][1]["code"] = "text"; }},
      {"bad date", [](Json& d) { d["rows"][0]["date"] = "2026-02-30"; }},
      {"unknown setting", [](Json& d) { d["settings"]["colour"] = "red"; }},
      {"not an object", [](Json& d) { d = Json::array(); }},
      {"null forecast", [](Json& d) { d["forecasts"]["W-0"] = nullptr; }},
      {"other notes", [](Json& d) { d["notes"][0] = "changed"; }},
  };
  for (const auto& c : cases) {
    Json changed = good;
    c.change(changed);
    EXPECT_FALSE(core::result_from_json(changed).has_value()) << c.what;
    EXPECT_FALSE(core::read_result(core::write_json(changed)).has_value()) << c.what;
  }
  // The text reader takes only the writer's own text; the document reader sees past spacing.
  const std::string text = core::write_json(good);
  // These hold the same data in other spacing, with a trailing blank or a leading byte order mark,
  // or are cut in half or wrapped in an array.
  for (const std::string& other :
       {good.dump(), good.dump(1), text + " ", "\xEF\xBB\xBF" + text,
        text.substr(0, text.size() / 2), std::string("[") + text + "]"}) {
    EXPECT_FALSE(core::read_result(other).has_value()) << other.substr(0, 40);
  }
  // The indented text refused just above is accepted once parsed, because spacing does not survive
  // in the document.
  EXPECT_TRUE(core::result_from_json(core::read_json(good.dump(1))).has_value());
}

}  // namespace

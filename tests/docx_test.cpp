/*
 * Exports analysis results with reports::export_docx and reads the package back: entries are
 * unzipped, parsed as XML and queried, so the checks rest on the document's structure rather than
 * on its bytes. Many tests start from the same two-well result, changed where a case needs it. The
 * body is flattened to one line per element, and some tests address those lines by position, so a
 * new paragraph near the top shifts their indexes. Others follow ids from the body into the styles
 * and relationships parts.
 */
#include "reports/docx.hpp"

#include "core/errors.hpp"
#include "support/core_properties.hpp"
#include "support/sample_result.hpp"
#include "support/zip_read.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <pugixml.hpp>

#include <memory>
#include <string>
#include <vector>

namespace {
constexpr const char* ASSUMPTION =
    "No future shut-ins or operating changes. Range uses holdout absolute errors; it is not a "
    "calibrated "
    "confidence interval.";

// Returned by pointer because a pugi document cannot be copied; keep it alive while its nodes are
// in use. load_buffer makes its own copy, so the local text may go. A parse error is recorded with
// ADD_FAILURE, which unlike ASSERT works in a function that returns a value; the caller then goes
// on with what was parsed.
std::unique_ptr<pugi::xml_document> part(const std::string& docx, const char* name) {
  auto doc = std::make_unique<pugi::xml_document>();
  const std::string xml = testing_support::read_zip_entry(docx, name);
  const pugi::xml_parse_result parsed = doc->load_buffer(xml.data(), xml.size());
  if (!parsed) ADD_FAILURE() << name << " is not well-formed: " << parsed.description();
  return doc;
}

// Two wells: "&<b>" without a forecast, "W-002" with one; one warning.
core::Json two_well_result() {
  core::Json result = testing_support::sample_result(2, 10);
  // Forecasts are keyed by well name, so renaming the first well means rebuilding that object
  // under the new key. The name holds XML markup characters to exercise escaping, and the figures
  // sit where rounding to one decimal shows: 99.96 becomes 100.0, 1234.56 becomes 1234.6 and 20.04
  // becomes 20.0.
  result["wells"][0]["well"] = "&<b>";
  result["wells"][0]["recent_oil_bpd"] = 87.0;
  result["wells"][0]["uptime_pct_observed"] = 99.96;
  result["wells"][1]["recent_oil_bpd"] = 1234.56;
  result["wells"][1]["uptime_pct_observed"] = 96.56;
  core::Json forecasts = core::Json::object();
  forecasts["&<b>"] = result["forecasts"]["W-001"];
  forecasts["W-002"] = result["forecasts"]["W-002"];
  forecasts["W-002"]["mae_bpd"] = 12.34;
  forecasts["W-002"]["naive_mae_bpd"] = 20.04;
  result["forecasts"] = forecasts;
  return result;
}

std::string paragraph_text(const pugi::xml_node& paragraph) {
  std::string text;
  // Joins every w:t below the paragraph, since Word text may be spread over several runs.
  for (const pugi::xpath_node& t : paragraph.select_nodes(".//w:t")) text += t.node().text().get();
  return text;
}

// Each body element as one line: "Style: text", or a marker for tables, pictures and breaks.
std::vector<std::string> body_outline(const std::string& docx) {
  const auto doc = part(docx, "word/document.xml");
  std::vector<std::string> outline;
  // Visits only direct children of the body, so paragraphs inside table cells are not listed; the
  // section properties are passed over by the w:p check.
  for (const pugi::xml_node& child : doc->child("w:document").child("w:body").children()) {
    const std::string name = child.name();
    if (name == "w:tbl") outline.push_back("[table]");
    if (name != "w:p") continue;
    if (child.select_node(".//w:br[@w:type='page']")) {
      outline.push_back("[page break]");
    } else if (child.select_node(".//w:drawing")) {
      outline.push_back("[picture]");
    } else {
      // A paragraph without w:pStyle takes the default style, shown here as Normal.
      const char* style =
          child.child("w:pPr").child("w:pStyle").attribute("w:val").as_string("Normal");
      outline.push_back(std::string(style) + ": " + paragraph_text(child));
    }
  }
  return outline;
}

TEST(WordReport, BodyFollowsTheReportOrder) {
  const core::Json result = two_well_result();
  // Later tests read single lines by their place in this list, counted from 0: 2 is the
  // provenance, 6 the warning and 16 the reason for the missing forecast.
  const std::vector<std::string> want = {
      "Title: Kelvaro Duneglass",
      "Normal: Production surveillance report",
      "Normal: Data provenance: Synthetic demonstration data",
      "Normal: 2 wells and 20 daily records. Rate basis: calendar_day.",
      "[picture]",
      "Heading1: Data quality and interpretation",
      "Normal: " + result["warnings"][0].get<std::string>(),
      "Normal: " + result["notes"][0].get<std::string>(),
      "Normal: " + result["notes"][1].get<std::string>(),
      "Normal: " + result["notes"][2].get<std::string>(),
      "[page break]",
      "Heading1: Well performance",
      "[table]",
      "[picture]",
      "Heading1: Forecast validation",
      "Heading2: &<b>",
      "Normal: At least 40 daily rows and 30 positive oil days required.",
      "Heading2: W-002",
      std::string(
          "Normal: Model MAE 12.3 bbl/day; naive MAE 20.0 bbl/day across 14 holdout days. ") +
          ASSUMPTION,
      "Heading1: Settings",
      "Normal: rate_basis: calendar_day",
      "Normal: baseline_days: 30",
      "Normal: forecast_days: 3",
      "Normal: oil_price_usd_bbl: 65.0",
      "Normal: water_cost_usd_bbl: 3.0",
      "Normal: anomaly_fraction: 0.05",
  };
  EXPECT_EQ(body_outline(reports::export_docx(result)), want);
}

TEST(WordReport, WellTableHasFourColumnsUnderTheNamedStyle) {
  const std::string docx = reports::export_docx(two_well_result());
  const auto doc = part(docx, "word/document.xml");
  const pugi::xml_node table = doc->select_node("//w:tbl").node();
  std::vector<std::vector<std::string>> cells;
  for (const pugi::xml_node& row : table.children("w:tr")) {
    std::vector<std::string>& line = cells.emplace_back();
    for (const pugi::xml_node& cell : row.children("w:tc")) line.push_back(paragraph_text(cell));
  }
  const std::vector<std::vector<std::string>> want = {
      {"Well", "Recent oil bbl/day", "Observed uptime %", "Anomaly days"},
      {"&<b>", "87.0", "100.0", "1"},
      {"W-002", "1234.6", "96.6", "1"},  // no thousands separator
  };
  EXPECT_EQ(cells, want);

  // Follows the table's style id into styles.xml and checks the name there, so the id itself may
  // change as long as both parts agree.
  const std::string style_id =
      table.child("w:tblPr").child("w:tblStyle").attribute("w:val").as_string();
  const auto styles = part(docx, "word/styles.xml");
  const pugi::xml_node style =
      styles->select_node(("//w:style[@w:type='table'][@w:styleId='" + style_id + "']").c_str())
          .node();
  EXPECT_STREQ(style.child("w:name").attribute("w:val").as_string(), "Light Shading Accent 1");
  EXPECT_TRUE(style.select_node("w:tblStylePr[@w:type='firstRow']"));
  EXPECT_TRUE(style.select_node("w:tblStylePr[@w:type='band1Horz']/w:tcPr/w:shd"));
}

TEST(WordReport, LongWellTableRepeatsItsHeaderAndKeepsRowsWhole) {
  const std::string docx = reports::export_docx(testing_support::sample_result(120, 2));
  const auto doc = part(docx, "word/document.xml");
  const pugi::xpath_node_set rows = doc->select_nodes("//w:tbl/w:tr");
  ASSERT_EQ(rows.size(), 121u);
  EXPECT_TRUE(rows[0].node().select_node("w:trPr/w:tblHeader"))
      << "the header row opens every page of the table";
  // Only the first row may carry tblHeader, so the loop starts behind it.
  for (std::size_t i = 1; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(rows[i].node().select_node("w:trPr/w:tblHeader"));
    EXPECT_TRUE(rows[i].node().select_node("w:trPr/w:cantSplit"))
        << "a wrapped identifier stays on one page";
  }
}

// Past REPORT_ENTRIES wells the per-well lists stop with a sentence; the workbook holds them all.
TEST(WordReport, LongWellListsStopAtTheReportLimit) {
  // 2001 wells are one more than the limit. Well names count from 1, so W-2000 is the last one
  // shown, while the warnings count from 0, so "warning 1999" is the 2000th and "warning 2000" is
  // left out.
  core::Json result = testing_support::sample_result(2001, 2);
  result["warnings"] = core::Json::array();
  for (int i = 0; i < 2001; ++i) result["warnings"].push_back("warning " + std::to_string(i));
  const std::vector<std::string> outline = body_outline(reports::export_docx(result));
  for (const char* what : {"wells", "forecasts", "warnings"}) {
    const std::string sentence = "Normal: Shown: the first 2000 of 2001 " + std::string(what) +
                                 ". The Excel workbook lists every one.";
    // Exactly one match: each list closes with its own sentence, which is not repeated.
    EXPECT_EQ(std::count(outline.begin(), outline.end(), sentence), 1) << what;
  }
  EXPECT_EQ(std::count(outline.begin(), outline.end(), "Normal: warning 1999"), 1);
  EXPECT_EQ(std::count(outline.begin(), outline.end(), "Normal: warning 2000"), 0);
  EXPECT_EQ(std::count(outline.begin(), outline.end(), "Heading2: W-2000"), 1);
  EXPECT_EQ(std::count(outline.begin(), outline.end(), "Heading2: W-2001"), 0);
}

TEST(WordReport, StylesAndPageSetUp) {
  const std::string docx = reports::export_docx(two_well_result());
  const auto styles = part(docx, "word/styles.xml");
  // Word knows its built-in headings by a lower-case name, so id and name differ for those two.
  struct Case {
    const char* id;
    const char* name;
  };
  for (const Case& c : {Case{"Normal", "Normal"}, Case{"Title", "Title"},
                        Case{"Heading1", "heading 1"}, Case{"Heading2", "heading 2"}}) {
    SCOPED_TRACE(c.id);
    const pugi::xml_node style =
        styles
            ->select_node(
                ("//w:style[@w:type='paragraph'][@w:styleId='" + std::string(c.id) + "']").c_str())
            .node();
    EXPECT_STREQ(style.child("w:name").attribute("w:val").as_string(), c.name);
  }
  const pugi::xml_node normal = styles->select_node("//w:style[@w:styleId='Normal']/w:rPr").node();
  EXPECT_STREQ(normal.child("w:rFonts").attribute("w:ascii").as_string(), "Calibri");
  EXPECT_EQ(normal.child("w:sz").attribute("w:val").as_int(), 20);  // half-points

  const auto doc = part(docx, "word/document.xml");
  const pugi::xpath_node_set sections = doc->select_nodes("//w:sectPr");
  // One section means that these margins apply to the whole document.
  ASSERT_EQ(sections.size(), 1u);
  const pugi::xml_node margins = sections.first().node().child("w:pgMar");
  EXPECT_EQ(margins.attribute("w:left").as_int(), 1152);  // 0.8 inch in twips
  EXPECT_EQ(margins.attribute("w:right").as_int(), 1152);
  EXPECT_EQ(doc->select_nodes("//w:br[@w:type='page']").size(), 1u);
}

TEST(WordReport, PackageHoldsBothChartsInlineAtSixPointSixInches) {
  const std::string docx = reports::export_docx(two_well_result());
  const auto doc = part(docx, "word/document.xml");
  const auto rels = part(docx, "word/_rels/document.xml.rels");
  const pugi::xpath_node_set pictures = doc->select_nodes("//w:drawing/wp:inline");
  ASSERT_EQ(pictures.size(), 2u);
  std::vector<std::string> targets;
  for (const pugi::xpath_node& picture : pictures) {
    const pugi::xml_node extent = picture.node().child("wp:extent");
    // At 914400 units per inch the width is 6.6 × 914400 = 6035040; the height keeps the image's
    // shape, 6035040 × 720 / 1600 = 2715768.
    EXPECT_EQ(extent.attribute("cx").as_llong(), 6035040);  // 6.6 in
    EXPECT_EQ(extent.attribute("cy").as_llong(), 2715768);  // 2.97 in for 1600 x 720
    // A picture names its image only by relationship id: r:embed leads to the entry with that Id,
    // whose Target is relative to the word folder.
    const std::string id =
        picture.node().select_node(".//a:blip").node().attribute("r:embed").as_string();
    const pugi::xml_node rel = rels->select_node(("//*[@Id='" + id + "']").c_str()).node();
    targets.push_back(std::string("word/") + rel.attribute("Target").as_string());
  }
  // Two pictures that share one target would show the same chart twice.
  ASSERT_NE(targets[0], targets[1]);
  for (const std::string& target : targets) {
    // A PNG file opens with a non-ASCII byte followed by these three letters.
    EXPECT_EQ(testing_support::read_zip_entry(docx, target).substr(1, 3), "PNG") << target;
  }

  // Every part the content types name exists and is well-formed.
  const auto types = part(docx, "[Content_Types].xml");
  for (const pugi::xml_node& override_part : types->child("Types").children("Override")) {
    // Part names start with a slash, which entry names in the archive lack.
    const std::string name = std::string(override_part.attribute("PartName").as_string()).substr(1);
    SCOPED_TRACE(name);
    part(docx, name.c_str());
  }
  part(docx, "_rels/.rels");
}

TEST(WordReport, ProvenanceFallsBackWhenAbsent) {
  core::Json result = two_well_result();
  result.erase("provenance");
  EXPECT_EQ(body_outline(reports::export_docx(result))[2],
            "Normal: Data provenance: User imported data");
}

TEST(WordReport, TextsXmlCannotHoldAreCleaned) {
  core::Json result = two_well_result();
  // XML 1.0 does not allow the bell character, so it vanishes; the byte FF is not valid UTF-8 and
  // becomes the replacement character U+FFFD.
  result["warnings"] = {std::string("bell\x07 and \xFF byte")};
  EXPECT_EQ(body_outline(reports::export_docx(result))[6], "Normal: bell and \xEF\xBF\xBD byte");
}

TEST(WordReport, CorePropertiesNameTheReportItsProvenanceAndTheTimeOfWriting) {
  testing_support::expect_core_properties(
      [](const core::Json& result) { return reports::export_docx(result); },
      "Production surveillance report");
}

TEST(WordReport, MissingMembersFailWithTheirName) {
  struct Case {
    const char* key;
    void (*remove)(core::Json&);
  };
  // The members come from different depths of the result. holdout_days goes from W-002, which has
  // a forecast, and reason from the well without one, because those are members that each kind
  // needs. The error names the bare member, not its path.
  const Case cases[] = {
      {"totals", [](core::Json& r) { r.erase("totals"); }},
      {"well_count", [](core::Json& r) { r["totals"].erase("well_count"); }},
      {"rate_basis", [](core::Json& r) { r["settings"].erase("rate_basis"); }},
      {"warnings", [](core::Json& r) { r.erase("warnings"); }},
      {"recent_oil_bpd", [](core::Json& r) { r["wells"][1].erase("recent_oil_bpd"); }},
      {"holdout_days", [](core::Json& r) { r["forecasts"]["W-002"].erase("holdout_days"); }},
      {"reason", [](core::Json& r) { r["forecasts"]["&<b>"].erase("reason"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // A fresh result for each case keeps the removals from adding up.
    core::Json result = two_well_result();
    c.remove(result);
    try {
      // Reaching the next line means nothing was thrown; another exception type leaves the try
      // block and fails the test.
      reports::export_docx(result);
      ADD_FAILURE() << "no failure";
    } catch (const core::MissingKey& error) {
      EXPECT_EQ(error.key(), c.key);
    }
  }
}

TEST(WordReport, UnavailableForecastNeedsOnlyItsReason) {
  core::Json result = two_well_result();
  // Replaces the whole forecast object, so nothing but these two members is left to read.
  result["forecasts"]["&<b>"] = {{"available", false}, {"reason", "Too few days."}};
  EXPECT_EQ(body_outline(reports::export_docx(result))[16], "Normal: Too few days.");
}
}  // namespace

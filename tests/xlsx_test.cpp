/*
 * Exports sample production results to XLSX bytes, unpacks those bytes and checks the XML parts
 * inside. Most tests take the same path: `sample` builds a JSON result with awkward names and
 * values, `reports::export_xlsx` writes it, and `WorkbookView` follows the package's relationships
 * to the sheet, style or chart in question. Expected cell references are tied to the order of rows
 * and members in the sample, so a change there moves the references here. The last tests damage
 * the input instead and check the sentence or key in the exception.
 */
#include "reports/xlsx.hpp"

#include "core/analysis.hpp"
#include "core/demo.hpp"
#include "core/errors.hpp"
#include "core/settings.hpp"
#include "support/core_properties.hpp"
#include "support/sample_result.hpp"
#include "support/zip_read.hpp"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {
using Xml = std::unique_ptr<pugi::xml_document>;

const std::string LONG_HEADER(58, 'h');  // 58 characters: the widest a column gets

// A parse failure is recorded without stopping the test, and the document still comes back.
// Lookups that find nothing in it then yield null nodes and empty strings, so the checks after it
// may fail as well.
Xml parse(const std::string& xml, const std::string& name) {
  auto doc = std::make_unique<pugi::xml_document>();
  const pugi::xml_parse_result parsed = doc->load_buffer(xml.data(), xml.size());
  if (!parsed) ADD_FAILURE() << name << " is not well-formed: " << parsed.description();
  return doc;
}

// A value is the raw text stored in the file, not what a spreadsheet would display: 0.001 under
// "#,##0.00" is still "0.001" here. A default-made Cell stands for an absent one, and the tests
// write it as {}.
struct Cell {
  std::string kind;  // "text", "bool", "number" or "" when the cell is absent
  std::string value;
  std::string format;
};

// Reads sheets of an XLSX file by name, the way a spreadsheet program resolves them.
class WorkbookView {
 public:
  // The bytes must be in place before the first call of `part`, which reads them. Shared strings
  // are looked for in the entry list first because a workbook may have none; `strings_` then stays
  // an empty document.
  explicit WorkbookView(std::string bytes) : bytes_(std::move(bytes)) {
    workbook_ = part("xl/workbook.xml");
    styles_ = part("xl/styles.xml");
    for (const std::string& name : testing_support::zip_entry_names(bytes_)) {
      if (name == "xl/sharedStrings.xml") strings_ = part(name);
    }
  }

  // Unpacks and parses anew on each call, and the caller owns the document. Nodes taken from it
  // are only handles, so keep the returned pointer for as long as they are in use.
  Xml part(const std::string& name) const {
    return parse(testing_support::read_zip_entry(bytes_, name), name);
  }

  // The order of the sheet elements in the workbook part is the order of the tabs, so a caller can
  // compare order as well as names.
  std::vector<std::string> sheet_names() const {
    std::vector<std::string> names;
    for (const pugi::xml_node& sheet :
         workbook_->child("workbook").child("sheets").children("sheet")) {
      names.emplace_back(sheet.attribute("name").as_string());
    }
    return names;
  }

  // Goes from the sheet's name to its `r:id`, and from there through the workbook's relationships
  // to a file, because the number in a file name need not follow the tab order. The name sits in
  // double quotes inside the XPath query, so it must not contain one itself.
  std::string sheet_path(const std::string& name) const {
    const std::string id = workbook_->select_node(("//sheet[@name=\"" + name + "\"]").c_str())
                               .node()
                               .attribute("r:id")
                               .as_string();
    return "xl/" + target_of("xl/_rels/workbook.xml.rels", id);
  }

  Xml sheet(const std::string& name) const { return part(sheet_path(name)); }

  // The target of relationship `id` in `rels`, relative to the folder of the part it serves.
  std::string target_of(const std::string& rels, const std::string& id) const {
    // The parsed document is a temporary that lives until the end of this return statement. The
    // target is copied into the returned string before then, so no pointer into the document gets
    // out.
    return part(rels)
        ->select_node(("//*[@Id='" + id + "']").c_str())
        .node()
        .attribute("Target")
        .as_string();
  }

  // Finds a cell by its reference and resolves its text and number format. The result holds
  // copies, so the sheet may be a temporary, as in `book.cell(*book.sheet(name), ref)`.
  Cell cell(const pugi::xml_document& sheet, const std::string& ref) const {
    const pugi::xml_node c = sheet.select_node(("//c[@r='" + ref + "']").c_str()).node();
    if (!c) return {};
    const std::string type = c.attribute("t").as_string();
    // A cell without an `s` attribute uses style 0.
    const std::string format = number_format(c.attribute("s").as_int(0));
    if (type == "inlineStr")
      return {.kind = "text", .value = text_of(c.child("is")), .format = format};
    // A shared text is stored as a position in the string table, counted from 0: a `v` of 2 means
    // the third child of `sst`. The lambda's own counter `i` goes up once for each child visited.
    if (type == "s") {
      const pugi::xml_node item = strings_->child("sst").find_child(
          [&, i = 0](pugi::xml_node) mutable { return i++ == c.child("v").text().as_int(); });
      return {.kind = "text", .value = text_of(item), .format = format};
    }
    // Numbers usually carry no `t` attribute at all, so whatever is neither a text nor "b" counts
    // as a number. Booleans keep their stored form, "0" or "1".
    return {.kind = type == "b" ? "bool" : "number",
            .value = c.child("v").text().get(),
            .format = format};
  }

  // Style indexes count from 0 but XPath positions count from 1, so style 0 is `xf[1]`.
  pugi::xml_node cell_style(int index) const {
    return styles_->select_node(("//cellXfs/xf[" + std::to_string(index + 1) + "]").c_str()).node();
  }

  pugi::xml_node styles() const { return styles_->document_element(); }

 private:
  // Rich text is split into runs with a `t` element each; joining them in document order gives the
  // whole text.
  static std::string text_of(const pugi::xml_node& node) {
    std::string text;
    for (const pugi::xpath_node& t : node.select_nodes(".//t")) text += t.node().text().get();
    return text;
  }

  // Maps a style to its format code. Id 0 is the built-in General format, which has no `numFmt`
  // element. Other ids are looked up among the declared formats, and one that is not declared
  // there gives "".
  std::string number_format(int style) const {
    const int id = cell_style(style).attribute("numFmtId").as_int(0);
    if (id == 0) return "General";
    const std::string query = "//numFmt[@numFmtId='" + std::to_string(id) + "']";
    return styles_->select_node(query.c_str()).node().attribute("formatCode").as_string();
  }

  std::string bytes_;
  Xml workbook_;
  Xml styles_;
  Xml strings_ = std::make_unique<pugi::xml_document>();
};

// A well's name appears in three places: as a member of the well, as a member of each of its rows
// and as a key of the forecasts. They have to change together, or the forecast would no longer
// belong to a listed well.
void rename_well(core::Json& result, const std::string& from, const std::string& to) {
  for (core::Json& well : result["wells"]) {
    if (well["well"] == from) well["well"] = to;
  }
  for (core::Json& row : result["rows"]) {
    if (row["well"] == from) row["well"] = to;
  }
  // A key cannot be changed in place, so the object is built again with the one key swapped.
  core::Json forecasts = core::Json::object();
  for (const auto& [well, forecast] : result["forecasts"].items())
    forecasts[well == from ? to : well] = forecast;
  result["forecasts"] = forecasts;
}

// Every analysed row gets two extra input columns after `well`: "=extra" and a long name.
void add_extra_columns(core::Json& result) {
  // Counts over the rows of both wells together, so only the first row gets "@tag" and only the
  // second gets null; the others get 7. On the sheet these are C2, C3 and from C4 down.
  int index = 0;
  for (core::Json& row : result["rows"]) {
    // Assigning a new member to the existing row would not put it right after `well`, so the row
    // is copied member by member and the extras are slipped in at that point.
    core::Json with_extra = core::Json::object();
    for (const auto& [name, value] : row.items()) {
      with_extra[name] = value;
      if (name != "well") continue;
      with_extra["=extra"] = index == 0   ? core::Json("@tag")
                             : index == 1 ? core::Json()
                                          : core::Json(7);
      with_extra[LONG_HEADER + "xyz"] = "x";  // over 58 characters: still 60 wide
    }
    row = with_extra;
    ++index;
  }
}

// Two wells over ten days: "W-001" without a forecast, "=W2" with a three-day one; analysed
// rows carry extra columns; one warning that a spreadsheet would read as a formula.
core::Json sample() {
  // Two wells of ten days give 20 analysed rows, which fill sheet rows 2 to 21 below the header.
  core::Json result = testing_support::sample_result(2, 10);
  rename_well(result, "W-002", "=W2");
  add_extra_columns(result);
  result["warnings"] = {"+3 wells flagged"};
  result["settings"]["anomaly_fraction"] = 0.001;
  // Stored as 0.0 and not 0, because the writer has to tell a real from an integer: K2 on the
  // Wells sheet must show "0" with the two-decimal format.
  result["wells"][0]["potential_gap_bpd"] = 0.0;
  // The second entry lands in sheet row 3, so M3 must be absent while M4, from the next entry,
  // keeps its place in the same column.
  result["rows"][1].erase("gor_scf_stb");
  return result;
}

TEST(Workbook, SheetsComeInOrderAndForecastOnlyWhenAvailable) {
  const std::vector<std::string> six = {"Summary",       "Wells",    "Daily totals",
                                        "Analyzed data", "Settings", "Notes"};
  std::vector<std::string> seven = six;
  seven.push_back("Forecast");
  EXPECT_EQ(WorkbookView(reports::export_xlsx(sample())).sheet_names(), seven);

  core::Json none = sample();
  // "=W2" is the sample's only well with a forecast. Once it is marked unavailable no forecast
  // rows are left, and the sheet must vanish rather than stay empty.
  none["forecasts"]["=W2"] = {
      {"available", false},
      {"reason", "At least 40 daily rows and 30 positive oil days required."}};
  EXPECT_EQ(WorkbookView(reports::export_xlsx(none)).sheet_names(), six);
}

// Covers how each kind of JSON value is stored. Integers and texts keep the General format, reals
// get "#,##0.00" even when whole, and null or missing members leave no cell at all.
TEST(Workbook, CellsHoldTheValueKinds) {
  const WorkbookView book(reports::export_xlsx(sample()));
  struct Case {
    const char* sheet;
    const char* ref;
    Cell want;
    const char* why;
  };
  const Case cases[] = {
      {"Summary", "A1", {"text", "oil_bbl", "General"}, "header is the first row's member name"},
      {"Summary", "D2", {"number", "2", "General"}, "integer well_count"},
      {"Settings", "B2", {"number", "30", "General"}, "integer setting"},
      {"Settings", "E2", {"number", "3", "#,##0.00"}, "whole real 3.0 keeps the real format"},
      {"Settings", "F2", {"number", "0.001", "#,##0.00"}, "small real keeps its value"},
      {"Settings", "A3", {}, "one row of values only"},
      {"Wells", "B2", {"text", "2025-01-10", "General"}, "dates stay text"},
      {"Wells", "C2", {"number", "10", "General"}, "records"},
      {"Wells", "K2", {"number", "0", "#,##0.00"}, "gap floored to 0.0 is a real"},
      {"Wells", "K3", {}, "null gap"},
      {"Analyzed data", "C1", {"text", "'=extra", "General"}, "extra column keeps its place"},
      {"Analyzed data", "C2", {"text", "'@tag", "General"}, "extra text value"},
      {"Analyzed data", "C3", {}, "extra null value"},
      {"Analyzed data", "C4", {"number", "7", "General"}, "extra integer value"},
      {"Analyzed data", "H2", {"number", "24", "General"}, "integer uptime_hours"},
      {"Analyzed data", "O2", {"bool", "0", "General"}, "anomaly false"},
      {"Analyzed data", "O9", {"bool", "1", "General"}, "anomaly true"},
      {"Analyzed data", "M3", {}, "member missing from the entry"},
      {"Analyzed data", "M4", {"number", "", "#,##0.00"}, "same member present in the next entry"},
      {"Forecast", "A1", {"text", "well", "General"}, "forecast rows start with the well"},
      {"Forecast", "F1", {"text", "holdout_mae_bpd", "General"}, "then the day, then the errors"},
      {"Forecast", "F4", {"number", "12.25", "#,##0.00"}, "errors repeat on every day"},
      {"Forecast", "H1", {}, "seven members"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.sheet) + "!" + c.ref + ": " + c.why);
    const Cell got = book.cell(*book.sheet(c.sheet), c.ref);
    EXPECT_EQ(got.kind, c.want.kind);
    // An empty expected value means it is not compared. M4 relies on this: only its kind and
    // format matter. For absent cells the empty kind already decides.
    if (!c.want.value.empty()) {
      EXPECT_EQ(got.value, c.want.value);
    }
    EXPECT_EQ(got.format, c.want.format);
  }
}

// The apostrophe is expected as a real character in the stored text. B12 is the first row of the
// second well: the header takes row 1 and the ten days of W-001 take rows 2 to 11.
TEST(Workbook, TextsThatLookLikeFormulasGetAnApostrophe) {
  const WorkbookView book(reports::export_xlsx(sample()));
  struct Case {
    const char* sheet;
    const char* ref;
    const char* want;
  };
  const Case cases[] = {
      {"Wells", "A2", "W-001"},  // a hyphen after the first character changes nothing
      {"Wells", "A3", "'=W2"},    {"Analyzed data", "B12", "'=W2"},
      {"Forecast", "A2", "'=W2"}, {"Notes", "A3", "'+3 wells flagged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.sheet) + "!" + c.ref);
    const Cell got = book.cell(*book.sheet(c.sheet), c.ref);
    EXPECT_EQ(got.kind, "text");
    EXPECT_EQ(got.value, c.want);
  }
}

TEST(Workbook, EverySheetHasFrozenHeaderFilterAndHeaderStyle) {
  const WorkbookView book(reports::export_xlsx(sample()));
  struct Case {
    const char* sheet;
    const char* used_range;
    double header_height;
  };
  // The filter must span the header and the data: Daily totals ends at row 11 for ten days,
  // Analyzed data at row 21 for 20 rows, and Forecast at row 4 for three days.
  const Case cases[] = {
      {"Summary", "A1:G2", 32},        {"Wells", "A1:L3", 32},    {"Daily totals", "A1:E11", 32},
      {"Analyzed data", "A1:P21", 32}, {"Settings", "A1:F2", 32}, {"Notes", "A1:A6", 45},
      {"Forecast", "A1:G4", 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sheet);
    const Xml sheet = book.sheet(c.sheet);
    // One frozen column and one frozen row leave B2 as the first cell that scrolls.
    const pugi::xml_node pane = sheet->select_node("//sheetView/pane").node();
    EXPECT_STREQ(pane.attribute("topLeftCell").as_string(), "B2");
    EXPECT_STREQ(pane.attribute("state").as_string(), "frozen");
    EXPECT_EQ(pane.attribute("xSplit").as_int(), 1);
    EXPECT_EQ(pane.attribute("ySplit").as_int(), 1);
    EXPECT_STREQ(sheet->select_node("//autoFilter").node().attribute("ref").as_string(),
                 c.used_range);
    EXPECT_EQ(sheet->select_node("//row[@r='1']").node().attribute("ht").as_double(),
              c.header_height);

    // The header's look takes two steps: the cell's `s` picks a style, and that style's `fontId`
    // and `fillId` are positions, counted from 0, in the `fonts` and `fills` lists.
    const pugi::xml_node header =
        book.cell_style(sheet->select_node("//c[@r='A1']").node().attribute("s").as_int());
    EXPECT_TRUE(header.child("alignment").attribute("wrapText").as_bool());
    const pugi::xml_node styles = book.styles();
    const pugi::xml_node font = styles.child("fonts").find_child(
        [&, i = 0](pugi::xml_node) mutable { return i++ == header.attribute("fontId").as_int(); });
    EXPECT_TRUE(font.child("b"));
    EXPECT_STREQ(font.child("color").attribute("rgb").as_string(), "FFFFFFFF");
    const pugi::xml_node fill = styles.child("fills").find_child(
        [&, i = 0](pugi::xml_node) mutable { return i++ == header.attribute("fillId").as_int(); });
    EXPECT_STREQ(fill.child("patternFill").attribute("patternType").as_string(), "solid");
    EXPECT_STREQ(fill.child("patternFill").child("fgColor").attribute("rgb").as_string(),
                 "FF071D35");
  }
}

// Widths are stored with the padding a spreadsheet adds; the whole part is the width asked for.
double stored_width(const pugi::xml_document& sheet, int column) {
  // A `col` element can cover a range from `min` to `max`; this finds only one that begins at the
  // column. With no match the width comes out as 0.
  const std::string query = "//col[@min='" + std::to_string(column) + "']";
  return std::floor(sheet.select_node(query.c_str()).node().attribute("width").as_double());
}

// A width is the header's length plus 2, held between 18 and 60: 16 characters give 18, 17 give
// 19, and 61 would give 63 but are cut to 60.
TEST(Workbook, ColumnWidthsFollowTheHeaderLength) {
  const WorkbookView book(reports::export_xlsx(sample()));
  const Xml analyzed = book.sheet("Analyzed data");
  struct Case {
    int column;
    double want;
    const char* header;
  };
  const Case cases[] = {
      {1, 18, "date: short headers get the minimum"},
      {10, 18, "water_volume_bbl: 16 characters"},
      {14, 19, "net_oil_water_usd: 17 characters"},
      {4, 60, "61 characters: capped"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    EXPECT_EQ(stored_width(*analyzed, c.column), c.want);
  }

  const Xml notes = book.sheet("Notes");
  EXPECT_EQ(stored_width(*notes, 1), 100);
  // Each note, header included, must wrap and have the taller row, since the column stays at 100
  // however long a text is.
  for (int row = 1; row <= 6; ++row) {
    SCOPED_TRACE(row);
    const std::string ref = "A" + std::to_string(row);
    const pugi::xml_node c = notes->select_node(("//c[@r='" + ref + "']").c_str()).node();
    EXPECT_TRUE(book.cell_style(c.attribute("s").as_int())
                    .child("alignment")
                    .attribute("wrapText")
                    .as_bool());
    EXPECT_EQ(c.parent().attribute("ht").as_double(), 45);
  }
}

// Walks the package as a reader would: sheet to drawing to chart, each hop through the
// relationships file of the part before it.
TEST(Workbook, DailySheetCarriesTheLineChartAtG2) {
  const WorkbookView book(reports::export_xlsx(sample()));
  const std::string sheet_path = book.sheet_path("Daily totals");
  const std::string drawing_id =
      book.sheet("Daily totals")->select_node("//drawing").node().attribute("r:id").as_string();
  // The relationships of a part sit in a `_rels` folder beside it, under the part's file name plus
  // ".rels". Only the name after the last slash is needed here.
  const std::string rels =
      "xl/worksheets/_rels/" + sheet_path.substr(sheet_path.rfind('/') + 1) + ".rels";
  const std::string drawing_path =
      "xl/drawings/" + book.target_of(rels, drawing_id).substr(12);  // "../drawings/"
  const Xml drawing = book.part(drawing_path);

  const pugi::xml_node anchor = drawing->select_node("//xdr:twoCellAnchor").node();
  const pugi::xml_node from = anchor.child("xdr:from");
  const pugi::xml_node to = anchor.child("xdr:to");
  EXPECT_EQ(from.child("xdr:col").text().as_int(), 6);  // G, counted from 0
  EXPECT_EQ(from.child("xdr:row").text().as_int(), 1);  // row 2
  // Columns from G and rows from 3 keep the default 64 x 20 px; 9,525 EMU per pixel at 96 dpi.
  const double width_px = 64.0 * (to.child("xdr:col").text().as_int() - 6) +
                          to.child("xdr:colOff").text().as_double() / 9525;
  const double height_px = 20.0 * (to.child("xdr:row").text().as_int() - 1) +
                           to.child("xdr:rowOff").text().as_double() / 9525;
  // Centimetres become pixels at 96 dpi: 25 / 2.54 x 96 = 944.88 and 12 / 2.54 x 96 = 453.54. The
  // tolerance of one pixel allows for rounding in the anchor.
  EXPECT_NEAR(width_px, 944.88, 1.0);   // 25 cm
  EXPECT_NEAR(height_px, 453.54, 1.0);  // 12 cm

  const std::string chart_id =
      anchor.select_node(".//c:chart").node().attribute("r:id").as_string();
  const std::string drawing_rels = "xl/drawings/_rels/" + drawing_path.substr(12) + ".rels";
  const Xml chart =
      book.part("xl/charts/" + book.target_of(drawing_rels, chart_id).substr(10));  // "../charts/"
  const pugi::xml_node line_chart = chart->select_node("//c:plotArea/c:lineChart").node();
  // Stops the test here, since without the line chart the series checks below would only repeat
  // the same failure.
  ASSERT_TRUE(line_chart);
  std::vector<std::string> references;
  for (const pugi::xml_node& series : line_chart.children("c:ser")) {
    // Name, categories and values of one series, in that order. A missing path adds an empty
    // string, so the list keeps its length and the comparison shows the gap.
    for (const char* path : {"c:tx//c:f", "c:cat//c:f", "c:val//c:f"}) {
      references.emplace_back(series.select_node(path).node().text().get());
    }
  }
  const std::vector<std::string> want = {
      "'Daily totals'!$B$1", "'Daily totals'!$A$2:$A$11", "'Daily totals'!$B$2:$B$11",
      "'Daily totals'!$C$1", "'Daily totals'!$A$2:$A$11", "'Daily totals'!$C$2:$C$11",
  };
  EXPECT_EQ(references, want);
  // Oil and water in the colours the report charts give them, so a reader never swaps the two.
  std::vector<std::string> colours;
  for (const pugi::xml_node& series : line_chart.children("c:ser"))
    colours.emplace_back(
        series.select_node("c:spPr/a:ln//a:srgbClr").node().attribute("val").as_string());
  EXPECT_EQ(colours, (std::vector<std::string>{"0693E3", "66778A"}));
  EXPECT_STREQ(chart->select_node("//c:valAx/c:numFmt").node().attribute("formatCode").as_string(),
               "#,##0");
  EXPECT_STREQ(chart->select_node("/c:chartSpace/c:chart/c:title//a:t").node().text().get(),
               "Field daily volumes");
  EXPECT_STREQ(chart->select_node("//c:catAx/c:title//a:t").node().text().get(), "Date");
  EXPECT_STREQ(chart->select_node("//c:valAx/c:title//a:t").node().text().get(), "bbl/day");
}

// Headers come from the first entry's member names, so an empty list has nothing to write: no
// header, frozen pane, filter or chart. The sheet itself must still exist under its name.
TEST(Workbook, EmptyListsGiveBlankSheets) {
  core::Json result = sample();
  result["wells"] = core::Json::array();
  result["daily"] = core::Json::array();
  const WorkbookView book(reports::export_xlsx(result));
  for (const char* name : {"Wells", "Daily totals"}) {
    SCOPED_TRACE(name);
    const Xml sheet = book.sheet(name);
    EXPECT_FALSE(sheet->select_node("//row"));
    EXPECT_FALSE(sheet->select_node("//pane"));
    EXPECT_FALSE(sheet->select_node("//autoFilter"));
    EXPECT_FALSE(sheet->select_node("//drawing"));
  }
}

TEST(Workbook, NotesCleanWhatTheFormatCannotHold) {
  core::Json result = sample();
  result.erase("provenance");
  // The control character in front of "=" has to be dropped before the formula check, or the text
  // would reach the cell without its apostrophe. The stray byte becomes U+FFFD.
  result["warnings"] = {std::string("\x01=bell\x07 and \xFF byte"), std::string(40000, 'x')};
  const WorkbookView book(reports::export_xlsx(result));
  const Xml notes = book.sheet("Notes");
  EXPECT_EQ(book.cell(*notes, "A2").value, "Provenance: User imported data");
  EXPECT_EQ(book.cell(*notes, "A3").value, "'=bell and \xEF\xBF\xBD byte");
  EXPECT_EQ(book.cell(*notes, "A4").value, std::string(32767, 'x'));  // the most a cell holds
}

TEST(Workbook, CorePropertiesNameTheDataItsProvenanceAndTheTimeOfWriting) {
  // The lambda narrows `export_xlsx`, which can also take a second argument, to a call with the
  // result alone.
  testing_support::expect_core_properties(
      [](const core::Json& result) { return reports::export_xlsx(result); },
      "Production surveillance data");
}

// The refusal's sentence, or "" when the workbook was written.
std::string refusal(const std::function<std::string()>& write) {
  // Only a ValueError is turned into text; an exception of an unrelated type leaves this function
  // and fails the test.
  try {
    write();
  } catch (const core::ValueError& error) {
    return error.what();
  }
  return "";
}

constexpr double INF = std::numeric_limits<double>::infinity();

// The sentence must name the column as the sheet heads it, which can differ from the JSON member:
// `mae_bpd` is reported as holdout_mae_bpd. Damage is tried both in the JSON and in the typed
// result passed beside it.
TEST(Workbook, NumbersNoCellCanHoldRefuseTheWorkbookAndNameTheirColumn) {
  struct Case {
    const char* column;
    std::function<void(core::Json&)> damage;
  };
  const Case cases[] = {
      {"oil_bbl", [](core::Json& r) { r["totals"]["oil_bbl"] = std::nan(""); }},
      {"recent_oil_bpd", [](core::Json& r) { r["wells"][1]["recent_oil_bpd"] = INF; }},
      {"oil_bbl", [](core::Json& r) { r["daily"][2]["oil_bbl"] = -INF; }},
      {"holdout_mae_bpd", [](core::Json& r) { r["forecasts"]["W-002"]["mae_bpd"] = INF; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    // Uses the plain sample, not `sample()`, so the second well is still called "W-002" when the
    // last case looks up its forecast.
    core::Json result = testing_support::sample_result(3, 60);
    c.damage(result);
    EXPECT_EQ(refusal([&] { return reports::export_xlsx(result); }),
              std::string("A spreadsheet cannot hold the infinite or undefined number in ") +
                  c.column + ".");
  }

  // An oil price of 1e308 overflows every row's net value in the analysis itself.
  core::Json settings = core::Json::object();
  settings["oil_price_usd_bbl"] = 1e308;
  const core::AnalysisResult typed =
      core::analyze(core::load_csv(core::demo_csv()), core::settings_from_json(settings));
  const core::Json summary = core::summary_json(typed);
  EXPECT_EQ(refusal([&] { return reports::export_xlsx(summary, &typed); }),
            "A spreadsheet cannot hold the infinite or undefined number in net_oil_water_usd.");

  // One row in the middle, where the rows' sheet is written apart from the workbook writer.
  core::AnalysisResult middle = core::analyze(core::load_csv(core::demo_csv()), core::Settings{});
  // Index 300 needs demo data of more than 300 rows.
  middle.rows.gas_volume_mscf[300] = std::nan("");
  EXPECT_EQ(refusal([&] { return reports::export_xlsx(core::summary_json(middle), &middle); }),
            "A spreadsheet cannot hold the infinite or undefined number in gas_volume_mscf.");
}

// The error carries the bare member name without its path, so "rows" is expected both for the
// top-level list and for the one inside a forecast.
TEST(Workbook, MissingMembersFailWithTheirName) {
  struct Case {
    const char* key;
    void (*remove)(core::Json&);
  };
  const Case cases[] = {
      {"totals", [](core::Json& r) { r.erase("totals"); }},
      {"wells", [](core::Json& r) { r.erase("wells"); }},
      {"daily", [](core::Json& r) { r.erase("daily"); }},
      {"rows", [](core::Json& r) { r.erase("rows"); }},
      {"settings", [](core::Json& r) { r.erase("settings"); }},
      {"warnings", [](core::Json& r) { r.erase("warnings"); }},
      {"notes", [](core::Json& r) { r.erase("notes"); }},
      {"forecasts", [](core::Json& r) { r.erase("forecasts"); }},
      {"available", [](core::Json& r) { r["forecasts"]["W-001"].erase("available"); }},
      {"rows", [](core::Json& r) { r["forecasts"]["=W2"].erase("rows"); }},
      {"mae_bpd", [](core::Json& r) { r["forecasts"]["=W2"].erase("mae_bpd"); }},
      {"naive_mae_bpd", [](core::Json& r) { r["forecasts"]["=W2"].erase("naive_mae_bpd"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // A fresh sample for each case, so that removals do not add up and the first missing key is
    // the one under test.
    core::Json result = sample();
    c.remove(result);
    // The catch is written out because the exception's key has to be compared, not just its type.
    try {
      reports::export_xlsx(result);
      ADD_FAILURE() << "no failure";
    } catch (const core::MissingKey& error) {
      EXPECT_EQ(error.key(), c.key);
    }
  }
}
}  // namespace

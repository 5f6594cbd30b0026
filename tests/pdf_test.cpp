/*
 * Exports PDF reports from sample results and reads them back with the poppler command-line tools,
 * so the checks bear on what a reader of the file would see. Most tests take one path: build a
 * result, alter its JSON, export it, turn the bytes into page texts, then look for phrases. White
 * space is usually squeezed out of both sides first, because line wrapping and column gaps depend
 * on layout; the tests on wrapping, font width and footers keep the printed lines instead. The
 * file identifier is checked on the raw bytes, and missing members are checked through the
 * exception alone.
 */
#include "reports/pdf.hpp"

#include "support/installed_fonts.hpp"
#include "support/sample_result.hpp"
#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {
using core::Json;

// Registers the environment while globals are initialised, so it is in place before the first test
// runs. GoogleTest takes ownership of the pointer, and nothing here may delete it.
const auto* const FONTS =
    testing::AddGlobalTestEnvironment(new testing_support::InstalledFontsOnly);

// Both lists are in page order, so index 0 is page 1. They come from two different tools, which is
// why a test compares their lengths before relying on them.
struct Extracted {
  std::vector<std::string> pages;       // text of each page, laid out as printed
  std::vector<std::string> page_sizes;  // "595 x 842" for each page
};

// Needs pdftotext and pdfinfo on the path and a shell that understands single quotes. It throws
// when either tool reports failure, so a damaged PDF fails the test rather than giving an empty
// list of pages.
Extracted extract(const std::string& pdf) {
  testing_support::TempDir dir;
  const auto file = dir.path() / "report.pdf";
  // The stream is a temporary, so it is flushed and closed at the end of this statement. A named
  // stream could still hold bytes in its buffer when pdftotext opens the file.
  std::ofstream(file, std::ios::binary) << pdf;
  const std::string quoted = "'" + file.string() + "'";
  const std::string text = (dir.path() / "report.txt").string();
  const std::string info = (dir.path() / "info.txt").string();
  // The -layout option keeps the cells of a table row on one text line, which the row and footer
  // checks depend on. The page range makes pdfinfo print a size line for each page instead of one
  // for the document.
  if (std::system(("pdftotext -layout " + quoted + " '" + text + "'").c_str()) != 0 ||
      std::system(("pdfinfo -f 1 -l 9999 " + quoted + " > '" + info + "'").c_str()) != 0)
    throw std::runtime_error("poppler-utils cannot read the report");
  Extracted out;
  const std::string all = testing_support::read_file(text);
  // pdftotext ends each page with a form feed, the last one too, so every feed closes a page and
  // nothing after the final one is kept. For "a\fb\f" the pages are "a" and "b".
  for (std::size_t start = 0, end; (end = all.find('\f', start)) != std::string::npos;
       start = end + 1)
    out.pages.push_back(all.substr(start, end - start));
  const std::string sizes = testing_support::read_file(info);
  // Matches a line such as "Page    1 size: 595 x 842 pts (A4)" and captures "595 x 842". The page
  // number is optional to no one: without it the line does not match.
  const std::regex size_line(R"(Page +\d+ size: +([\d.]+ x [\d.]+) pts)");
  for (std::sregex_iterator it(sizes.begin(), sizes.end(), size_line), end; it != end; ++it)
    out.page_sizes.push_back((*it)[1]);
  return out;
}

// Text without any white space, so wrapped lines and table columns compare as one run.
std::string squeezed(const std::string& text) {
  std::string out;
  for (char c : text)
    if (!std::isspace(static_cast<unsigned char>(c))) out += c;
  return out;
}

// Position after `wanted` found at or after `from` in the squeezed `text`, or npos.
std::size_t find_after(const std::string& text, const std::string& wanted, std::size_t from) {
  // Only `wanted` is squeezed here, so `text` must be squeezed already. Looking for "Well per" in
  // "Wellperformance" from 0 finds "Wellper" at 0 and returns 7.
  const std::size_t at = text.find(squeezed(wanted), from);
  return at == std::string::npos ? at : at + squeezed(wanted).size();
}

// Each search starts where the last match ended, so the pieces must follow one another without
// overlapping, and a piece listed twice must occur twice. Other text may stand between them. The
// ASSERT leaves only this helper: the calling test carries on after a failure.
void expect_in_order(const std::string& text, const std::vector<std::string>& wanted) {
  const std::string flat = squeezed(text);
  std::size_t at = 0;
  for (const std::string& piece : wanted) {
    const std::size_t next = find_after(flat, piece, at);
    ASSERT_NE(next, std::string::npos) << "missing or out of order: " << piece;
    at = next;
  }
}

// Skips trailing blanks and newlines, then cuts after the newline before them. In "a\nb 3\n\n" the
// last visible character is at 4 and the newline before it at 1, which gives "b 3". A page without
// a newline is taken from its start, and an empty page gives an empty string.
std::string last_line(const std::string& page) {
  std::size_t end = page.find_last_not_of(" \n");
  std::size_t start = page.rfind('\n', end);
  return page.substr(start == std::string::npos ? 0 : start + 1,
                     end + 1 - (start == std::string::npos ? 0 : start + 1));
}

TEST(PdfReport, SectionsTextsAndFootersInOrder) {
  const Extracted pdf = extract(reports::export_pdf(testing_support::sample_result(4, 150)));
  // An ASSERT, because pages 1 and 2 are indexed below without a bounds check.
  ASSERT_GE(pdf.pages.size(), 3u);
  ASSERT_EQ(pdf.page_sizes.size(), pdf.pages.size());
  for (const std::string& size : pdf.page_sizes) EXPECT_EQ(size, "595 x 842");

  std::string all;
  for (const std::string& page : pdf.pages) all += page;
  expect_in_order(
      all,
      {
          "Kelvaro Duneglass",
          "Production surveillance report",
          "Data provenance: Synthetic demonstration data",
          "4 wells | 600 daily records | Rate basis: calendar_day",
          "Oil volume: 217,881.8 bbl. Water volume: 116,760.0 bbl. Gas volume: 300,000.0 Mscf.",
          "Data quality and interpretation",
          "Well W-001 has fewer than 40 daily rows; its forecast is not available.",
          "Anomaly score is a model decision score, not a failure probability.",
          "It is not proven recoverable production.",
          "gas revenue, capex, taxes and other opex are excluded.",
          "Well performance",
          "Well",
          "Recent oil",
          "Uptime",
          "Gap",
          "Anomaly",
          "W-001 223.0 97.2 0.0 1",
          "W-002 240.4 96.2 N/A 1",
          "W-004 321.6 94.2 30.0 1",
          "Forecast validation and assumptions",
          "W-001",
          "At least 40 daily rows and 30 positive oil days required.",
          "W-002",
          "Chronological holdout: 14 days. Model MAE: 12.2 bbl/day. Seven-day mean baseline MAE: "
          "20.0 "
          "bbl/day. Model beats baseline: True.",
          "No future shut-ins or operating changes.",
          "W-003",
          "Model beats baseline: False.",
          "Analysis settings",
          "rate_basis: calendar_day",
          "baseline_days: 30",
          "forecast_days: 3",
          "oil_price_usd_bbl: 65.0",
          "water_cost_usd_bbl: 3.0",
          "anomaly_fraction: 0.05",
      });
  // The two page breaks open the second and third sections.
  EXPECT_EQ(squeezed(pdf.pages[1]).rfind("Wellperformance", 0), 0u);
  // A result of 0 from rfind with position 0 means the page starts with the phrase, so the section
  // heading is the first text on its page.
  EXPECT_EQ(squeezed(pdf.pages[2]).rfind("Forecastvalidationandassumptions", 0), 0u);
  EXPECT_EQ(squeezed(pdf.pages[2]).find("Chronologicalholdout:14days.ModelMAE:11.2"),
            std::string::npos)
      << "the unavailable forecast has no holdout sentence";

  for (std::size_t i = 0; i < pdf.pages.size(); ++i) {
    SCOPED_TRACE(i + 1);
    const std::string footer = last_line(pdf.pages[i]);
    EXPECT_EQ(footer.find("Kelvaro | "), 0u) << footer;
    // The space before the number matters: a footer ending in "11" also ends in "1", but not in "
    // 1".
    EXPECT_TRUE(footer.ends_with(" " + std::to_string(i + 1))) << footer;
  }
}

// Sixty rows are too many for one page, so the table has to break. `well` is the next row expected
// and runs on from page to page, which checks the order of the rows as well as their presence.
TEST(PdfReport, TableContinuesUnderItsHeaderOnTheNextPage) {
  const Extracted pdf = extract(reports::export_pdf(testing_support::sample_result(60, 10)));
  // The table starts on page 2 and ends before the forecast section.
  std::vector<std::string> table_pages;
  for (std::size_t i = 1; i < pdf.pages.size(); ++i) {
    // The forecast section names wells too, so its pages must stay out of the search for table
    // rows.
    if (squeezed(pdf.pages[i]).find("Forecastvalidation") != std::string::npos) break;
    table_pages.push_back(squeezed(pdf.pages[i]));
  }
  ASSERT_GE(table_pages.size(), 2u);
  std::size_t well = 1;
  for (const std::string& page : table_pages) {
    const std::size_t header = page.find("WellRecentoilUptimeGapAnomaly(bbl/day)(%)(bbl/day)days");
    ASSERT_NE(header, std::string::npos) << "every table page repeats the header";
    char id[8];
    std::snprintf(id, sizeof id, "W-%03zu", well);
    EXPECT_GT(page.find(id), header) << "the page's first row follows its header";
    // Moves on while the next id is on this page and leaves `well` at the first id that is not. If
    // a page ends with W-040, the next page is expected to open with W-041. Padding to three
    // digits keeps one id from being the start of another.
    while (well <= 60) {
      std::snprintf(id, sizeof id, "W-%03zu", well);
      if (page.find(id) == std::string::npos) break;
      ++well;
    }
  }
  // After the row of well 60 the counter stands at 61. A lost row would hold it at that row's
  // number, since no later id is tried before it is found.
  EXPECT_EQ(well, 61u) << "every well has its row, in order";
}

// Past REPORT_ENTRIES wells the per-well lists stop with a sentence; the workbook holds them all.
TEST(PdfReport, LongWellListsStopAtTheReportLimit) {
  // The two counts lie on either side of the limit: 2000 must be listed in full without the
  // sentence, 2001 must be cut with it.
  for (const int wells : {2000, 2001}) {
    SCOPED_TRACE(wells);
    Json result = testing_support::sample_result(wells, 2);
    result["warnings"] = Json::array();
    // One warning per well, so the warnings pass the limit in the same run as the wells and
    // forecasts.
    for (int i = 0; i < wells; ++i) result["warnings"].push_back("warning " + std::to_string(i));
    std::string all;
    for (const std::string& page : extract(reports::export_pdf(result)).pages)
      all += squeezed(page);
    const bool cut = wells > 2000;
    for (const char* what : {"wells", "forecasts", "warnings"}) {
      // Written without spaces because it is compared with squeezed text.
      const std::string sentence =
          "Shown:thefirst2000of2001" + std::string(what) + ".TheExcelworkbooklistseveryone.";
      EXPECT_EQ(all.find(sentence) != std::string::npos, cut) << what;
    }
    EXPECT_NE(all.find("W-2000"), std::string::npos);
    EXPECT_EQ(all.find("W-2001"), std::string::npos);
    // Warnings are numbered from 0, so the first 2000 end at "warning 1999" and "warning 2000" is
    // the first to be left out. Wells are numbered from 1, hence W-2000 is still shown above.
    EXPECT_EQ(all.find("warning2000"), std::string::npos);
  }
}

// Markup characters must come out as typed, and bytes that are not text must not stop the export.
// The expected pieces lie around the bad bytes, so whatever is drawn in their place is left open.
TEST(PdfReport, HostileTextsShowLiterallyAndNeverCrash) {
  Json result = testing_support::sample_result(2, 3);
  result["wells"][0]["well"] = "&<b>";
  // Forecasts are keyed by well name, so the renamed well's entry has to move to the new key along
  // with it.
  Json forecasts = Json::object();
  forecasts["&<b>"] = result["forecasts"]["W-001"];
  forecasts["W-002"] = result["forecasts"]["W-002"];
  result["forecasts"] = forecasts;
  // The explicit length of 9 keeps the NUL and the text after it; built from the bare literal, the
  // string would end at "Nul". The bytes ff and fe cannot occur in valid UTF-8.
  result["warnings"] = {"Bad bytes \xff\xfe here.", std::string("Nul\0byte.", 9),
                        "Script \u0dc1\u0dca\u200d and \U0001F6E2 ok.",
                        "<i>not italic</i> & &amp;"};
  const Extracted pdf = extract(reports::export_pdf(result));
  std::string all;
  for (const std::string& page : pdf.pages) all += page;
  expect_in_order(all, {"Bad bytes", "here.", "Nul", "byte.", "Script", "ok.",
                        "<i>not italic</i> & &amp;", "Well performance", "&<b>", "W-002",
                        "Forecast validation and assumptions", "&<b>", "At least 40 daily rows"});
}

// Text as read back, less the direction marks that pdftotext puts around right-to-left runs.
std::string without_direction_marks(std::string text) {
  // Each mark takes several bytes in UTF-8, so its whole length is erased. These bytes are not
  // white space, and squeezing alone would leave them inside the words being compared.
  for (const char* mark : {"\u202a", "\u202b", "\u202c", "\u202d", "\u202e", "\u200e", "\u200f"})
    for (std::size_t at; (at = text.find(mark)) != std::string::npos;)
      text.erase(at, std::string_view(mark).size());
  return text;
}

TEST(PdfReport, EveryCommonScriptShowsAsGlyphs) {
  const std::vector<std::string> samples = {"Café",  "Ελληνικά",   "Кириллица", "عربي",
                                            "עברית", "देवनागरी",    "ไทย",       "සිංහල",
                                            "中文",  "日本語かな", "한국어",    "🛢😀"};
  Json result = testing_support::sample_result(static_cast<int>(samples.size()), 3);
  result["warnings"] = Json::array();
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // Each sample appears both as a table cell and inside a warning sentence, so two kinds of text
    // are tested for every script.
    result["wells"][i]["well"] = samples[i];
    result["warnings"].push_back("Well " + samples[i] + " noted.");
  }
  const Extracted pdf = extract(reports::export_pdf(result));
  std::string all;
  for (const std::string& page : pdf.pages) all += without_direction_marks(page);
  // A character no font can show is drawn as a box of hex digits, which reads back as digits.
  std::vector<std::string> wanted;
  for (const std::string& sample : samples) wanted.push_back("Well " + sample + " noted.");
  // Takes the search past the warnings, so the bare names that follow must be found in or after
  // the table and cannot match the sentences on the first page.
  wanted.push_back("Well performance");
  for (const std::string& sample : samples) wanted.push_back(sample);
  expect_in_order(all, wanted);
}

TEST(PdfReport, WrappedLinesKeepFiguresWithTheirUnits) {
  Json result = testing_support::sample_result(2, 3);
  // Lead-ins of every length move the line ends across "12.5 bbl/day" in each of its places.
  result["warnings"] = Json::array();
  for (std::size_t lead = 1; lead <= 24; ++lead) {
    std::string text = "Well " + std::string(lead, 'W');
    // Six repeats make the text long enough to wrap, and each lead-in shifts every repeat by one
    // more letter.
    for (int i = 0; i < 6; ++i) text += " reads 12.5 bbl/day";
    result["warnings"].push_back(text + ".");
  }
  const Extracted pdf = extract(reports::export_pdf(result));
  for (const std::string& page : pdf.pages) {
    std::istringstream lines(page);
    std::string line;
    while (std::getline(lines, line)) {
      const std::size_t first = line.find_first_not_of(' ');
      if (first == std::string::npos) continue;
      // The layout option indents lines with spaces, so both ends are trimmed before looking at
      // how the line begins and ends. The table heading prints its unit in brackets and does not
      // count as a stray "bbl/day".
      line = line.substr(first, line.find_last_not_of(' ') + 1 - first);
      EXPECT_FALSE(line.ends_with("bbl/")) << "the unit is split: " << line;
      EXPECT_FALSE(line.starts_with("bbl/day")) << "the unit has lost its figure: " << line;
    }
  }
}

TEST(PdfReport, TextKeepsTheNaturalWidthOfItsFont) {
  // At the font's own advances the first line of a holdout sentence holds both errors; glyph
  // positions rounded to whole points widen it so that the second figure moves down a line.
  const Extracted pdf = extract(reports::export_pdf(testing_support::sample_result(4, 150)));
  std::istringstream lines(pdf.pages.at(2));
  std::size_t found = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.find("Chronological holdout:") == std::string::npos) continue;
    ++found;
    EXPECT_NE(line.find("Seven-day mean baseline MAE: 20.0 bbl/day."), std::string::npos) << line;
    break;
  }
  // Without this check the test would pass if no line held the sentence at all.
  EXPECT_EQ(found, 1u);
}

// The trailer dictionary of a PDF file: from the last "trailer" keyword to "startxref".
std::string trailer_of(const std::string& pdf) {
  // When the keyword is absent, `start` is npos, the second search finds nothing either, and the
  // result is empty, so the identifier pattern fails to match instead of substr throwing.
  const std::size_t start = pdf.rfind("trailer");
  const std::size_t end = pdf.find("startxref", start);
  return start == std::string::npos || end == std::string::npos ? ""
                                                                : pdf.substr(start, end - start);
}

TEST(PdfReport, TrailerCarriesAFileIdentifier) {
  const std::string first = reports::export_pdf(testing_support::sample_result(2, 3));
  const std::string second = reports::export_pdf(testing_support::sample_result(3, 3));
  // Each part is 32 lower-case hex digits, which is 16 bytes, and the two are captured separately
  // so they can be compared.
  const std::regex id(R"(/ID \[<([0-9a-f]{32})> <([0-9a-f]{32})>\])");
  std::smatch one;
  std::smatch two;
  // The match objects keep iterators into the string they searched, so both trailers need names
  // that outlive the comparisons below.
  const std::string first_trailer = trailer_of(first);
  const std::string second_trailer = trailer_of(second);
  ASSERT_TRUE(std::regex_search(first_trailer, one, id)) << first_trailer;
  ASSERT_TRUE(std::regex_search(second_trailer, two, id)) << second_trailer;
  EXPECT_EQ(one[1], one[2]) << "a new file: both parts alike";
  EXPECT_NE(one[1], two[1]) << "another file, another identifier";
  // The trailer follows the cross-reference table, whose offset must still be right.
  const std::size_t xref = std::stoul(first.substr(first.rfind("startxref") + 10));
  // The number after "startxref" is a byte offset from the start of the file. The 10 skipped above
  // are the nine letters of the keyword and its line end.
  EXPECT_EQ(first.compare(xref, 4, "xref"), 0);
  EXPECT_EQ(extract(first).pages.size(), 3u) << "poppler still reads the file";
}

// The counts keep their plural nouns even at one, and a result without warnings still fills its
// three pages.
TEST(PdfReport, FallbackProvenanceAndPluralCounts) {
  Json result = testing_support::sample_result(1, 1);
  result.erase("provenance");
  result["warnings"] = Json::array();
  const Extracted pdf = extract(reports::export_pdf(result));
  expect_in_order(pdf.pages.at(0),
                  {"Data provenance: User imported data", "1 wells | 1 daily records | Rate basis:",
                   "Data quality and interpretation", "Anomaly score is a model decision score"});
  EXPECT_EQ(pdf.pages.size(), 3u);
}

TEST(PdfReport, MissingMembersNameTheKey) {
  struct Case {
    const char* key;
    // Edits the result in place, so each case starts from a new sample; otherwise the removals
    // would add up and an earlier key could be reported.
    std::function<void(Json&)> damage;
  };
  const Case cases[] = {
      {"totals", [](Json& r) { r.erase("totals"); }},
      {"gas_mscf", [](Json& r) { r["totals"].erase("gas_mscf"); }},
      {"rate_basis", [](Json& r) { r["settings"].erase("rate_basis"); }},
      {"notes", [](Json& r) { r.erase("notes"); }},
      {"anomaly_days", [](Json& r) { r["wells"][1].erase("anomaly_days"); }},
      {"naive_mae_bpd", [](Json& r) { r["forecasts"]["W-002"].erase("naive_mae_bpd"); }},
      {"available", [](Json& r) { r["forecasts"]["W-001"].erase("available"); }},
      {"daily", [](Json& r) { r.erase("daily"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    Json result = testing_support::sample_result(2, 3);
    c.damage(result);
    // The export must fail with the name of the very member that was removed, including those
    // nested in a well, a forecast or the settings.
    EXPECT_EQ(testing_support::missing_key([&] { reports::export_pdf(result); }), c.key);
  }
}

}  // namespace

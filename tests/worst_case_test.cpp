// The largest tables a request can carry, through every report and chart. A hang fails on the
// test's time limit; how fast they run is the benchmark's business.
#include "core/analysis.hpp"
#include "core/result.hpp"
#include "core/table.hpp"
#include "reports/cairo_util.hpp"
#include "reports/chart.hpp"
#include "reports/docx.hpp"
#include "reports/pdf.hpp"
#include "reports/xlsx.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <regex>
#include <stdexcept>
#include <string>

namespace {
using core::Json;

constexpr const char* HEADER = "date,well,oil_bpd,water_bpd,gas_mscfd,uptime_hours";

std::string day(int i) {
  return "2026-01-" + std::string(i < 9 ? "0" : "") + std::to_string(i + 1);
}

Json analyzed(const std::string& csv) {
  return core::result_json(core::analyze(core::load_csv(csv), core::Settings{}));
}

std::size_t page_count(const std::string& pdf) {
  const std::regex page("/Type /Page[^s]");
  return static_cast<std::size_t>(
      std::distance(std::sregex_iterator(pdf.begin(), pdf.end(), page), {}));
}

// Every writer answers; the workbook may refuse what a sheet cannot hold, with a reason.
void export_everything(const Json& result) {
  EXPECT_TRUE(reports::export_pdf(result).starts_with("%PDF"));
  EXPECT_TRUE(reports::export_docx(result).starts_with("PK"));
  try {
    EXPECT_TRUE(reports::export_xlsx(result).starts_with("PK"));
  } catch (const std::runtime_error& refusal) {
    EXPECT_NE(std::string(refusal.what()), "");
  }
  EXPECT_TRUE(reports::chart(result, "rates").starts_with("\x89PNG"));
  EXPECT_TRUE(reports::chart(result, "gap").starts_with("\x89PNG"));
}

TEST(WorstCase, TenMegabyteWellIdentifier) {
  const std::string well(10'000'000, 'W');
  std::string csv = std::string(HEADER) + "\n";
  for (int i = 0; i < 3; ++i) csv += day(i) + "," + well + ",300,10,90,24\n";
  const Json result = analyzed(csv);
  export_everything(result);
  // The identifier is cut in its heading and its table cell, so the report stays readable.
  EXPECT_LT(page_count(reports::export_pdf(result)), 40U);
}

TEST(WorstCase, TwoHundredThousandWellsOfOneRow) {
  std::string csv = std::string(HEADER) + "\n";
  for (int i = 0; i < 200'000; ++i) csv += "2026-01-01,W-" + std::to_string(i) + ",100,10,90,24\n";
  export_everything(analyzed(csv));
}

TEST(WorstCase, AMillionColumns) {
  constexpr int EXTRA = 1'000'000 - 6;
  std::string csv = HEADER;
  for (int i = 0; i < EXTRA; ++i) csv += ",c" + std::to_string(i);
  csv += "\n";
  for (int i = 0; i < 3; ++i) {
    csv += day(i) + ",A," + std::to_string(300 - i) + ",10,90,24";
    for (int c = 0; c < EXTRA; ++c) csv += ",1";
    csv += "\n";
  }
  export_everything(analyzed(csv));
}

// A long text is shaped in runs of its own; its lines must break where one run would break them.
TEST(LongText, WrapsWhereOneRunWould) {
  std::string spaced;
  while (spaced.size() < 6000) spaced += "\xCE\xA3-7 bbl/day 12.5 AVAVA ";
  const reports::Surface surface = reports::make_image(10, 10);
  const reports::Context context = reports::make_context(surface.get());
  const reports::Font font = reports::make_font(10);
  for (const std::string& text : {std::string(6000, 'W'), spaced}) {
    const reports::Layout split = reports::make_layout(context.get(), font, text, 475);
    const reports::Layout whole(pango_cairo_create_layout(context.get()));
    pango_layout_set_font_description(whole.get(), font.get());
    pango_layout_set_width(whole.get(), 475 * PANGO_SCALE);
    pango_layout_set_wrap(whole.get(), PANGO_WRAP_WORD_CHAR);
    PangoAttrList* no_hyphens = pango_attr_list_new();
    pango_attr_list_insert(no_hyphens, pango_attr_insert_hyphens_new(FALSE));
    pango_layout_set_attributes(whole.get(), no_hyphens);
    pango_attr_list_unref(no_hyphens);
    pango_layout_set_text(whole.get(), text.data(), static_cast<int>(text.size()));

    ASSERT_EQ(pango_layout_get_line_count(split.get()), pango_layout_get_line_count(whole.get()));
    for (int i = 0; i < pango_layout_get_line_count(whole.get()); ++i)
      EXPECT_EQ(pango_layout_get_line_readonly(split.get(), i)->start_index,
                pango_layout_get_line_readonly(whole.get(), i)->start_index)
          << "line " << i;
    EXPECT_EQ(reports::extent_of(split.get()).height, reports::extent_of(whole.get()).height);
  }
}

}  // namespace

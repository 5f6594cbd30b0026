/*
 * Renders sample results through reports::chart and judges the outcome in two ways: by decoding
 * the returned PNG and looking for pixels of exact colours, and by collecting the DrawnText
 * records that the chart hands to its callback. The pixel helpers build on each other, from all
 * matching pixels to their rows, then to the long rows or the most common one, which locates a
 * frame line. The tests cover canvas size, choice of chart kind, placement of bars, legend, ticks
 * and labels, the PNG's resolution chunk, and refusal of incomplete results. Colours and geometry
 * have to agree with what the chart paints.
 */
#include "reports/chart.hpp"

#include "reports/cairo_util.hpp"
#include "support/installed_fonts.hpp"
#include "support/sample_result.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {
using core::Json;
using reports::plot::DrawnText;

// The constant exists only so that the registration runs during static initialisation, before the
// tests start. GoogleTest takes ownership of the environment object, so nothing here may delete
// it.
const auto* const FONTS =
    testing::AddGlobalTestEnvironment(new testing_support::InstalledFontsOnly);

struct Size {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Width and height from the PNG header (IHDR follows the 8-byte signature and chunk head).
Size png_size(const std::string& png) {
  // These checks record a failure and carry on, so a wrong signature still leads to the reads
  // below.
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  // PNG integers are big-endian. The cast to unsigned char keeps bytes from 0x80 up from being
  // sign-extended over the higher bits. Width 1600 is stored as 0, 0, 6, 0x40, and 6 << 8 | 0x40
  // gives 1600.
  auto read = [&](std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
      value = value << 8 | static_cast<unsigned char>(png[at + i]);
    return value;
  };
  // Eight signature bytes, four of length and four of type put the IHDR data at 16: width first,
  // height four bytes on.
  return {read(16), read(20)};
}

// (column, row) of every pixel of exactly `colour` (0xRRGGBB).
std::vector<std::pair<int, int>> pixels_of_colour(const std::string& png, std::uint32_t colour) {
  // The surface owns the pixel memory, so it has to outlive the data pointer taken from it.
  const reports::Surface image = reports::read_png(png);
  const int width = cairo_image_surface_get_width(image.get());
  const int height = cairo_image_surface_get_height(image.get());
  const int stride = cairo_image_surface_get_stride(image.get());
  const unsigned char* data = cairo_image_surface_get_data(image.get());
  std::vector<std::pair<int, int>> pixels;
  for (int y = 0; y < height; ++y) {
    // The stride counts bytes and may exceed four times the width, so it is applied to the byte
    // pointer before the cast to 32-bit pixels.
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
    // The mask drops the top byte, which is alpha or unused in Cairo's 32-bit formats: 0xff0693e3
    // still matches 0x0693e3. Blended pixels at smoothed edges do not match, so only solid paint
    // is found.
    for (int x = 0; x < width; ++x)
      if ((row[x] & 0xffffff) == colour) pixels.emplace_back(x, y);
  }
  return pixels;
}

// Rows (from the top) of every pixel of exactly `colour` (0xRRGGBB).
std::vector<int> rows_of_colour(const std::string& png, std::uint32_t colour) {
  // A row appears once per matching pixel, in ascending order. The repeats matter: the helpers
  // that look for long lines count them.
  std::vector<int> rows;
  for (const auto& [x, y] : pixels_of_colour(png, colour)) rows.push_back(y);
  return rows;
}

// These have to equal the chart's own colours to the last bit. After a palette change, checks that
// expect a colour fail, but checks that expect none would pass without testing anything, so change
// both together.
constexpr std::uint32_t OIL_BLUE = 0x0693e3;
constexpr std::uint32_t WATER_SLATE = 0x66778a;
constexpr std::uint32_t TEXT_INK = 0x222222;

TEST(Chart, AlwaysSixteenHundredBySevenHundredTwenty) {
  struct Case {
    int wells;
    int days;
    const char* kind;
    const char* why;
  };
  // The extremes are one point per series, far more slots than fit at full text size, and far more
  // days than tick labels. None of them may stretch the canvas.
  const Case cases[] = {
      {1, 1, "rates", "one day: a single point per series"},
      {1, 1, "gap", "one well"},
      {300, 2, "gap", "many wells"},
      {2, 2000, "rates", "years of days"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const Size size =
        png_size(reports::chart(testing_support::sample_result(c.wells, c.days), c.kind));
    EXPECT_EQ(size.width, 1600u);
    EXPECT_EQ(size.height, 720u);
  }
}

TEST(Chart, OnlyExactlyRatesSelectsTheLineChart) {
  const Json result = testing_support::sample_result(4, 60);
  // Called without a kind, the chart has to be the line chart, so this also pins the default
  // argument.
  const std::string rates = reports::chart(result);
  EXPECT_FALSE(rows_of_colour(rates, OIL_BLUE).empty());
  EXPECT_FALSE(rows_of_colour(rates, WATER_SLATE).empty()) << "the water line is drawn";
  // Near misses such as a capital letter or a trailing blank give the bar chart instead of an
  // error. Bars share their blue with the oil line, so the missing water colour is what tells the
  // two charts apart.
  for (const char* kind : {"gap", "", "Rates", "rates "}) {
    SCOPED_TRACE(kind);
    const std::string gap = reports::chart(result, kind);
    EXPECT_FALSE(rows_of_colour(gap, OIL_BLUE).empty()) << "bars";
    EXPECT_TRUE(rows_of_colour(gap, WATER_SLATE).empty()) << "no water line";
  }
}

TEST(Chart, FirstWellIsTheBottomSlotAndNullDrawsNoBar) {
  Json result = testing_support::sample_result(4, 3);
  // Only the last well has a visible bar: zero has no length and null has no value. With four
  // slots the last one fills the top quarter, so its rows lie above 360; with the order reversed
  // they would lie below.
  const Json gaps[] = {0.0, nullptr, 0.0, 50.0};
  for (std::size_t i = 0; i < 4; ++i) result["wells"][i]["potential_gap_bpd"] = gaps[i];
  const std::vector<int> bar_rows = rows_of_colour(reports::chart(result, "gap"), OIL_BLUE);
  ASSERT_FALSE(bar_rows.empty());
  for (int y : bar_rows) EXPECT_LT(y, 720 / 2) << "only the fourth, top slot has a bar";

  // An empty well list is valid input for the gap chart, unlike an empty daily list for the rates
  // chart.
  result["wells"] = Json::array();
  EXPECT_EQ(png_size(reports::chart(result, "gap")).width, 1600u) << "no wells still gives a chart";
}

// Rows (from the top) in which at least `least` pixels are exactly `colour`: a flat data line.
std::vector<int> long_rows_of_colour(const std::string& png, std::uint32_t colour,
                                     std::size_t least) {
  // The map is ordered by row, so the result ascends and its front is the topmost line.
  std::map<int, std::size_t> count;
  for (int y : rows_of_colour(png, colour)) ++count[y];
  std::vector<int> rows;
  for (const auto& [y, n] : count)
    if (n >= least) rows.push_back(y);
  return rows;
}

// The most frequent value of `values`: the row or column of a frame line.
int most_common(const std::vector<int>& values) {
  // On a tie the smallest value wins, because max_element returns the first maximum and the map
  // ascends. The input must not be empty, or the end iterator would be dereferenced.
  std::map<int, int> count;
  for (int v : values) ++count[v];
  return std::max_element(count.begin(), count.end(),
                          [](auto a, auto b) { return a.second < b.second; })
      ->first;
}

TEST(Chart, LegendGoesWhereNoLineRuns) {
  // Oil falling near the top crosses both upper corners, flat water near the bottom both lower
  // ones; the middle of the plot is free.
  Json result = testing_support::sample_result(1, 12);
  // Over 12 days oil falls from 131 to 120 while water stays at 30, which leaves a wide empty band
  // between the lines for the legend.
  for (std::size_t day = 0; day < result["daily"].size(); ++day) {
    result["daily"][day]["oil_bbl"] = 131.0 - static_cast<double>(day);
    result["daily"][day]["water_bbl"] = 30.0;
  }
  const std::string png = reports::chart(result, "rates");
  const std::vector<std::pair<int, int>> ink = pixels_of_colour(png, TEXT_INK);
  std::vector<int> columns;
  std::vector<int> rows;
  for (const auto& [x, y] : ink) {
    columns.push_back(x);
    rows.push_back(y);
  }
  // The frame is drawn in the same ink as the text. A frame line fills one column or row over the
  // whole plot, more than the glyphs put into any other, so the most common coordinates locate it.
  const int left_frame = most_common(columns);
  const int bottom_frame = most_common(rows);
  // Inside the frame, solid text ink is only the legend's labels; 3 pixels keep clear of them.
  int left = INT_MAX;
  // The box starts inside out, so if no label pixel is found left stays above right and the
  // assertion below stops the test.
  int right = INT_MIN;
  int top = INT_MAX;
  int bottom = INT_MIN;
  for (const auto& [x, y] : ink) {
    // Drops the frame itself along with the axis texts to its left and below it. What remains is
    // the legend's text.
    if (x <= left_frame + 3 || y >= bottom_frame - 3) continue;
    left = std::min(left, x - 3);
    right = std::max(right, x + 3);
    top = std::min(top, y - 3);
    bottom = std::max(bottom, y + 3);
  }
  ASSERT_LT(left, right) << "the legend labels are drawn";
  for (std::uint32_t colour : {OIL_BLUE, WATER_SLATE}) {
    const std::vector<std::pair<int, int>> line = pixels_of_colour(png, colour);
    const auto crossing =
        std::find_if(line.begin(), line.end(), [&](const std::pair<int, int>& at) {
          return at.first >= left && at.first <= right && at.second >= top && at.second <= bottom;
        });
    // The streamed operands are evaluated only when the check fails, and then crossing points at a
    // real pixel, so end() is not dereferenced.
    EXPECT_EQ(crossing, line.end()) << "a line runs through the legend labels at "
                                    << crossing->first << ", " << crossing->second;
  }
}

// One column per tick mark under the bottom frame line: the dark runs of a row just below it.
std::vector<int> x_tick_columns(const std::string& png) {
  std::vector<int> rows;
  for (const auto& [x, y] : pixels_of_colour(png, TEXT_INK)) rows.push_back(y);
  // Four rows down is past the frame line yet still within the tick marks, above the tick labels.
  // Changing the tick length or the label distance in the chart can break this.
  const int below_frame = most_common(rows) + 4;
  const reports::Surface image = reports::read_png(png);
  const unsigned char* data = cairo_image_surface_get_data(image.get());
  const auto* row = reinterpret_cast<const std::uint32_t*>(
      data + below_frame * cairo_image_surface_get_stride(image.get()));
  // Dark means that each colour channel is below 128, since the mask tests their high bits. That
  // accepts 0x222222 and also smoothed tick edges that are dark enough.
  auto is_dark = [](std::uint32_t pixel) { return (pixel & 0x808080) == 0; };
  std::vector<int> columns;
  // Only the first pixel of a dark run counts, so a tick two pixels wide gives one column. The
  // test for x == 0 comes first because row[-1] must not be read.
  for (int x = 0; x < cairo_image_surface_get_width(image.get()); ++x)
    if (is_dark(row[x]) && (x == 0 || !is_dark(row[x - 1]))) columns.push_back(x);
  return columns;
}

TEST(Chart, AxesShowNoNegativeVolumeAndNoPositionOutsideTheDays) {
  // With every volume zero an axis range has no spread to work from. Padding it evenly around zero
  // would show negative volumes and put the line at mid-height.
  Json result = testing_support::sample_result(1, 3);
  for (Json& day : result["daily"]) {
    day["oil_bbl"] = 0.0;
    day["water_bbl"] = 0.0;
  }
  const std::string shut_in = reports::chart(result, "rates");
  // 800 pixels is half the canvas width, which a legend sample does not reach but a line across
  // the plot does. The topmost such row has to lie below 540, in the bottom quarter.
  const std::vector<int> zero = long_rows_of_colour(shut_in, WATER_SLATE, 800);
  ASSERT_FALSE(zero.empty());
  EXPECT_GT(zero.front(), 720 * 3 / 4)
      << "zero stays at the foot of the volume axis, not in its middle";

  struct Case {
    int days;
    std::size_t ticks;
    const char* why;
  };
  // Ticks may stand only at whole positions that hold a day. Fractional ticks or ticks beyond the
  // last day would raise the count.
  const Case cases[] = {
      {1, 1, "a single day has position 0 only"},
      {3, 3, "positions 0, 1 and 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(
        x_tick_columns(reports::chart(testing_support::sample_result(1, c.days), "rates")).size(),
        c.ticks);
  }
}

// Every text a chart draws, as the chart reports it.
std::vector<DrawnText> texts_of(const Json& result, const char* kind) {
  // The PNG is discarded; only the texts count here, kept in the order in which the chart reports
  // them.
  std::vector<DrawnText> texts;
  reports::chart(result, kind, [&](const DrawnText& text) { texts.push_back(text); });
  return texts;
}

bool overlap(const DrawnText& a, const DrawnText& b) {
  // With boxes ending at 10.005 and starting at 10, 10 < 9.995 is false, so such a rounding
  // difference passes as touching.
  constexpr double SLACK = 0.01;  // boxes that merely touch do not overlap
  return a.left < b.right - SLACK && b.left < a.right - SLACK && a.top < b.bottom - SLACK &&
         b.top < a.bottom - SLACK;
}

TEST(Chart, EverySlotKeepsALegibleLabelOfItsOwn) {
  // The division is done in floating point and gives about 13.33 pixels.
  constexpr double LEGIBLE = 6 * 160 / 72.0;  // 6 points at 160 dots per inch, in pixels
  struct Case {
    int wells;
    std::string prefix;
    bool cut;
    const char* why;
  };
  const Case cases[] = {
      {50, "W-", false, "50 wells: small slots"},
      {200, "W-", false, "200 wells: slots a few pixels high"},
      {200, "NORTH-FIELD-PAD-SEVEN-", true,
       "200 long identifiers: cut in the middle, still one each"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Json result = testing_support::sample_result(c.wells, 3);
    // Counting from 1000 makes the names distinct and equally long. A label is matched by its full
    // name even when cut, so DrawnText has to report the text before ellipsizing.
    std::map<std::string, int> slot_of;
    for (int i = 0; i < c.wells; ++i) {
      const std::string name = c.prefix + std::to_string(1000 + i);
      result["wells"][i]["well"] = name;
      slot_of[name] = i;
    }
    const std::vector<DrawnText> texts = texts_of(result, "gap");
    // The pointers refer to elements of texts, which is const and outlives them.
    std::vector<const DrawnText*> labels(static_cast<std::size_t>(c.wells), nullptr);
    for (const DrawnText& text : texts) {
      EXPECT_GE(text.left, 0);
      EXPECT_LE(text.right, 1600);
      EXPECT_GE(text.top, 0);
      EXPECT_LE(text.bottom, 720);
      const auto slot = slot_of.find(text.text);
      // Axis texts are not in the map. They skip the label checks but have passed the canvas
      // bounds above and still take part in the overlap check below.
      if (slot == slot_of.end()) continue;
      EXPECT_EQ(labels[slot->second], nullptr) << "drawn twice: " << text.text;
      labels[slot->second] = &text;
      EXPECT_GE(text.size, LEGIBLE - 1e-9) << text.text;
      EXPECT_EQ(text.ellipsized, c.cut) << text.text;
    }
    // This has to be fatal, because middle() dereferences the pointers next.
    for (std::size_t i = 0; i < labels.size(); ++i)
      ASSERT_NE(labels[i], nullptr) << "slot " << i << " has no label";
    // Labels stand at their slots: evenly spaced, the first well at the bottom.
    auto middle = [](const DrawnText* text) { return (text->top + text->bottom) / 2; };
    // Rows count downwards, so the first label at the bottom has the larger middle and the pitch
    // is positive. Fifty labels have 49 gaps, hence the division by wells - 1, which needs at
    // least two wells.
    const double pitch = (middle(labels.front()) - middle(labels.back())) / (c.wells - 1);
    EXPECT_GT(pitch, 0);
    for (std::size_t i = 1; i < labels.size(); ++i)
      EXPECT_NEAR(middle(labels[i - 1]) - middle(labels[i]), pitch, 0.01) << "slot " << i;
    for (std::size_t i = 0; i < texts.size(); ++i)
      for (std::size_t j = i + 1; j < texts.size(); ++j)
        EXPECT_FALSE(overlap(texts[i], texts[j])) << texts[i].text << " overlaps " << texts[j].text;
  }
}

// Past the columns the label share holds, every k-th slot alone is labelled: the labels stay
// legible, apart and on the canvas, and their cost no longer grows with the wells.
TEST(Chart, ThousandsOfSlotsLabelEveryKthSlotInsideTheCanvas) {
  constexpr double LEGIBLE = 6 * 160 / 72.0;
  constexpr int WELLS = 20'000;
  Json result = testing_support::sample_result(WELLS, 3);
  for (int i = 0; i < WELLS; ++i) result["wells"][i]["well"] = "W-" + std::to_string(i);
  const std::vector<DrawnText> texts = texts_of(result, "gap");
  // Keeps the order in which the chart reports its texts, so the front label is W-0 only if slots
  // are labelled from the first well on.
  std::vector<const DrawnText*> labels;
  for (const DrawnText& text : texts) {
    EXPECT_GE(text.left, 0) << text.text;
    EXPECT_LE(text.right, 1600) << text.text;
    if (text.text.starts_with("W-")) labels.push_back(&text);
  }
  ASSERT_GT(labels.size(), 10U);
  // The upper bound also limits the pairwise loop below: 999 labels make 498,501 pairs, while
  // 20,000 would make about 200 million.
  EXPECT_LT(labels.size(), 1000U);
  EXPECT_EQ(labels.front()->text, "W-0") << "the first well keeps its label";
  // Pango holds sizes in 1/1024 units, so the smallest size reads back a hair under itself.
  for (const DrawnText* label : labels) EXPECT_GE(label->size, LEGIBLE - 0.01) << label->text;
  for (std::size_t i = 0; i < labels.size(); ++i)
    for (std::size_t j = i + 1; j < labels.size(); ++j)
      EXPECT_FALSE(overlap(*labels[i], *labels[j]))
          << labels[i]->text << " overlaps " << labels[j]->text;
}

TEST(Chart, LabelsInEveryCommonScriptShowAsGlyphsBesideThePlot) {
  // Left-to-right and right-to-left scripts, combining scripts and emoji each need a font that
  // covers them, or Pango draws boxes in place of glyphs.
  const std::vector<std::string> names = {"Café",  "Ελληνικά",   "Кириллица", "عربي",
                                          "עברית", "देवनागरी",    "ไทย",       "සිංහල",
                                          "中文",  "日本語かな", "한국어",    "🛢😀"};
  Json result = testing_support::sample_result(static_cast<int>(names.size()), 3);
  for (std::size_t i = 0; i < names.size(); ++i) result["wells"][i]["well"] = names[i];
  std::vector<std::string> drawn;
  const std::string png = reports::chart(result, "gap", [&](const DrawnText& text) {
    EXPECT_EQ(text.unknown_glyphs, 0) << "drawn as boxes: " << text.text;
    EXPECT_FALSE(text.ellipsized) << text.text;
    drawn.push_back(text.text);
  });
  // Exactly one match means that the text reached the chart unaltered and was not drawn twice.
  for (const std::string& name : names)
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), name), 1) << name;

  // Right-to-left labels end at their tick marks too: no text ink inside the plot.
  std::vector<int> columns;
  std::vector<int> rows;
  const std::vector<std::pair<int, int>> ink = pixels_of_colour(png, TEXT_INK);
  for (const auto& [x, y] : ink) {
    columns.push_back(x);
    rows.push_back(y);
  }
  const int left_frame = most_common(columns);
  const int bottom_frame = most_common(rows);
  // One pixel of margin leaves out the frame lines. The gap plot holds no ink of this colour
  // otherwise, so text added inside it would fail here too.
  for (const auto& [x, y] : ink)
    EXPECT_FALSE(x > left_frame + 1 && y < bottom_frame - 1)
        << "text ink inside the plot at " << x << ", " << y;
}

std::uint32_t big_endian(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i)
    value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// The CRC-32 that PNG uses, in its reflected form with the lowest bit first. Each table entry is
// one byte value taken through eight shift steps, so the main loop handles a byte at a time. The
// register starts as all ones and is inverted at the end, so empty input gives 0.
std::uint32_t crc32(std::string_view bytes) {
  std::uint32_t table[256];
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  std::uint32_t crc = 0xffffffffu;
  for (unsigned char byte : bytes) crc = table[(crc ^ byte) & 0xff] ^ (crc >> 8);
  return crc ^ 0xffffffffu;
}

TEST(Chart, PngStatesOneHundredSixtyDotsPerInch) {
  const Json result = testing_support::sample_result(3, 20);
  for (const char* kind : {"rates", "gap"}) {
    SCOPED_TRACE(kind);
    const std::string png = reports::chart(result, kind);
    bool found = false;
    bool image_data_seen = false;
    // Each chunk is four bytes of length, four of type, the data and four of CRC, so the walk
    // moves on by 12 + length. From 8, an IHDR with 13 data bytes leads to 33. The condition
    // covers only those 12 bytes; the assertion on length has to come before the data is read.
    for (std::size_t at = 8; at + 12 <= png.size();) {
      const std::uint32_t length = big_endian(png, at);
      const std::string type = png.substr(at + 4, 4);
      ASSERT_LE(at + 12 + length, png.size()) << "chunk " << type << " runs past the end";
      // The CRC covers type and data but not the length, hence 4 + length bytes from at + 4.
      EXPECT_EQ(big_endian(png, at + 8 + length),
                crc32(std::string_view(png).substr(at + 4, 4 + length)))
          << "CRC of " << type;
      if (type == "IDAT") image_data_seen = true;
      if (type == "pHYs") {
        found = true;
        EXPECT_FALSE(image_data_seen) << "pHYs must come before the image data";
        ASSERT_EQ(length, 9u);
        // 160 / 0.0254 is 6299.2, which is stored as the whole number 6299, once per axis.
        EXPECT_EQ(big_endian(png, at + 8), 6299u) << "160 dots per inch in pixels per metre";
        EXPECT_EQ(big_endian(png, at + 12), 6299u);
        EXPECT_EQ(png[at + 16], 1) << "unit: the metre";
      }
      at += 12 + length;
    }
    EXPECT_TRUE(found) << "no pHYs chunk";
    EXPECT_EQ(png_size(png).width, 1600u) << "still a PNG that Cairo reads";
  }
}

TEST(Chart, MissingMembersNameTheKey) {
  struct Case {
    const char* kind;
    const char* key;
    std::function<void(Json&)> damage;
  };
  // The damage falls on the first, a middle or the last record, so a check of the first record
  // alone would not pass.
  const Case cases[] = {
      {"rates", "daily", [](Json& r) { r.erase("daily"); }},
      {"rates", "oil_bbl", [](Json& r) { r["daily"][1].erase("oil_bbl"); }},
      {"rates", "water_bbl", [](Json& r) { r["daily"][0].erase("water_bbl"); }},
      {"rates", "date", [](Json& r) { r["daily"].back().erase("date"); }},
      {"gap", "wells", [](Json& r) { r.erase("wells"); }},
      {"gap", "well", [](Json& r) { r["wells"][1].erase("well"); }},
      {"gap", "potential_gap_bpd", [](Json& r) { r["wells"][0].erase("potential_gap_bpd"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // Built afresh for each case, because the damage changes it and would otherwise add up.
    Json result = testing_support::sample_result(2, 3);
    c.damage(result);
    EXPECT_EQ(testing_support::missing_key([&] { reports::chart(result, c.kind); }), c.key);
  }
}

TEST(Chart, EmptyDailyListFailsClearly) {
  // The key is present and its list is empty, so this is a different failure from a missing
  // member.
  Json result = testing_support::sample_result(1, 1);
  result["daily"] = Json::array();
  EXPECT_THROW(reports::chart(result, "rates"), std::runtime_error);
}

}  // namespace

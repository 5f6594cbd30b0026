#include "reports/chart.hpp"

#include "reports/cairo_util.hpp"
#include "support/sample_result.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

namespace {
using core::Json;

struct Size {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Width and height from the PNG header (IHDR follows the 8-byte signature and chunk head).
Size png_size(const std::string& png) {
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  auto read = [&](std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(png[at + i]);
    return value;
  };
  return {read(16), read(20)};
}

// Rows (from the top) of every pixel of exactly `colour` (0xRRGGBB).
std::vector<int> rows_of_colour(const std::string& png, std::uint32_t colour) {
  const reports::Surface image = reports::read_png(png);
  const int width = cairo_image_surface_get_width(image.get());
  const int height = cairo_image_surface_get_height(image.get());
  const int stride = cairo_image_surface_get_stride(image.get());
  const unsigned char* data = cairo_image_surface_get_data(image.get());
  std::vector<int> rows;
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
    for (int x = 0; x < width; ++x)
      if ((row[x] & 0xffffff) == colour) rows.push_back(y);
  }
  return rows;
}

constexpr std::uint32_t OIL_BLUE = 0x0693e3;
constexpr std::uint32_t WATER_SLATE = 0x66778a;

TEST(Chart, AlwaysSixteenHundredBySevenHundredTwenty) {
  struct Case { int wells; int days; const char* kind; const char* why; };
  const Case cases[] = {
      {1, 1, "rates", "one day: a single point per series"},
      {1, 1, "gap", "one well"},
      {300, 2, "gap", "many wells"},
      {2, 2000, "rates", "years of days"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const Size size = png_size(reports::chart(testing_support::sample_result(c.wells, c.days), c.kind));
    EXPECT_EQ(size.width, 1600u);
    EXPECT_EQ(size.height, 720u);
  }
}

TEST(Chart, OnlyExactlyRatesSelectsTheLineChart) {
  const Json result = testing_support::sample_result(4, 60);
  const std::string rates = reports::chart(result);
  EXPECT_FALSE(rows_of_colour(rates, OIL_BLUE).empty());
  EXPECT_FALSE(rows_of_colour(rates, WATER_SLATE).empty()) << "the water line is drawn";
  for (const char* kind : {"gap", "", "Rates", "rates "}) {
    SCOPED_TRACE(kind);
    const std::string gap = reports::chart(result, kind);
    EXPECT_FALSE(rows_of_colour(gap, OIL_BLUE).empty()) << "bars";
    EXPECT_TRUE(rows_of_colour(gap, WATER_SLATE).empty()) << "no water line";
  }
}

TEST(Chart, FirstWellIsTheBottomSlotAndNullDrawsNoBar) {
  Json result = testing_support::sample_result(4, 3);
  const Json gaps[] = {0.0, nullptr, 0.0, 50.0};
  for (std::size_t i = 0; i < 4; ++i) result["wells"][i]["potential_gap_bpd"] = gaps[i];
  const std::vector<int> bar_rows = rows_of_colour(reports::chart(result, "gap"), OIL_BLUE);
  ASSERT_FALSE(bar_rows.empty());
  for (int y : bar_rows) EXPECT_LT(y, 720 / 2) << "only the fourth, top slot has a bar";

  result["wells"] = Json::array();
  EXPECT_EQ(png_size(reports::chart(result, "gap")).width, 1600u) << "no wells still gives a chart";
}

TEST(Chart, MissingMembersNameTheKey) {
  struct Case { const char* kind; const char* key; std::function<void(Json&)> damage; };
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
    Json result = testing_support::sample_result(2, 3);
    c.damage(result);
    EXPECT_EQ(testing_support::missing_key([&] { reports::chart(result, c.kind); }), c.key);
  }
}

TEST(Chart, EmptyDailyListFailsClearly) {
  Json result = testing_support::sample_result(1, 1);
  result["daily"] = Json::array();
  EXPECT_THROW(reports::chart(result, "rates"), std::runtime_error);
}

}  // namespace

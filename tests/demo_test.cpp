/*
 * Reads the text of core::demo_csv() with its own small CSV splitter and checks it three ways: as
 * lines and number forms, as daily records grouped by well, and as input to core::load_csv. The
 * helpers do not use the core import, so the first two checks hold or fail apart from it. In each
 * well's list the index is the day number from 2026-01-01, which the shut-in and loss checks rely
 * on.
 */
#include "core/demo.hpp"

#include "core/table.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Record {
  std::string date;
  std::string well;
  double oil = 0, water = 0, gas = 0, uptime = 0;
};

// Runs i up to text.size() inclusive so that the last piece is pushed too: "a,,b" gives "a", ""
// and "b", and a closing separator adds an empty piece. The views point into the text, which must
// outlive them.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == separator) {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

double number(std::string_view text) {
  double value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// A number as the demo writes it: digits, a point, one or two decimals, the second not 0.
bool is_demo_number(std::string_view text) {
  // "12.5" and "0.25" pass; "12.50" fails on its closing 0, and a sign fails the final character
  // check.
  const std::size_t point = text.find('.');
  if (point == std::string_view::npos || point == 0) return false;
  const std::size_t decimals = text.size() - point - 1;
  if (decimals < 1 || decimals > 2) return false;
  if (decimals == 2 && text.back() == '0') return false;
  return text.find_first_not_of("0123456789.") == std::string_view::npos;
}

std::map<std::string, std::vector<Record>> records_by_well(const std::string& csv) {
  std::map<std::string, std::vector<Record>> wells;
  auto lines = split(csv, '\n');
  // Starts past the header and stops before the empty piece behind the last line feed. The fields
  // are copied into strings because the caller passes a temporary CSV text.
  for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
    const auto f = split(lines[i], ',');
    wells[std::string(f[1])].push_back(Record{.date = std::string(f[0]),
                                              .well = std::string(f[1]),
                                              .oil = number(f[2]),
                                              .water = number(f[3]),
                                              .gas = number(f[4]),
                                              .uptime = number(f[5])});
  }
  return wells;
}

TEST(DemoCsv, LayoutAndNumberForms) {
  const std::string csv = core::demo_csv();
  EXPECT_EQ(csv, core::demo_csv());  // seeded anew on every call
  ASSERT_EQ(csv.back(), '\n');
  const auto lines = split(csv, '\n');
  ASSERT_EQ(lines.size(), 602u);  // 601 lines, each ended by a line feed
  EXPECT_EQ(lines[0], "date,well,oil_bpd,water_bpd,gas_mscfd,uptime_hours");
  EXPECT_TRUE(lines[1].starts_with("2026-01-01,KL-101,"));
  EXPECT_TRUE(lines[600].starts_with("2026-05-30,KL-104,"));
  for (std::size_t i = 1; i <= 600; ++i) {
    const auto fields = split(lines[i], ',');
    ASSERT_EQ(fields.size(), 6u) << lines[i];
    for (std::size_t f = 2; f < 6; ++f) EXPECT_TRUE(is_demo_number(fields[f])) << lines[i];
  }
}

TEST(DemoCsv, ShutInLossAndGasRatio) {
  const auto wells = records_by_well(core::demo_csv());
  ASSERT_EQ(wells.size(), 4u);
  const auto& kl102 = wells.at("KL-102");
  ASSERT_EQ(kl102.size(), 150u);
  // Takes one day either side of the six shut-in days, 112 to 117, so a shut-in that starts early
  // or ends late fails as well.
  for (int d = 111; d <= 118; ++d) {
    const Record& r = kl102[static_cast<std::size_t>(d)];
    const bool shut_in = d >= 112 && d <= 117;
    SCOPED_TRACE(r.date);
    EXPECT_EQ(r.uptime, shut_in ? 0.0 : 24.0);
    if (shut_in) {
      EXPECT_EQ(r.oil + r.water + r.gas, 0.0);
    }
  }
  EXPECT_EQ(kl102[112].date, "2026-04-23");
  EXPECT_EQ(kl102[117].date, "2026-04-28");

  for (const auto& [name, records] : wells) {
    for (const Record& r : records) {
      if (r.uptime != 24.0) continue;
      // gas = 0.8 × unrounded oil, and each is rounded to the cent
      EXPECT_NEAR(r.gas, 0.8 * r.oil, 0.005 + 0.8 * 0.005) << name << " " << r.date;
    }
  }

  // KL-103 loses 28 % from 2026-04-22 (day 111) on: compare the 11 days either side.
  const auto& kl103 = wells.at("KL-103");
  EXPECT_EQ(kl103[111].date, "2026-04-22");
  double before = 0, after = 0, water_before = 0, water_after = 0;
  for (int i = 0; i < 11; ++i) {
    before += kl103[static_cast<std::size_t>(100 + i)].oil;
    after += kl103[static_cast<std::size_t>(111 + i)].oil;
    water_before += kl103[static_cast<std::size_t>(100 + i)].water;
    water_after += kl103[static_cast<std::size_t>(111 + i)].water;
  }
  // Each day after the loss is paired with one 11 days earlier, so the ratio holds the step and 11
  // days of decline: 0.72 × exp(-0.022) ≈ 0.704.
  EXPECT_NEAR(after / before, 0.72 * std::exp(-0.002 * 11), 0.03);
  EXPECT_NEAR(water_after / water_before, 1.03, 0.03);  // water keeps rising, no loss
}

TEST(DemoCsv, PassesTheImportUnchanged) {
  const core::ProductionTable table = core::load_csv(core::demo_csv());
  EXPECT_EQ(table.size(), 600u);
  EXPECT_TRUE(table.extras.empty());
  EXPECT_FALSE(table.oil_bpd.integer);
  EXPECT_EQ(core::load_csv(core::write_csv(table)), table);
}

}  // namespace

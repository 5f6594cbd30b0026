// bench/gen/production_csv.cpp
#include "production_csv.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <string_view>
#include <vector>

namespace bench {
namespace {
using std::chrono::sys_days;

// One field name holds a comma, so the import's quoted-field path is part of the timing.
constexpr std::array<std::string_view, 4> FIELDS = {"North Dune", "South Dune", "\"Basin, East\"",
                                                    "West Flank"};
constexpr int BASELINE_CLEAN_DAYS = 30;  // no gaps here, so every baseline has its full length

struct Well {
  double initial_oil_bpd;
  double decline_per_day;
  double water_cut_start;
  double water_cut_end;
  double gor_scf_stb;
  int choke_64ths;
  // Staggers the wells' first rows, so early dates have fewer wells reporting.
  int start_offset;  // days after the field's first date
};

// Date and well index are kept beside the finished text, so the rows can be sorted without parsing
// it.
struct Row {
  sys_days day;
  int well;
  std::string line;
};

// The braces evaluate from top to bottom, which fixes the order of the draws; a changed order
// gives different data for the same seed. Chokes start at 24, 32, 40 or 48. Start offsets repeat
// every 13 wells, as 13 × 7 = 91 wraps to 0.
Well draw_well(std::mt19937_64& rng, int index) {
  std::uniform_real_distribution<double> oil(150.0, 1800.0), decline(0.0004, 0.0025),
      cut(0.02, 0.25), rise(0.10, 0.50), gor(400.0, 2500.0);
  std::uniform_int_distribution<int> choke(3, 6);
  const double cut_start = cut(rng);
  return {.initial_oil_bpd = oil(rng),
          .decline_per_day = decline(rng),
          .water_cut_start = cut_start,
          .water_cut_end = std::min(0.95, cut_start + rise(rng)),
          .gor_scf_stb = gor(rng),
          .choke_64ths = 8 * choke(rng),
          .start_offset = (index * 7) % 91};
}

// Pads to three digits, so index 0 gives DG-001; larger numbers just grow wider.
std::string well_name(int index) {
  char name[16];
  std::snprintf(name, sizeof name, "DG-%03d", index + 1);
  return name;
}

std::string format_day(sys_days day) {
  const std::chrono::year_month_day ymd{day};
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
  return text;
}

// Appends one well's rows: `days` rows over a calendar stretched by the missing days.
void add_well_rows(std::vector<Row>& rows, std::mt19937_64& rng, const FieldShape& shape,
                   int index) {
  const Well well = draw_well(rng, index);
  const std::string name = well_name(index);
  const std::string_view field = FIELDS[static_cast<std::size_t>(index) % FIELDS.size()];
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::normal_distribution<double> noise(0.0, 0.06);
  std::uniform_int_distribution<int> shut_in_length(1, 6), gap_length(2, 6), choke_step(-1, 1);
  const sys_days first =
      sys_days{std::chrono::year{2022} / 1 / 1} + std::chrono::days{well.start_offset};
  int choke = well.choke_64ths;
  int shut_in_left = 0;
  int offset = 0;
  // Runs until `days` rows are written. Skipped days advance the offset without counting as rows.
  for (int emitted = 0; emitted < shape.days; ++offset) {
    const bool past_baseline = offset >= BASELINE_CLEAN_DAYS;
    if (past_baseline && unit(rng) < 0.003) continue;  // a missing day
    if (past_baseline && unit(rng) < 0.0005) {         // a short outage with no records
      // The loop adds one more day after this, so a draw of 2 leaves three days without records.
      offset += gap_length(rng);
      continue;
    }
    // Looks at the choke on offsets 199, 399 and so on, moving it by -8, 0 or +8 within 16 to 64.
    // If that day has no record, the chance passes until the next 200 days are over.
    if (offset % 200 == 199) choke = std::clamp(choke + 8 * choke_step(rng), 16, 64);
    if (shut_in_left == 0 && past_baseline && unit(rng) < 0.004) shut_in_left = shut_in_length(rng);

    double uptime = 24.0;
    if (shut_in_left > 0) {
      --shut_in_left;
      // Part days have no baseline test, unlike gaps and shut-ins, so they also occur in the first
      // 30 days. Those days all have a row, but not all of them are full.
      uptime = 0.0;
    } else if (unit(rng) < 0.04) {
      uptime = std::round(2.0 + unit(rng) * 43.0) / 2.0;  // 1.0 to 22.5 hours, half-hour steps
    }
    const double on_fraction = uptime / 24.0;
    const double life = static_cast<double>(offset) / static_cast<double>(shape.days);
    const double cut = well.water_cut_start + (well.water_cut_end - well.water_cut_start) * life;
    double upset = 1.0;
    // Lasts a single day and leaves 30 to 60 % of the oil. Gas falls with it because it is
    // computed from oil; water does not.
    if (unit(rng) < 0.002) upset = 0.3 + 0.3 * unit(rng);  // a sudden loss the model should flag
    const double potential = well.initial_oil_bpd * std::exp(-well.decline_per_day * offset);
    double oil = potential * std::exp(noise(rng)) * on_fraction * upset;
    double water = potential * cut / (1.0 - cut) * std::exp(noise(rng)) * on_fraction;
    // Oil already carries the uptime and the upset, so neither is applied again here. The ratio
    // climbs by half over the record, and dividing by 1000 turns scf into Mscf.
    double gas = oil * well.gor_scf_stb * (1.0 + 0.5 * life) / 1000.0 * std::exp(noise(rng));
    if (uptime > 0.0) {
      // The smallest value that two decimals can show, so a producing day is not written as 0.00
      // oil.
      oil = std::max(oil, 0.01);
    } else {
      oil = water = gas = 0.0;
    }

    const sys_days day = first + std::chrono::days{offset};
    char numbers[160];
    // Full and shut-in days are written as 24 and 0, part days with one decimal such as 12.0 or
    // 7.5. The comparison with 24.0 and 0.0 is exact because those values are assigned, not
    // computed.
    if (uptime == 24.0 || uptime == 0.0) {
      std::snprintf(numbers, sizeof numbers, "%.2f,%.2f,%.2f,%d", oil, water, gas,
                    static_cast<int>(uptime));
    } else {
      std::snprintf(numbers, sizeof numbers, "%.2f,%.2f,%.2f,%.1f", oil, water, gas, uptime);
    }
    std::string line = format_day(day);
    line.append(",").append(name).append(",").append(numbers).append(",");
    line.append(field).append(",").append(std::to_string(choke)).append("\n");
    rows.push_back({.day = day, .well = index, .line = std::move(line)});
    ++emitted;
  }
}
}  // namespace

// Each well is generated whole, then all rows are put in date order. The wells share one
// generator: raising `wells` keeps the rows of the earlier ones, while changing `days` alters the
// data of every well.
std::string production_csv(const FieldShape& shape) {
  std::mt19937_64 rng{shape.seed};
  std::vector<Row> rows;
  rows.reserve(static_cast<std::size_t>(shape.wells) * static_cast<std::size_t>(shape.days));
  for (int w = 0; w < shape.wells; ++w) add_well_rows(rows, rng, shape, w);
  // No two rows share both day and well, since a well's offset rises with each row. The order is
  // therefore fully determined even though std::sort is not stable.
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    return a.day != b.day ? a.day < b.day : a.well < b.well;
  });

  std::string csv = "date,well,oil_bpd,water_bpd,gas_mscfd,uptime_hours,field,choke_64ths\n";
  // 64 bytes a row is an estimate that spares most regrowth while the lines are joined.
  csv.reserve(csv.size() + rows.size() * 64);
  for (const Row& row : rows) csv += row.line;
  return csv;
}

}  // namespace bench

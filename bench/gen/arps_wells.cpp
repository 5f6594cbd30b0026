#include "arps_wells.hpp"

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>

namespace bench {
namespace {

constexpr std::array<double, 5> B_VALUES = {0.0, 0.3, 0.5, 0.8, 1.0};
constexpr double DAYS_PER_YEAR = 365.25;

double arps_rate(const ArpsTruth& truth, double years) {
  if (truth.b == 0.0) return truth.qi_bpd * std::exp(-truth.di_per_year * years);
  return truth.qi_bpd * std::pow(1.0 + truth.b * truth.di_per_year * years, -1.0 / truth.b);
}

void append_fixed(std::string& out, double value) {
  char text[32];
  const int length = std::snprintf(text, sizeof text, "%.2f", value);
  out.append(text, static_cast<std::size_t>(length));
}

void append_date(std::string& out, int offset) {
  using namespace std::chrono;
  const year_month_day date{sys_days{year{2024} / January / 1} + days{offset}};
  char text[16];
  const int length =
      std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                    static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  out.append(text, static_cast<std::size_t>(length));
}

}  // namespace

std::vector<ArpsWell> arps_wells(const ArpsShape& shape) {
  std::mt19937_64 rng{shape.seed};
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::normal_distribution<double> normal(0.0, 1.0);
  std::vector<ArpsWell> wells;
  wells.reserve(static_cast<std::size_t>(shape.wells));
  for (int k = 0; k < shape.wells; ++k) {
    char name[16];
    std::snprintf(name, sizeof name, "AR-%04d", k);
    ArpsWell well{.name = name,
                  .truth = {.qi_bpd = 400.0 + 1600.0 * unit(rng),
                            .di_per_year = 0.15 + 1.05 * unit(rng),
                            .b = B_VALUES[static_cast<std::size_t>(k) % B_VALUES.size()]},
                  .day = {},
                  .oil_bpd = {},
                  .uptime_hours = {}};
    std::vector<double> uptime(static_cast<std::size_t>(shape.days), 24.0);
    // Closures and part days away from the first week, so the fit start is a full day.
    for (int s = 0; s < shape.shut_ins && shape.days > 20; ++s) {
      const int first = 7 + static_cast<int>(unit(rng) * (shape.days - 12));
      const int length = 1 + static_cast<int>(unit(rng) * 5.0);
      for (int d = first; d < std::min(first + length, shape.days); ++d)
        uptime[static_cast<std::size_t>(d)] = 0.0;
      const int part = 7 + static_cast<int>(unit(rng) * (shape.days - 8));
      if (uptime[static_cast<std::size_t>(part)] > 0.0)
        uptime[static_cast<std::size_t>(part)] = std::round(24.0 + 56.0 * unit(rng)) / 4.0;
    }
    for (int d = 0; d < shape.days; ++d) {
      const double u = uptime[static_cast<std::size_t>(d)];
      const double q = arps_rate(well.truth, d / DAYS_PER_YEAR) * (1.0 + shape.noise * normal(rng));
      well.day.push_back(d);
      well.uptime_hours.push_back(u);
      well.oil_bpd.push_back(u > 0.0 ? std::max(q, 0.01) * u / 24.0 : 0.0);
    }
    wells.push_back(std::move(well));
  }
  return wells;
}

std::string arps_csv(const std::vector<ArpsWell>& wells) {
  std::string text = "date,well,oil_bpd,water_bpd,gas_mscfd,uptime_hours\n";
  for (const ArpsWell& well : wells) {
    for (std::size_t i = 0; i < well.day.size(); ++i) {
      append_date(text, well.day[i]);
      text += ',';
      text += well.name;
      text += ',';
      append_fixed(text, well.oil_bpd[i]);
      text += ',';
      append_fixed(text, well.oil_bpd[i] * 0.4);
      text += ',';
      append_fixed(text, well.oil_bpd[i] * 0.9);
      text += ',';
      append_fixed(text, well.uptime_hours[i]);
      text += '\n';
    }
  }
  return text;
}

}  // namespace bench

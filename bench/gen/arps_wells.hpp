// bench/gen/arps_wells.hpp — wells whose oil follows a known Arps curve, for measuring how
// well a decline fit recovers it. Standard library only, like the other generator.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// The curve a well was made from: q(t) = qi / (1 + b·D·t)^(1/b), t in years of 365.25 days,
// D nominal per year (qi·e^(−D·t) for b = 0).
struct ArpsTruth {
  double qi_bpd = 0.0;
  double di_per_year = 0.0;
  double b = 0.0;
};

// One well's days: `day` counts from the first date (0, 1, 2, ...; no day is missing),
// `oil_bpd` is the calendar-day rate as a CSV holds it (rate per producing day × uptime / 24),
// `uptime_hours` is 24 except on shut-ins (0, with no oil) and a few part days.
struct ArpsWell {
  std::string name;
  ArpsTruth truth;
  std::vector<int> day;
  std::vector<double> oil_bpd;
  std::vector<double> uptime_hours;
};

// qi uniform in [400, 2000] bbl/day, D uniform in [0.15, 1.2] per year, b taken in turn from
// {0, 0.3, 0.5, 0.8, 1}; each producing day's rate is the curve times (1 + noise·ε) with ε
// standard normal; `shut_ins` closures of 1 to 5 days each and as many part days (6 to 20
// hours). The same shape always gives the same wells.
struct ArpsShape {
  int wells = 30;
  int days = 730;
  double noise = 0.03;
  int shut_ins = 3;
  std::uint64_t seed = 20261217;
};

std::vector<ArpsWell> arps_wells(const ArpsShape& shape);

// The wells as CSV text with the six required columns, from 2024-01-01, ordered by well
// and then date; rates with two decimals.
std::string arps_csv(const std::vector<ArpsWell>& wells);

}  // namespace bench

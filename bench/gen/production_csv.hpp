// bench/gen/production_csv.hpp — synthetic daily production tables for the benchmarks.
// Declining wells with noise, shut-ins, partial-uptime days, missing days, a quoted text
// column and a numeric extra column: the shape of a real field export, made reproducibly.
#pragma once
#include <cstdint>
#include <string>

namespace bench {

struct FieldShape {
  int wells = 200;
  int days = 1000;  // rows per well; missing days stretch the calendar, not the row count
  std::uint64_t seed = 20260101;
};

// CSV text with the header date,well,oil_bpd,water_bpd,gas_mscfd,uptime_hours,field,choke_64ths
// and exactly wells × days rows, ordered by date and then well as a field historian writes
// them. The same shape always gives the same text. Every well keeps at least 30 leading
// consecutive days and far more than 50 days with oil, so the analysis accepts the table.
std::string production_csv(const FieldShape& shape);

}  // namespace bench

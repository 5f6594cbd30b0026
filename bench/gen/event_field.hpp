// bench/gen/event_field.hpp — a realistic field with injected events whose truth is known,
// for measuring how well events are found. Declining wells with noise, partial days,
// shut-ins, missing days, gas-oil ratio and water-cut drift, and 1–3 day events of
// -30..-70 % oil, ×1.6..3 water or ×1.8..4 gas; each event changes one volume only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct EventFieldShape {
  int wells = 200;
  int days = 1000;  // rows per well
  std::uint64_t seed = 20260416;
  double event_chance = 0.004;  // per producing day, when no event is running
  // Share of wells that also lose 30..50 % of their oil for 20..90 days at some point.
  double lasting_loss_share = 0.0;
  // When above 0, each well's day-to-day noise (sd of the log) is drawn from 0.03 up to
  // this instead of 0.06 for all: some wells are measured far less steadily than others.
  double noise_max = 0.0;
};

enum class InjectedVariable { Oil, Water, Gas };

// One day of an injected event: the volume it changed and whether it went down.
struct InjectedDay {
  std::string well;
  std::string date;  // YYYY-MM-DD
  InjectedVariable variable = InjectedVariable::Oil;
  bool drop = false;
};

// A lasting oil loss: its first and last producing days (YYYY-MM-DD) and how many
// producing days it spans; those days are in `injected` too.
struct LastingLoss {
  std::string well;
  std::string first;
  std::string last;
  int days = 0;
};

struct EventField {
  std::string csv;                    // header date,well,oil_bpd,water_bpd,gas_mscfd,uptime_hours
  std::vector<InjectedDay> injected;  // in row order
  std::vector<LastingLoss> lasting;
  std::vector<std::pair<std::string, std::string>> shut_in_days;  // well, date
};

// The same shape always gives the same field. Rows are ordered by well, then date; every
// well starts with 30 consecutive full days, so each has a model baseline.
EventField event_field(const EventFieldShape& shape);

// The truth as CSV: well,date,variable,direction ("oil","drop").
std::string truth_csv(const EventField& field);

}  // namespace bench

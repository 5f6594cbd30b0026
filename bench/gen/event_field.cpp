// bench/gen/event_field.cpp
#include "event_field.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>

namespace bench {
namespace {
using std::chrono::sys_days;

// Offsets 0 to 29 draw no gaps, shut-ins, part days or events. A lasting loss starts at offset 60
// or later, so it stays clear of them too.
constexpr int CLEAN_DAYS = 30;  // leading full days: the model's baseline and a reference

// One well's lasting traits, drawn once.
struct WellTraits {
  double initial_oil_bpd;
  double decline_per_day;
  double water_cut_start;
  double water_cut_end;
  double gor_start_scf_stb;
  double gor_growth;  // relative rise of the gas-oil ratio over the record
  // Days from 2023-01-01 to the well's first row.
  int start_offset;
};

// The initializers in braces run from top to bottom, so each trait takes a fixed place in the
// random sequence. Moving or adding a draw changes this well and all wells after it.
WellTraits draw_traits(std::mt19937_64& rng, int index) {
  std::uniform_real_distribution<double> oil(120.0, 2000.0), decline(0.0003, 0.003), cut(0.02, 0.3),
      rise(0.05, 0.55), gor(300.0, 3000.0), growth(0.0, 1.2);
  // Drawn ahead of the rest because both the start and the end of the water cut need it.
  const double cut_start = cut(rng);
  return {.initial_oil_bpd = oil(rng),
          .decline_per_day = decline(rng),
          .water_cut_start = cut_start,
          .water_cut_end = std::min(0.95, cut_start + rise(rng)),
          .gor_start_scf_stb = gor(rng),
          .gor_growth = growth(rng),
          .start_offset = (index * 11) % 120};
}

std::string event_well_name(int index) {
  const std::string digits = std::to_string(index + 1);
  // Pads to three digits: index 0 gives EV-001 and index 999 gives EV-1000. The min keeps the
  // unsigned subtraction from wrapping once the number has more than three digits.
  return "EV-" + std::string(3 - std::min<std::size_t>(3, digits.size()), '0') + digits;
}

std::string two_digits(unsigned value) { return (value < 10 ? "0" : "") + std::to_string(value); }

std::string date_text(sys_days day) {
  const std::chrono::year_month_day ymd{day};
  return std::to_string(static_cast<int>(ymd.year())) + "-" +
         two_digits(static_cast<unsigned>(ymd.month())) + "-" +
         two_digits(static_cast<unsigned>(ymd.day()));
}

// An event being injected: which volume, by what factor, for how many more producing days.
struct RunningEvent {
  InjectedVariable variable = InjectedVariable::Oil;
  double factor = 1.0;
  int days_left = 0;
};

// Kind and length are drawn first, then a factor from the range of that kind. Oil factors stay
// below 1 and the others above 1, which is how the caller tells a drop from a rise.
RunningEvent draw_event(std::mt19937_64& rng) {
  std::uniform_int_distribution<int> kind(0, 2), length(1, 3);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  RunningEvent event{.variable = static_cast<InjectedVariable>(kind(rng)),
                     .days_left = length(rng)};
  switch (event.variable) {
    case InjectedVariable::Oil:
      event.factor = 0.3 + 0.4 * unit(rng);
      break;  // -30..-70 %
    case InjectedVariable::Water:
      event.factor = 1.6 + 1.4 * unit(rng);
      break;  // ×1.6..3
    case InjectedVariable::Gas:
      event.factor = 1.8 + 2.2 * unit(rng);
      break;  // ×1.8..4
  }
  return event;
}

// Extends the loss at the back of the list when it belongs to this well, otherwise opens a new
// one. This works because wells are generated one after another and each has at most one loss. The
// caller passes producing days only, so a shut-in inside the loss is not counted in `days`.
void add_lasting_day(EventField& field, const std::string& well, const std::string& date,
                     double& oil, double factor) {
  oil *= factor;
  if (field.lasting.empty() || field.lasting.back().well != well)
    field.lasting.push_back({.well = well, .first = date, .last = date, .days = 0});
  field.lasting.back().last = date;
  ++field.lasting.back().days;
  field.injected.push_back(
      {.well = well, .date = date, .variable = InjectedVariable::Oil, .drop = true});
}

void add_event_well(EventField& field, std::mt19937_64& rng, const EventFieldShape& shape,
                    int index) {
  const WellTraits well = draw_traits(rng, index);
  const std::string name = event_well_name(index);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  double noise_sd = 0.06;
  // The inner max keeps the range valid: a noise_max of 0.02 gives 0.03 for every well.
  if (shape.noise_max > 0.0)  // drawn only when asked for, like the lasting losses
    noise_sd = std::uniform_real_distribution<double>(0.03, std::max(0.03, shape.noise_max))(rng);
  std::normal_distribution<double> noise(0.0, noise_sd);
  std::uniform_int_distribution<int> shut_in_length(1, 8), gap_length(2, 6);
  const sys_days first =
      sys_days{std::chrono::year{2023} / 1 / 1} + std::chrono::days{well.start_offset};
  int shut_in_left = 0;
  RunningEvent event;
  // Drawn only when asked for, so a field without lasting losses stays as it was.
  int loss_from = -1, loss_to = -1;  // offsets, both included
  double loss_factor = 1.0;
  // The share is tested first, so a share of 0 takes nothing from the random sequence.
  if (shape.lasting_loss_share > 0.0 && unit(rng) < shape.lasting_loss_share) {
    // With 1000 days the start lies in 60 to 900; with 100 days both bounds become 60. A start of
    // 60 and a length of 20 cover offsets 60 to 79.
    std::uniform_int_distribution<int> start(CLEAN_DAYS + 30,
                                             std::max(CLEAN_DAYS + 30, shape.days - 100)),
        length(20, 90);
    loss_from = start(rng);
    loss_to = loss_from + length(rng) - 1;
    loss_factor = 0.5 + 0.2 * unit(rng);  // -30..-50 %
  }
  // Counts written rows, not calendar days, so a skipped day pushes the end of the record later
  // instead of shortening it.
  for (int emitted = 0, offset = 0; emitted < shape.days; ++offset) {
    const bool past_clean = offset >= CLEAN_DAYS;
    if (past_clean && unit(rng) < 0.003) continue;  // a missing record
    if (past_clean && unit(rng) < 0.0005) {         // an outage with no records
      // The loop's own ++offset still runs after the continue. A draw of 2 at offset 100 therefore
      // resumes at 103, leaving 100, 101 and 102 without records.
      offset += gap_length(rng);
      continue;
    }
    if (shut_in_left == 0 && past_clean && unit(rng) < 0.004) shut_in_left = shut_in_length(rng);
    double uptime = 24.0;
    if (shut_in_left > 0) {
      --shut_in_left;
      uptime = 0.0;
    } else if (past_clean && unit(rng) < 0.05) {
      uptime = std::round(2.0 + unit(rng) * 43.0) / 2.0;  // 1.0 to 22.5 hours
    }
    // Share of the record that has passed. It can go slightly above 1 near the end, because
    // missing days stretch the calendar beyond shape.days.
    const double life = static_cast<double>(offset) / static_cast<double>(shape.days);
    const double cut = well.water_cut_start + (well.water_cut_end - well.water_cut_start) * life;
    const double gor = well.gor_start_scf_stb * (1.0 + well.gor_growth * life);
    const double potential = well.initial_oil_bpd * std::exp(-well.decline_per_day * offset);
    const double on = uptime / 24.0;
    // The noise is the exponential of a normal draw, so a factor can't turn a volume negative.
    // Each volume has its own draw.
    double oil = potential * std::exp(noise(rng)) * on;
    // Water follows from the cut: at 0.2 it is 0.2 / 0.8, a quarter of the oil potential. It uses
    // the potential rather than the finished oil, so an oil event leaves water and gas unchanged.
    double water = potential * cut / (1.0 - cut) * std::exp(noise(rng)) * on;
    double gas = potential * gor / 1000.0 * std::exp(noise(rng)) * on;

    const sys_days day = first + std::chrono::days{offset};
    const std::string date = date_text(day);
    if (uptime == 0.0) {
      oil = water = gas = 0.0;
      field.shut_in_days.emplace_back(name, date);
    } else {
      // An event starts and counts down on producing days only. A two-day event interrupted by a
      // shut-in resumes on the next producing day.
      if (event.days_left == 0 && past_clean && unit(rng) < shape.event_chance)
        event = draw_event(rng);
      if (event.days_left > 0) {
        --event.days_left;
        double& volume = event.variable == InjectedVariable::Oil     ? oil
                         : event.variable == InjectedVariable::Water ? water
                                                                     : gas;
        volume *= event.factor;
        field.injected.push_back(
            {.well = name, .date = date, .variable = event.variable, .drop = event.factor < 1.0});
      }
      // Without a loss both bounds are -1, which no offset matches. On a day that also has an oil
      // event the two factors multiply.
      if (offset >= loss_from && offset <= loss_to)
        add_lasting_day(field, name, date, oil, loss_factor);
      // Keeps a producing day from being printed as 0.00 oil, which would look like a shut-in.
      oil = std::max(oil, 0.01);
    }
    char numbers[160];  // uptime as written by hand: 24, 0, 12.5
    std::snprintf(numbers, sizeof numbers, "%.2f,%.2f,%.2f,%g", oil, water, gas, uptime);
    field.csv.append(date).append(",").append(name).append(",").append(numbers).append("\n");
    ++emitted;
  }
}

const char* variable_text(InjectedVariable variable) {
  switch (variable) {
    case InjectedVariable::Oil:
      return "oil";
    case InjectedVariable::Water:
      return "water";
    case InjectedVariable::Gas:
      return "gas";
  }
  return "";
}

}  // namespace

// One generator serves all wells in turn, so a well's data depends on every draw made for the
// wells before it.
EventField event_field(const EventFieldShape& shape) {
  std::mt19937_64 rng{shape.seed};
  EventField field;
  field.csv = "date,well,oil_bpd,water_bpd,gas_mscfd,uptime_hours\n";
  // The factors are widened before multiplying, so a large field does not overflow int. 48 bytes a
  // row is an estimate; longer text still fits by growing.
  field.csv.reserve(static_cast<std::size_t>(shape.wells) * static_cast<std::size_t>(shape.days) *
                    48);
  for (int w = 0; w < shape.wells; ++w) add_event_well(field, rng, shape, w);
  return field;
}

// Keeps the order in which the days were injected.
std::string truth_csv(const EventField& field) {
  std::string out = "well,date,variable,direction\n";
  for (const InjectedDay& day : field.injected) {
    out.append(day.well).append(",").append(day.date).append(",");
    out.append(variable_text(day.variable)).append(day.drop ? ",drop\n" : ",rise\n");
  }
  return out;
}

}  // namespace bench

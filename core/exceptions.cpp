#include "core/exceptions.hpp"

#include "core/anomaly.hpp"
#include "core/csv.hpp"
#include "core/document.hpp"
#include "core/errors.hpp"
#include "core/real_text.hpp"
#include "core/stats.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <charconv>
#include <cmath>
#include <limits>

namespace core {
namespace {

constexpr double FULL_DAY_HOURS = 24.0;
// The reference of a volume: its last normal full days, per 24 producing hours, in logs.
constexpr std::size_t REFERENCE_DAYS = 21;
constexpr std::size_t MIN_REFERENCE_DAYS = 7;  // before that, a volume is not judged
// The reference follows the well's own decline (or rise): the least-squares slope of the
// log rate over its last TREND_DAYS normal full days, once MIN_TREND_DAYS exist, carries
// the median from the middle of its days to the day judged, for at most TREND_DAYS: a
// slope read off two months is not a forecast for years of an open event.
constexpr std::size_t TREND_DAYS = 60;
constexpr std::size_t MIN_TREND_DAYS = 14;
// A day opens a volume event when its log distance from the reference is beyond both
// OPEN_SCORE robust spreads and OPEN_LOG_CHANGE; an open event goes on while the rows stay
// beyond the smaller HOLD_ values on the same side. Tuned on bench/gen's event field: at
// ln 1.25 noise alone opened one false event in ten.
constexpr double OPEN_SCORE = 5.0;
constexpr double OPEN_LOG_CHANGE = 0.28768207245178085;  // ln 4/3: -25 % or +33 %
constexpr double HOLD_SCORE = 2.5;
constexpr double HOLD_LOG_CHANGE = 0.09531017980432486;  // ln 1.1: -9 % or +10 %
// Rounded inputs can make the spread 0; a day is never judged sharper than this.
constexpr double MIN_LOG_SPREAD = 0.01;
constexpr double MAD_TO_SIGMA = 1.4826;
// A baseline feature that never varies makes any change infinitely unusual; kept finite.
constexpr double MIN_FEATURE_SPREAD = 1e-9;
constexpr double NEAR_TIE = 1.05;  // a later feature must lie 5 % further out to be named
constexpr double NOT_A_NUMBER = std::numeric_limits<double>::quiet_NaN();

constexpr std::array<std::string_view, 8> KIND_NAMES = {"shut-in",  "reduced uptime", "oil drop",
                                                        "oil rise", "water rise",     "water drop",
                                                        "gas rise", "gas drop"};
constexpr std::array<std::string_view, 4> VARIABLE_NAMES = {"uptime", "oil", "water", "gas"};
constexpr std::array<std::string_view, 13> CSV_COLUMNS = {"well",
                                                          "kind",
                                                          "variable",
                                                          "start",
                                                          "end",
                                                          "days",
                                                          "ongoing",
                                                          "expected",
                                                          "actual",
                                                          "change_pct",
                                                          "deferred_oil_bbl",
                                                          "deferred_value_usd",
                                                          "model_flagged_days"};

// The state of one row for one variable. `Skip` rows (a volume on a shut-in day) belong to
// no run and end none.
enum class RowState : std::uint8_t { Normal, Skip, Low, High };

struct WellRange {
  std::size_t begin = 0;
  std::size_t end = 0;
};

std::vector<WellRange> well_ranges(std::span<const std::string> well) {
  std::vector<WellRange> ranges;
  for (std::size_t i = 0; i < well.size(); ++i) {
    if (i == 0 || well[i] != well[i - 1]) ranges.push_back({.begin = i, .end = i});
    ranges.back().end = i + 1;
  }
  return ranges;
}

double median_of(std::span<const double> values) {
  return median(std::vector<double>(values.begin(), values.end()));
}

// Median of a volume's last normal full days, in logs of the rate per 24 producing hours,
// the slope of their trend and the robust spread about it. The days are also kept sorted, so the
// median comes without a sort or an allocation: this runs for nearly every row.
class Reference {
 public:
  bool ready() const { return size_ >= MIN_REFERENCE_DAYS; }
  bool any() const { return size_ > 0; }
  double spread() const {
    if (spread_stale_) refresh_spread();
    return spread_;
  }
  // ln of the expected rate per 24 h on the day at `offset`.
  double level_at(double offset) const {
    const double ahead = offset - offset_sum_ / static_cast<double>(size_);
    return level_ + slope_ * std::min(ahead, static_cast<double>(TREND_DAYS));
  }

  void add(double offset, double log_rate) {
    if (size_ == REFERENCE_DAYS) {
      const double oldest = by_age_[next_];
      const auto at = std::lower_bound(sorted_.begin(), sorted_.begin() + size_, oldest);
      std::copy(at + 1, sorted_.begin() + size_, at);
      offset_sum_ -= offsets_[next_];
      --size_;
    }
    by_age_[next_] = log_rate;
    offsets_[next_] = offset;
    offset_sum_ += offset;
    next_ = (next_ + 1) % REFERENCE_DAYS;
    const auto at = std::upper_bound(sorted_.begin(), sorted_.begin() + size_, log_rate);
    std::copy_backward(at, sorted_.begin() + size_, sorted_.begin() + size_ + 1);
    *at = log_rate;
    ++size_;
    refresh();
    add_to_trend(offset, log_rate);
  }

 private:
  void refresh() {
    const std::size_t half = size_ / 2;
    const bool even = size_ % 2 == 0;
    level_ = even ? (sorted_[half - 1] + sorted_[half]) / 2.0 : sorted_[half];
    spread_stale_ = true;  // most days lie too near the level to need it
  }

  void refresh_spread() const {
    if (trend_size_ >= MIN_TREND_DAYS) {
      refresh_trend_spread();
      return;
    }
    const std::size_t half = size_ / 2;
    const bool even = size_ % 2 == 0;
    // The deviations grow outward from the median on both sides: merge the two walks up
    // to the middle deviation.
    std::size_t right = static_cast<std::size_t>(
        std::lower_bound(sorted_.begin(), sorted_.begin() + size_, level_) - sorted_.begin());
    std::size_t left = right;  // the next one on the left is left - 1
    double previous = 0.0;
    double current = 0.0;
    for (std::size_t k = 0; k <= half; ++k) {
      previous = current;
      const bool take_left =
          right == size_ || (left > 0 && level_ - sorted_[left - 1] <= sorted_[right] - level_);
      current = take_left ? level_ - sorted_[--left] : sorted_[right++] - level_;
    }
    const double mad = even ? (previous + current) / 2.0 : current;
    spread_ = std::max(MAD_TO_SIGMA * mad, MIN_LOG_SPREAD);
    spread_stale_ = false;
  }

  // The spread of the trend days about their own line: three times the days of the median's
  // window, so one calm or wild fortnight does not set how unusual a day looks.
  void refresh_trend_spread() const {
    const double n = static_cast<double>(trend_size_);
    const double mean_x = sum_x_ / n, mean_y = sum_y_ / n;
    std::array<double, TREND_DAYS> residual{};
    for (std::size_t k = 0; k < trend_size_; ++k) {
      const auto& [x, y] = trend_[k];
      residual[k] = y - mean_y - slope_ * (x - mean_x);
    }
    const auto end = residual.begin() + static_cast<std::ptrdiff_t>(trend_size_);
    const auto mid = residual.begin() + static_cast<std::ptrdiff_t>(trend_size_ / 2);
    std::nth_element(residual.begin(), mid, end);
    const double center = *mid;
    for (auto it = residual.begin(); it != end; ++it) *it = std::abs(*it - center);
    std::nth_element(residual.begin(), mid, end);
    spread_ = std::max(MAD_TO_SIGMA * *mid, MIN_LOG_SPREAD);
    spread_stale_ = false;
  }

  // Running sums over the trend days; offsets are taken from the first trend day, so the
  // sums stay small and exact enough over a long record.
  void add_to_trend(double offset, double log_rate) {
    if (trend_size_ == 0) trend_origin_ = offset;
    const double x = offset - trend_origin_;
    if (trend_size_ == TREND_DAYS) {
      const auto& [old_x, old_y] = trend_[trend_next_];
      sum_x_ -= old_x, sum_y_ -= old_y, sum_xx_ -= old_x * old_x, sum_xy_ -= old_x * old_y;
      --trend_size_;
    }
    trend_[trend_next_] = {x, log_rate};
    trend_next_ = (trend_next_ + 1) % TREND_DAYS;
    sum_x_ += x, sum_y_ += log_rate, sum_xx_ += x * x, sum_xy_ += x * log_rate;
    ++trend_size_;
    slope_ = 0.0;
    if (trend_size_ < MIN_TREND_DAYS) return;
    const double n = static_cast<double>(trend_size_);
    const double sxx = sum_xx_ - sum_x_ * sum_x_ / n;
    if (sxx > 0.0) slope_ = (sum_xy_ - sum_x_ * sum_y_ / n) / sxx;
  }

  std::array<double, REFERENCE_DAYS> by_age_{};
  std::array<double, REFERENCE_DAYS> offsets_{};
  std::array<double, REFERENCE_DAYS> sorted_{};
  std::size_t size_ = 0;
  std::size_t next_ = 0;  // where the next day goes in by_age_, the oldest once full
  double offset_sum_ = 0.0;
  double level_ = 0.0;
  mutable double spread_ = MIN_LOG_SPREAD;
  mutable bool spread_stale_ = false;

  std::array<std::pair<double, double>, TREND_DAYS> trend_{};  // (offset, log rate)
  std::size_t trend_size_ = 0;
  std::size_t trend_next_ = 0;
  double trend_origin_ = 0.0;
  double sum_x_ = 0.0, sum_y_ = 0.0, sum_xx_ = 0.0, sum_xy_ = 0.0;
  double slope_ = 0.0;
};

// A volume's rows judged one by one: each row's state and the volume the reference
// expected on it (the reference rate for the hours produced; 0 before any reference).
struct VolumeTrack {
  std::vector<RowState> state;
  std::vector<double> expected;
  std::vector<double> full_day_rate;  // the reference rate per 24 h, for lost hours
};

bool is_beyond(double log_change, double score, RowState side, double min_change,
               double min_score) {
  if (side == RowState::Low) return log_change <= -min_change && score <= -min_score;
  return log_change >= min_change && score >= min_score;
}

// The side a row opens on, or Normal.
RowState opening_side(double log_change, double score) {
  if (is_beyond(log_change, score, RowState::Low, OPEN_LOG_CHANGE, OPEN_SCORE))
    return RowState::Low;
  if (is_beyond(log_change, score, RowState::High, OPEN_LOG_CHANGE, OPEN_SCORE))
    return RowState::High;
  return RowState::Normal;
}

VolumeTrack track_volume(std::span<const double> volume, std::span<const double> uptime,
                         std::span<const Day> date) {
  const std::size_t n = volume.size();
  VolumeTrack track{.state = std::vector<RowState>(n, RowState::Normal),
                    .expected = std::vector<double>(n, 0.0),
                    .full_day_rate = std::vector<double>(n, 0.0)};
  Reference reference;
  RowState open = RowState::Normal;
  for (std::size_t i = 0; i < n; ++i) {
    const double hours = uptime[i];
    const auto offset = static_cast<double>(date[i] - date[0]);
    if (reference.any()) {
      track.full_day_rate[i] = std::exp(reference.level_at(offset));
      track.expected[i] = track.full_day_rate[i] * hours / FULL_DAY_HOURS;
    }
    if (hours <= 0.0) {
      track.state[i] = RowState::Skip;
      continue;
    }
    const double rate = volume[i] * FULL_DAY_HOURS / hours;
    const double log_rate = rate > 0.0 ? std::log(rate) : -std::numeric_limits<double>::infinity();
    RowState state = RowState::Normal;
    const double change = reference.ready() ? log_rate - reference.level_at(offset) : 0.0;
    // A day nearer than the change that could hold an open event or open one is normal
    // whatever the spread, which is then not worked out: most days are.
    const double needed = open != RowState::Normal ? HOLD_LOG_CHANGE : OPEN_LOG_CHANGE;
    if (std::abs(change) >= needed) {
      const double score = change / reference.spread();
      const bool holds =
          open != RowState::Normal && is_beyond(change, score, open, HOLD_LOG_CHANGE, HOLD_SCORE);
      state = holds ? open : opening_side(change, score);
    }
    track.state[i] = state;
    open = state;
    // An event's days never feed the reference, so a lasting change stays one event.
    if (state == RowState::Normal && hours >= FULL_DAY_HOURS && rate > 0.0)
      reference.add(offset, log_rate);
  }
  return track;
}

EventKind volume_kind(EventVariable variable, RowState side) {
  const bool low = side == RowState::Low;
  switch (variable) {
    case EventVariable::Oil:
      return low ? EventKind::OilDrop : EventKind::OilRise;
    case EventVariable::Water:
      return low ? EventKind::WaterDrop : EventKind::WaterRise;
    case EventVariable::Gas:
      return low ? EventKind::GasDrop : EventKind::GasRise;
    case EventVariable::Uptime:
      break;
  }
  assert(false && "uptime events are not volume events");
  return EventKind::ShutIn;
}

// The uptime state of a row: Low for shut-in, High for reduced uptime.
RowState uptime_state(double hours) {
  if (hours <= 0.0) return RowState::Low;
  if (hours < FULL_DAY_HOURS) return RowState::High;
  return RowState::Normal;
}

// What one run of rows adds up to, before it becomes an event.
struct Run {
  RowState side = RowState::Normal;
  std::vector<std::size_t> rows;  // indices within the well
  bool ongoing = false;
};

// Runs of equal non-normal states; Skip rows are passed over without ending a run.
std::vector<Run> runs_of(const std::vector<RowState>& states) {
  std::vector<Run> runs;
  bool open = false;
  for (std::size_t i = 0; i < states.size(); ++i) {
    const RowState state = states[i];
    if (state == RowState::Skip) continue;
    if (open && runs.back().side == state) {
      runs.back().rows.push_back(i);
      continue;
    }
    open = state != RowState::Normal;
    if (open) runs.push_back({.side = state, .rows = {i}, .ongoing = false});
  }
  if (open) runs.back().ongoing = true;
  return runs;
}

// The columns of one well, as spans over its rows.
struct WellView {
  std::string_view well;
  std::span<const Day> date;
  std::span<const double> uptime;
  std::span<const double> oil;
  std::span<const double> water;
  std::span<const double> gas;
  std::span<const std::uint8_t> anomaly;
  std::span<const double> anomaly_score;

  std::span<const double> volume(EventVariable variable) const {
    switch (variable) {
      case EventVariable::Oil:
        return oil;
      case EventVariable::Water:
        return water;
      case EventVariable::Gas:
        return gas;
      case EventVariable::Uptime:
        return uptime;
    }
    return uptime;
  }
};

WellView view_of(const ExceptionInput& input, WellRange range) {
  const std::size_t n = range.end - range.begin;
  const auto cut = [&](auto span) { return span.subspan(range.begin, n); };
  return WellView{.well = input.well[range.begin],
                  .date = cut(input.date),
                  .uptime = cut(input.uptime_hours),
                  .oil = cut(input.oil_volume_bbl),
                  .water = cut(input.water_volume_bbl),
                  .gas = cut(input.gas_volume_mscf),
                  .anomaly = cut(input.anomaly),
                  .anomaly_score = cut(input.anomaly_score)};
}

// Per-row expected and actual values and deferred oil become the event's means and sums.
ExceptionEvent make_event(const WellView& view, const Run& run, EventKind kind,
                          std::span<const double> expected, std::span<const double> actual,
                          std::span<const double> deferred, const ExceptionOptions& options) {
  ExceptionEvent event{.well = std::string(view.well),
                       .kind = kind,
                       .start = view.date[run.rows.front()],
                       .end = view.date[run.rows.back()],
                       .days = static_cast<std::int64_t>(run.rows.size()),
                       .ongoing = run.ongoing};
  double expected_sum = 0.0;
  double actual_sum = 0.0;
  for (const std::size_t i : run.rows) {
    expected_sum += expected[i];
    actual_sum += actual[i];
    event.deferred_oil_bbl += deferred[i];
    event.model_flagged_days += view.anomaly[i] != 0;
  }
  const auto count = static_cast<double>(run.rows.size());
  event.expected = expected_sum / count;
  event.actual = actual_sum / count;
  if (event.expected != 0.0)
    event.change_pct = (event.actual - event.expected) / event.expected * 100.0;
  event.deferred_value_usd = event.deferred_oil_bbl * options.oil_price_usd_bbl;
  return event;
}

void add_well_events(const WellView& view, const ExceptionOptions& options,
                     std::vector<ExceptionEvent>& events) {
  const std::size_t n = view.date.size();
  const VolumeTrack oil = track_volume(view.oil, view.uptime, view.date);

  // Uptime events hold the oil of the lost hours at the oil reference rate.
  std::vector<RowState> uptime_states(n);
  std::vector<double> full_day(n, FULL_DAY_HOURS);
  std::vector<double> lost_hours_oil(n);
  for (std::size_t i = 0; i < n; ++i) {
    uptime_states[i] = uptime_state(view.uptime[i]);
    lost_hours_oil[i] =
        oil.full_day_rate[i] * std::max(0.0, FULL_DAY_HOURS - view.uptime[i]) / FULL_DAY_HOURS;
  }
  for (const Run& run : runs_of(uptime_states)) {
    const EventKind kind = run.side == RowState::Low ? EventKind::ShutIn : EventKind::ReducedUptime;
    events.push_back(make_event(view, run, kind, full_day, view.uptime, lost_hours_oil, options));
  }

  for (const EventVariable variable :
       {EventVariable::Oil, EventVariable::Water, EventVariable::Gas}) {
    const VolumeTrack track = variable == EventVariable::Oil
                                  ? oil
                                  : track_volume(view.volume(variable), view.uptime, view.date);
    const std::span<const double> actual = view.volume(variable);
    std::vector<double> deferred(n, 0.0);
    if (variable == EventVariable::Oil) {
      for (std::size_t i = 0; i < n; ++i)
        deferred[i] = std::max(0.0, track.expected[i] - actual[i]);
    }
    for (const Run& run : runs_of(track.state)) {
      events.push_back(make_event(view, run, volume_kind(variable, run.side), track.expected,
                                  actual, deferred, options));
    }
  }
}

bool ranks_before(const ExceptionEvent& a, const ExceptionEvent& b) {
  if (a.deferred_oil_bbl != b.deferred_oil_bbl) return a.deferred_oil_bbl > b.deferred_oil_bbl;
  if (a.start != b.start) return a.start < b.start;
  if (a.well != b.well) return a.well < b.well;
  return a.kind < b.kind;
}

// ---- Reasons for the model's flags ----

// One model feature over a well's rows, and where its baseline lies.
struct Feature {
  EventVariable variable = EventVariable::Uptime;
  std::vector<double> values;    // as the model sees them
  std::vector<double> expected;  // trend volume per row; empty when the feature is raw
  double center = 0.0;           // baseline median of `values`
  double spread = 0.0;           // robust baseline spread of `values`
};

Feature make_feature(EventVariable variable, std::span<const double> raw,
                     std::span<const double> offsets, std::size_t baseline) {
  Feature feature{.variable = variable, .values = {raw.begin(), raw.end()}, .expected = {}};
  if (variable != EventVariable::Uptime) {
    const auto trend =
        fit_log_linear(offsets.first(baseline), raw.first(baseline), MIN_DETREND_POINTS);
    if (trend) {
      feature.expected.resize(raw.size());
      for (std::size_t i = 0; i < raw.size(); ++i) {
        feature.expected[i] = trend_value(*trend, offsets[i]);
        feature.values[i] = std::log1p(raw[i]) - std::log1p(feature.expected[i]);
      }
    }
  }
  const std::span<const double> base = std::span(feature.values).first(baseline);
  feature.center = median_of(base);
  std::vector<double> deviations(baseline);
  for (std::size_t i = 0; i < baseline; ++i) deviations[i] = std::abs(base[i] - feature.center);
  feature.spread = std::max(MAD_TO_SIGMA * median(std::move(deviations)), MIN_FEATURE_SPREAD);
  return feature;
}

// Up to one decimal, without a trailing ".0": 6, 6.5, 1250.3.
std::string short_number(double value) {
  const double rounded = std::round(value * 10.0) / 10.0;
  char text[64];
  const bool whole = rounded == std::floor(rounded);
  const auto end =
      std::to_chars(text, text + sizeof text, rounded, std::chars_format::fixed, whole ? 0 : 1).ptr;
  return std::string(text, end);
}

std::string_view unit_of(EventVariable variable) {
  switch (variable) {
    case EventVariable::Uptime:
      return "h";
    case EventVariable::Oil:
      return "bbl";
    case EventVariable::Water:
      return "bbl";
    case EventVariable::Gas:
      return "Mscf";
  }
  return "";
}

std::string reason_for(const Feature& feature, std::span<const double> raw, std::size_t i) {
  const std::string name(variable_name(feature.variable));
  if (feature.expected.empty()) {  // raw feature: the value and the baseline's median
    const std::string unit(unit_of(feature.variable));
    return name + " " + short_number(raw[i]) + " " + unit + " (baseline " +
           short_number(feature.center) + " " + unit + ")";
  }
  const double expected = feature.expected[i];
  const double pct = std::round((raw[i] - expected) / expected * 100.0);
  if (pct == 0.0) return name + " at its baseline trend";
  return name + " " + short_number(std::abs(pct)) + " % " + (pct > 0 ? "above" : "below") +
         " its baseline trend";
}

std::string format_number(double value) {
  if (!std::isfinite(value)) return {};
  std::string text;
  append_real(value, text);
  return text;
}

}  // namespace

std::string_view kind_name(EventKind kind) { return KIND_NAMES[static_cast<std::size_t>(kind)]; }

std::string_view variable_name(EventVariable variable) {
  return VARIABLE_NAMES[static_cast<std::size_t>(variable)];
}

EventVariable variable_of(EventKind kind) {
  switch (kind) {
    case EventKind::ShutIn:
    case EventKind::ReducedUptime:
      return EventVariable::Uptime;
    case EventKind::OilDrop:
    case EventKind::OilRise:
      return EventVariable::Oil;
    case EventKind::WaterRise:
    case EventKind::WaterDrop:
      return EventVariable::Water;
    case EventKind::GasRise:
    case EventKind::GasDrop:
      return EventVariable::Gas;
  }
  return EventVariable::Uptime;
}

ExceptionInput exception_input(const ProductionTable& table, const AnalyzedRows& rows) {
  return ExceptionInput{.date = table.date,
                        .well = table.well,
                        .uptime_hours = table.uptime_hours.values,
                        .oil_volume_bbl = rows.oil_volume_bbl,
                        .water_volume_bbl = rows.water_volume_bbl,
                        .gas_volume_mscf = rows.gas_volume_mscf,
                        .anomaly = rows.anomaly,
                        .anomaly_score = rows.anomaly_score};
}

ExceptionOptions exception_options(const Json& settings) {
  return ExceptionOptions{.oil_price_usd_bbl = number_member(settings, "oil_price_usd_bbl"),
                          .baseline_days = number_member(settings, "baseline_days")};
}

Exceptions find_exceptions(const ExceptionInput& input, const ExceptionOptions& options) {
  Exceptions result;
  for (const WellRange& range : well_ranges(input.well)) {
    const WellView view = view_of(input, range);
    const std::size_t first_event = result.events.size();
    add_well_events(view, options, result.events);
    WellExceptions sums{.well = std::string(view.well)};
    for (std::size_t e = first_event; e < result.events.size(); ++e) {
      ++sums.events;
      sums.open_events += result.events[e].ongoing;
      sums.deferred_oil_bbl += result.events[e].deferred_oil_bbl;
    }
    result.wells.push_back(std::move(sums));
  }
  std::stable_sort(result.events.begin(), result.events.end(), ranks_before);
  return result;
}

std::vector<ModelFlag> explain_flags(const ExceptionInput& input, std::string_view well,
                                     const ExceptionOptions& options) {
  const auto ranges = well_ranges(input.well);
  const auto found = std::find_if(ranges.begin(), ranges.end(), [&](const WellRange& range) {
    return input.well[range.begin] == well;
  });
  if (found == ranges.end()) throw ValueError(UNKNOWN_WELL);
  const WellView view = view_of(input, *found);
  const std::size_t n = view.date.size();
  std::vector<double> offsets(n);
  for (std::size_t i = 0; i < n; ++i) offsets[i] = static_cast<double>(view.date[i] - view.date[0]);
  // The model's baseline: the rows dated before the first date plus the baseline days.
  const auto baseline = static_cast<std::size_t>(
      std::find_if(offsets.begin(), offsets.end(),
                   [&](double offset) { return !(offset < options.baseline_days); }) -
      offsets.begin());

  std::vector<ModelFlag> flags;
  if (baseline == 0 || std::find(view.anomaly.begin(), view.anomaly.end(), 1) == view.anomaly.end())
    return flags;
  std::vector<Feature> features;
  for (const EventVariable variable :
       {EventVariable::Oil, EventVariable::Water, EventVariable::Gas, EventVariable::Uptime})
    features.push_back(make_feature(variable, view.volume(variable), offsets, baseline));

  for (std::size_t i = 0; i < n; ++i) {
    if (view.anomaly[i] == 0) continue;
    const Feature* furthest = &features.front();
    double distance = -1.0;
    for (const Feature& feature : features) {
      const double d = std::abs(feature.values[i] - feature.center) / feature.spread;
      // Gas often moves with oil by the same share; a near tie names the earlier feature.
      if (d > distance * NEAR_TIE) {
        distance = d;
        furthest = &feature;
      }
    }
    flags.push_back({.date = view.date[i],
                     .anomaly_score = view.anomaly_score[i],
                     .variable = furthest->variable,
                     .reason = reason_for(*furthest, view.volume(furthest->variable), i)});
  }
  return flags;
}

std::string exceptions_text(const Exceptions& exceptions, const std::vector<ModelFlag>* flags) {
  // Written straight out as the JSON writer writes it: a reply can hold tens of thousands
  // of events, and building the document first cost as much as finding them.
  std::string out;
  out.reserve(256 + 300 * exceptions.events.size() + 90 * exceptions.wells.size() +
              (flags ? 120 * flags->size() : 0));
  const auto key = [&](std::string_view name) {
    append_text(name, out);
    out += ": ";
  };
  const auto real = [&](double value) {
    if (std::isfinite(value)) {
      append_real(value, out);
    } else {
      out += "null";
    }
  };
  const auto list = [&](std::string_view name, const auto& items, const auto& write_one) {
    out += ", ";
    key(name);
    out += '[';
    for (std::size_t i = 0; i < items.size(); ++i) {
      out += i == 0 ? "{" : ", {";
      write_one(items[i]);
      out += '}';
    }
    out += ']';
  };
  out += '{';
  key("method");
  append_text(EXCEPTIONS_METHOD, out);
  list("events", exceptions.events, [&](const ExceptionEvent& e) {
    key("well"), append_text(e.well, out);
    out += ", ", key("kind"), append_text(kind_name(e.kind), out);
    out += ", ", key("variable"), append_text(variable_name(variable_of(e.kind)), out);
    out += ", ", key("start"), out += '"', append_day(out, e.start), out += '"';
    out += ", ", key("end"), out += '"', append_day(out, e.end), out += '"';
    out += ", ", key("days"), out += std::to_string(e.days);
    out += ", ", key("ongoing"), out += e.ongoing ? "true" : "false";
    out += ", ", key("expected"), real(e.expected);
    out += ", ", key("actual"), real(e.actual);
    out += ", ", key("change_pct"), real(e.change_pct.value_or(NOT_A_NUMBER));
    out += ", ", key("deferred_oil_bbl"), real(e.deferred_oil_bbl);
    out += ", ", key("deferred_value_usd"), real(e.deferred_value_usd);
    out += ", ", key("model_flagged_days"), out += std::to_string(e.model_flagged_days);
  });
  list("wells", exceptions.wells, [&](const WellExceptions& w) {
    key("well"), append_text(w.well, out);
    out += ", ", key("events"), out += std::to_string(w.events);
    out += ", ", key("open_events"), out += std::to_string(w.open_events);
    out += ", ", key("deferred_oil_bbl"), real(w.deferred_oil_bbl);
  });
  if (flags != nullptr) {
    list("flags", *flags, [&](const ModelFlag& flag) {
      key("date"), out += '"', append_day(out, flag.date), out += '"';
      out += ", ", key("anomaly_score"), real(flag.anomaly_score);
      out += ", ", key("variable"), append_text(variable_name(flag.variable), out);
      out += ", ", key("reason"), append_text(flag.reason, out);
    });
  }
  out += '}';
  return out;
}

std::string exceptions_csv(const Exceptions& exceptions) {
  std::string out;
  for (std::size_t c = 0; c < CSV_COLUMNS.size(); ++c) {
    if (c > 0) out += ',';
    out += CSV_COLUMNS[c];
  }
  out += '\n';
  for (const ExceptionEvent& e : exceptions.events) {
    append_csv_field(out, e.well);
    out += ',';
    out += kind_name(e.kind);
    out += ',';
    out += variable_name(variable_of(e.kind));
    out += ',';
    append_day(out, e.start);
    out += ',';
    append_day(out, e.end);
    out += ',' + std::to_string(e.days) + ',' + (e.ongoing ? "true" : "false") + ',';
    out += format_number(e.expected) + ',' + format_number(e.actual) + ',';
    out += (e.change_pct ? format_number(*e.change_pct) : std::string()) + ',';
    out += format_number(e.deferred_oil_bbl) + ',' + format_number(e.deferred_value_usd) + ',';
    out += std::to_string(e.model_flagged_days) + '\n';
  }
  return out;
}

}  // namespace core

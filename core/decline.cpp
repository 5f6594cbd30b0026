#include "core/decline.hpp"

#include "core/errors.hpp"
#include "core/forecast.hpp"
#include "core/stats.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>

namespace core {
namespace {

constexpr double BISQUARE_TUNING = 4.685;  // 95 % efficiency on normal noise
constexpr double MAD_TO_SIGMA = 1.4826;
constexpr double SCALE_FLOOR = 1e-6;  // ln units: noise-free rows still reweight sanely
constexpr int MAX_REWEIGHTS = 12;
constexpr int LINE_REWEIGHTS = 3;
constexpr double TRIM_SIGMAS = 3.5;  // days further out are left out of the final fit
constexpr int TRIM_PASSES = 1;
constexpr double WEIGHT_SETTLED = 3e-2;  // the trimmed pass settles the rest
constexpr int MAX_SOLVER_STEPS = 80;
constexpr double CONVERGED = 1e-10;    // a step's predicted gain, relative to the cost
constexpr double MIN_B = 1e-12;        // below this the curve is the exponential
constexpr double SERIES_BELOW = 1e-3;  // b·D·t under this: series forms keep precision
constexpr double AIC_PARAMETER_COST = 2.0;
constexpr double MIN_LOG_D = -13.8;  // D from 1e-6 ...
constexpr double MAX_LOG_D = 9.2;    // ... to 1e4 per year
constexpr double NO_TIME = std::numeric_limits<double>::infinity();

// The producing days of a window: t in years from the first of them, y = ln q.
struct Points {
  Day start = 0;
  std::vector<double> t;
  std::vector<double> y;
  std::size_t size() const { return t.size(); }
};

// One window's fitted curve (terminal decline set into it), or no model with the reason.
struct DeclineFit {
  std::optional<DeclineModel> model;
  const char* reason = "";
  ArpsCurve curve{};
  Day start = 0;          // the window's first producing day
  std::int64_t days = 0;  // its producing days
  double rmse_log = 0.0;
};

bool is_producing(double oil, double uptime) { return oil > 0.0 && uptime > 0.0; }

Points producing_points(const DeclineRows& rows, std::optional<Day> from) {
  Points points;
  points.t.reserve(rows.dates.size());
  points.y.reserve(rows.dates.size());
  bool started = false;
  for (std::size_t i = 0; i < rows.dates.size(); ++i) {
    if (from && rows.dates[i] < *from) continue;
    if (!is_producing(rows.oil_volume_bbl[i], rows.uptime_hours[i])) continue;
    if (!started) points.start = rows.dates[i];
    started = true;
    points.t.push_back(static_cast<double>(rows.dates[i] - points.start) / DAYS_PER_YEAR);
    points.y.push_back(std::log(rows.oil_volume_bbl[i] * 24.0 / rows.uptime_hours[i]));
  }
  return points;
}

// ---- The Arps drop of ln q and its derivatives ----

// ln qi − ln q(t) = ln(1 + b·D·t) / b, or D·t for the exponential.
double log_drop(double d, double b, double t) {
  if (b < MIN_B) return d * t;
  return std::log1p(b * d * t) / b;
}

// ∂(ln q)/∂b = (ln(1 + x) − x / (1 + x)) / b² with x = b·D·t; near x = 0 by its series
// D²t² (1/2 − 2x/3 + 3x²/4 − 4x³/5), where the closed form would cancel away.
double log_rate_by_b(double d, double b, double t, double log1p_x) {
  const double x = b * d * t;
  if (x < SERIES_BELOW) {
    const double dt = d * t;
    return dt * dt * (0.5 - x * (2.0 / 3.0 - x * (0.75 - x * 0.8)));
  }
  return (log1p_x - x / (1.0 + x)) / (b * b);
}

// ---- Weighted least squares of the two models ----

struct LineFit {
  double a = 0.0;  // ln qi
  double d = 0.0;  // per year
};

// ln q = a − D·t by weighted least squares (centred sums keep it accurate).
LineFit fit_line(const Points& p, std::span<const double> w) {
  double sw = 0.0, st = 0.0, sy = 0.0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    sw += w[i];
    st += w[i] * p.t[i];
    sy += w[i] * p.y[i];
  }
  if (sw <= 0.0) return {};
  const double mt = st / sw;
  const double my = sy / sw;
  double stt = 0.0, sty = 0.0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const double dt = p.t[i] - mt;
    stt += w[i] * dt * dt;
    sty += w[i] * dt * (p.y[i] - my);
  }
  if (stt <= 0.0) return {.a = my, .d = 0.0};
  const double slope = sty / stt;
  return {.a = my - slope * mt, .d = -slope};
}

struct CurveFit {
  double a = 0.0;
  double log_d = 0.0;
  double b = 0.0;
  double cost = 0.0;  // Σ w·r²
};

// Residuals of ln q at one parameter point, and each day's drop ln qi − ln q, which the
// derivatives reuse.
struct Residuals {
  std::vector<double> r;
  std::vector<double> drop;
  void resize(std::size_t n) {
    r.resize(n);
    drop.resize(n);
  }
};

// The Gauss–Newton system of the two searched parameters, with ln qi projected out.
struct Normal2 {
  double h11 = 0.0, h12 = 0.0, h22 = 0.0, g1 = 0.0, g2 = 0.0;
};

// A parameter point with its cost and the system for the step from it.
struct Evaluation {
  CurveFit at;
  Normal2 normal;
};

// For fixed (ln D, b) the best ln qi is a weighted mean, so only two parameters are
// searched. Fills `out` and returns the cost with the step's system, built in the same
// pass over the days since every step needs it.
Evaluation evaluate(const Points& p, std::span<const double> w, double log_d, double b,
                    Residuals& out) {
  const double d = std::exp(log_d);
  double sw = 0.0, s = 0.0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    out.drop[i] = log_drop(d, b, p.t[i]);
    out.r[i] = p.y[i] + out.drop[i];  // y + drop = a + residual
    sw += w[i];
    s += w[i] * out.r[i];
  }
  const double a = sw > 0.0 ? s / sw : 0.0;
  double cost = 0.0, m1 = 0.0, m2 = 0.0;
  double s11 = 0.0, s12 = 0.0, s22 = 0.0, g1 = 0.0, g2 = 0.0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const double r = out.r[i] - a;
    out.r[i] = r;
    const double t = p.t[i];
    const double j1 = -d * t / (1.0 + b * d * t);  // ∂(ln q)/∂(ln D)
    const double j2 = log_rate_by_b(d, b, t, b * out.drop[i]);
    const double wi = w[i];
    cost += wi * r * r;
    m1 += wi * j1;
    m2 += wi * j2;
    s11 += wi * j1 * j1;
    s12 += wi * j1 * j2;
    s22 += wi * j2 * j2;
    g1 += wi * j1 * r;
    g2 += wi * j2 * r;
  }
  if (sw > 0.0) {
    m1 /= sw;
    m2 /= sw;
  }
  // Residuals have weighted mean 0, so the projection leaves g1 and g2 unchanged.
  return {.at = {.a = a, .log_d = log_d, .b = b, .cost = cost},
          .normal = {.h11 = s11 - sw * m1 * m1,
                     .h12 = s12 - sw * m1 * m2,
                     .h22 = s22 - sw * m2 * m2,
                     .g1 = g1,
                     .g2 = g2}};
}

// Levenberg–Marquardt over (ln D, b) with b held to [0, MAX_ARPS_B]: a step that would
// leave the range stops at its edge and moves ln D alone. Stops when a step could gain
// no more than a tiny part of the cost. Leaves the best point's residuals in `res`.
CurveFit fit_curve(const Points& p, std::span<const double> w, const CurveFit& start,
                   Residuals& res, Residuals& trial_res) {
  Evaluation best = evaluate(p, w, start.log_d, start.b, res);
  double lambda = 1e-3;
  for (int step = 0; step < MAX_SOLVER_STEPS; ++step) {
    const Normal2 n = best.normal;
    const CurveFit at = best.at;
    bool accepted = false;
    while (!accepted) {
      const double a11 = n.h11 * (1.0 + lambda) + 1e-300;
      const double a22 = n.h22 * (1.0 + lambda) + 1e-300;
      const double det = a11 * a22 - n.h12 * n.h12;
      double dl = (a22 * n.g1 - n.h12 * n.g2) / det;
      double db = (a11 * n.g2 - n.h12 * n.g1) / det;
      if (!std::isfinite(db)) db = 0.0;
      if (at.b + db < 0.0 || at.b + db > MAX_ARPS_B) {
        db = std::clamp(at.b + db, 0.0, MAX_ARPS_B) - at.b;
        dl = (n.g1 - n.h12 * db) / a11;
      }
      // The linear model's gain of this step; half the gradient product for a GN step.
      const double predicted = dl * n.g1 + db * n.g2;
      if (!(predicted > CONVERGED * at.cost) || lambda > 1e10) return at;
      Evaluation trial =
          evaluate(p, w, std::clamp(at.log_d + dl, MIN_LOG_D, MAX_LOG_D), at.b + db, trial_res);
      accepted = trial.at.cost < at.cost;
      if (accepted) {
        best = trial;
        std::swap(res, trial_res);
        lambda = std::max(lambda / 4.0, 1e-9);
      } else {
        lambda *= 5.0;
      }
    }
  }
  return best.at;
}

// ---- Robust weights ----

// The residuals' spread as a normal sigma, from their median absolute value.
double robust_scale(std::span<const double> r, std::vector<double>& scratch) {
  scratch.assign(r.begin(), r.end());
  for (double& v : scratch) v = std::abs(v);
  const auto middle = scratch.begin() + static_cast<std::ptrdiff_t>(scratch.size() / 2);
  std::nth_element(scratch.begin(), middle, scratch.end());
  return std::max(MAD_TO_SIGMA * *middle, SCALE_FLOOR);
}

// Tukey bisquare weights for the residuals. Returns the largest change of a weight.
double reweight(std::span<const double> r, std::vector<double>& w, std::vector<double>& scratch) {
  const double scale = robust_scale(r, scratch);
  double change = 0.0;
  for (std::size_t i = 0; i < r.size(); ++i) {
    const double u = r[i] / (BISQUARE_TUNING * scale);
    const double weight = std::abs(u) < 1.0 ? (1.0 - u * u) * (1.0 - u * u) : 0.0;
    change = std::max(change, std::abs(weight - w[i]));
    w[i] = weight;
  }
  return change;
}

void line_residuals(const Points& p, const LineFit& line, std::vector<double>& r) {
  for (std::size_t i = 0; i < p.size(); ++i) r[i] = p.y[i] - (line.a - line.d * p.t[i]);
}

double weighted_cost(std::span<const double> r, std::span<const double> w) {
  double cost = 0.0;
  for (std::size_t i = 0; i < r.size(); ++i) cost += w[i] * r[i] * r[i];
  return cost;
}

// ---- The curve ----

// Where the hyperbolic part ends and the exponential tail begins.
struct Tail {
  double start_years = NO_TIME;
  double rate_bpd = 0.0;  // at start_years
  double d = 0.0;         // nominal per year
};

double arps_rate(const ArpsCurve& c, double t) {
  return c.qi_bpd * std::exp(-log_drop(c.di_per_year, c.b, t));
}

Tail tail_of(const ArpsCurve& c) {
  if (c.b < MIN_B || !(c.terminal_per_year > 0.0)) return {};
  if (c.di_per_year <= c.terminal_per_year) {
    return {.start_years = 0.0, .rate_bpd = c.qi_bpd, .d = c.di_per_year};
  }
  const double start = (c.di_per_year / c.terminal_per_year - 1.0) / (c.b * c.di_per_year);
  return {.start_years = start, .rate_bpd = arps_rate(c, start), .d = c.terminal_per_year};
}

// expm1(e·u) / e, which is u at e = 0.
double expm1_ratio(double e, double u) {
  if (std::abs(e * u) < 1e-300 || e == 0.0) return u;
  return std::expm1(e * u) / e;
}

// The Arps part's oil in bbl/day·years from 0 to t.
double arps_cumulative(const ArpsCurve& c, double t) {
  const double d = c.di_per_year;
  if (!(d > 0.0)) return c.qi_bpd * t;
  if (c.b < MIN_B) return c.qi_bpd / d * -std::expm1(-d * t);
  const double u = std::log1p(c.b * d * t);
  return c.qi_bpd / (c.b * d) * expm1_ratio((c.b - 1.0) / c.b, u);
}

double exponential_cumulative(double q0, double d, double t) {
  if (!(d > 0.0)) return q0 * t;
  return q0 / d * -std::expm1(-d * t);
}

double cumulative(const ArpsCurve& c, double t) {
  const Tail tail = tail_of(c);
  if (t <= tail.start_years) return arps_cumulative(c, t);
  return arps_cumulative(c, tail.start_years) +
         exponential_cumulative(tail.rate_bpd, tail.d, t - tail.start_years);
}

// ---- Fitting one window ----

struct Workspace {
  std::vector<double> w, scratch;
  Residuals res, trial;
};

// Robust exponential: a few reweighted line fits, enough to start the curve and to tell
// a decline from none. Leaves its weights in ws.w.
LineFit robust_line(const Points& p, Workspace& ws) {
  ws.w.assign(p.size(), 1.0);
  LineFit line = fit_line(p, ws.w);
  for (int k = 0; k < LINE_REWEIGHTS; ++k) {
    line_residuals(p, line, ws.res.r);
    if (reweight(ws.res.r, ws.w, ws.scratch) < WEIGHT_SETTLED) break;
    line = fit_line(p, ws.w);
  }
  return line;
}

// Robust hyperbolic from `start` and the exponential's weights. Leaves its weights in ws.w.
CurveFit robust_curve(const Points& p, CurveFit fit, Workspace& ws) {
  for (int k = 0; k < MAX_REWEIGHTS; ++k) {
    fit = fit_curve(p, ws.w, fit, ws.res, ws.trial);
    if (reweight(ws.res.r, ws.w, ws.scratch) < WEIGHT_SETTLED) break;
  }
  // Bisquare weights cost some precision on clean days; plain least squares on the days
  // the robust fit keeps gets it back.
  for (int k = 0; k < TRIM_PASSES; ++k) {
    const double scale = robust_scale(ws.res.r, ws.scratch);
    for (std::size_t i = 0; i < p.size(); ++i)
      ws.w[i] = std::abs(ws.res.r[i]) <= TRIM_SIGMAS * scale ? 1.0 : 0.0;
    fit = fit_curve(p, ws.w, fit, ws.res, ws.trial);
  }
  return fit;
}

DeclineFit unfit(const char* reason, const Points& p) {
  return {.model = std::nullopt,
          .reason = reason,
          .curve = {},
          .start = p.start,
          .days = static_cast<std::int64_t>(p.size()),
          .rmse_log = 0.0};
}

DeclineModel hyperbolic_kind(double b) {
  return std::abs(b - 1.0) <= HARMONIC_B_TOLERANCE ? DeclineModel::Harmonic
                                                   : DeclineModel::Hyperbolic;
}

}  // namespace

std::string_view model_name(DeclineModel model) {
  switch (model) {
    case DeclineModel::Exponential:
      return "exponential";
    case DeclineModel::Hyperbolic:
      return "hyperbolic";
    case DeclineModel::Harmonic:
      return "harmonic";
  }
  throw std::logic_error("unknown decline model");
}

double nominal_decline(double effective_pct) { return -std::log1p(-effective_pct / 100.0); }

double curve_rate(const ArpsCurve& curve, double years) {
  const Tail tail = tail_of(curve);
  if (years <= tail.start_years) return arps_rate(curve, years);
  return tail.rate_bpd * std::exp(-tail.d * (years - tail.start_years));
}

double curve_oil_bbl(const ArpsCurve& curve, double from_years, double to_years) {
  return (cumulative(curve, to_years) - cumulative(curve, from_years)) * DAYS_PER_YEAR;
}

std::optional<double> years_to_rate(const ArpsCurve& curve, double rate_bpd) {
  if (curve.qi_bpd <= rate_bpd) return 0.0;
  const double d = curve.di_per_year;
  if (!(d > 0.0)) return std::nullopt;
  const double log_ratio = std::log(curve.qi_bpd / rate_bpd);
  const double arps =
      curve.b < MIN_B ? log_ratio / d : std::expm1(curve.b * log_ratio) / (curve.b * d);
  const Tail tail = tail_of(curve);
  if (arps <= tail.start_years) return arps;
  if (tail.rate_bpd <= rate_bpd) return tail.start_years;
  return tail.start_years + std::log(tail.rate_bpd / rate_bpd) / tail.d;
}

namespace {

// A window's fit and the hyperbola found on the way (also when the exponential is chosen),
// from which a fit of nearly the same days starts.
struct WindowFit {
  DeclineFit fit;
  CurveFit hyperbola;
};

// Fits the producing rows dated `from` or later (all with nullopt); the hyperbola's search
// starts at `warm` when given, else from the robust exponential.
WindowFit fit_window(const DeclineRows& rows, std::optional<Day> from, double terminal_per_year,
                     const CurveFit* warm) {
  const Points p = producing_points(rows, from);
  if (p.size() < MIN_DECLINE_DAYS) return {unfit(TOO_FEW_PRODUCING_DAYS, p), {}};
  Workspace ws;
  ws.res.resize(p.size());
  ws.trial.resize(p.size());
  const LineFit line = robust_line(p, ws);
  if (!(line.d > 0.0)) return {unfit(NO_DECLINE, p), {}};

  const CurveFit start =
      warm
          ? *warm
          : CurveFit{
                .a = line.a, .log_d = std::clamp(std::log(line.d), MIN_LOG_D, MAX_LOG_D), .b = 0.5};
  const CurveFit curve = robust_curve(p, start, ws);
  // Both models judged on the same days with the same weights (the flexible model's).
  const LineFit exponential = fit_line(p, ws.w);
  std::vector<double> exp_r(p.size());
  line_residuals(p, exponential, exp_r);
  const double n = sum(ws.w);
  const double exp_cost = weighted_cost(exp_r, ws.w);
  // AIC_exponential − AIC_hyperbolic; an exact curve (no cost at all) needs no test.
  const double aic_gain = n * std::log(exp_cost / curve.cost) - AIC_PARAMETER_COST;
  const bool hyperbolic =
      curve.b >= MIN_B && curve.cost < exp_cost && (curve.cost == 0.0 || aic_gain > 0.0);

  DeclineFit fit{.model = DeclineModel::Exponential,
                 .reason = "",
                 .curve = {.qi_bpd = std::exp(exponential.a),
                           .di_per_year = exponential.d,
                           .b = 0.0,
                           .terminal_per_year = terminal_per_year},
                 .start = p.start,
                 .days = static_cast<std::int64_t>(p.size()),
                 .rmse_log = std::sqrt(exp_cost / n)};
  if (hyperbolic) {
    fit.model = hyperbolic_kind(curve.b);
    fit.curve.qi_bpd = std::exp(curve.a);
    fit.curve.di_per_year = std::exp(curve.log_d);
    fit.curve.b = curve.b;
    fit.rmse_log = std::sqrt(curve.cost / n);
  }
  if (!(fit.curve.di_per_year > 0.0)) return {unfit(NO_DECLINE, p), {}};
  return {fit, curve};
}

DeclineRows first_rows(const DeclineRows& rows, std::size_t count) {
  return {.dates = rows.dates.first(count),
          .oil_volume_bbl = rows.oil_volume_bbl.first(count),
          .uptime_hours = rows.uptime_hours.first(count)};
}

// The curve fitted without the last rows that the forecast holds out, scored on them.
std::optional<double> holdout_error(const DeclineRows& rows, const DeclineOptions& options,
                                    double terminal_per_year, const CurveFit& whole) {
  const std::size_t n = rows.dates.size();
  const std::size_t h = holdout_rows(n);
  if (n <= h) return std::nullopt;
  const DeclineFit fit =
      fit_window(first_rows(rows, n - h), options.fit_from, terminal_per_year, &whole).fit;
  if (!fit.model) return std::nullopt;
  double total = 0.0;
  for (std::size_t j = n - h; j < n; ++j) {
    const double years = static_cast<double>(rows.dates[j] - fit.start) / DAYS_PER_YEAR;
    const double predicted = curve_rate(fit.curve, years);
    total += std::abs(rows.oil_volume_bbl[j] - predicted);
  }
  return total / static_cast<double>(h);
}

}  // namespace

WellDecline decline_well(std::string well, const DeclineRows& rows, const DeclineOptions& options) {
  assert(rows.dates.size() == rows.oil_volume_bbl.size() &&
         rows.dates.size() == rows.uptime_hours.size() && "columns must pair up");
  const double terminal = nominal_decline(options.terminal_decline_pct);
  const WindowFit window = fit_window(rows, options.fit_from, terminal, nullptr);
  const DeclineFit& fit = window.fit;
  WellDecline out{.well = std::move(well),
                  .model = fit.model,
                  .reason = fit.reason,
                  .fit_start = fit.days > 0 ? std::optional<Day>(fit.start) : std::nullopt,
                  .fit_days = fit.days,
                  .rmse_log = 0.0,
                  .holdout_mae_bpd = std::nullopt,
                  .economic_limit_bpd = options.economic_limit_bpd,
                  .cumulative_bbl = sum(rows.oil_volume_bbl)};
  if (!fit.model) return out;
  out.qi_bpd = fit.curve.qi_bpd;
  out.di_per_year = fit.curve.di_per_year;
  out.b = fit.curve.b;
  out.rmse_log = fit.rmse_log;

  // The curve's oil starts on the day after the last row and runs to the limit.
  const double after_last = static_cast<double>(rows.dates.back() + 1 - fit.start) / DAYS_PER_YEAR;
  const double cap = after_last + MAX_LIMIT_YEARS;
  const double end =
      std::min(years_to_rate(fit.curve, options.economic_limit_bpd).value_or(cap), cap);
  if (end > after_last) {
    out.remaining_bbl = curve_oil_bbl(fit.curve, after_last, end);
    out.years_to_limit = end - after_last;
  }
  out.eur_bbl = out.cumulative_bbl + out.remaining_bbl;
  out.holdout_mae_bpd = holdout_error(rows, options, terminal, window.hyperbola);
  return out;
}

DeclineColumns decline_columns(const ProductionTable& table, const AnalyzedRows& rows) {
  return {.date = table.date,
          .well = table.well,
          .uptime_hours = table.uptime_hours.values,
          .oil_volume_bbl = rows.oil_volume_bbl};
}

std::vector<WellDecline> decline_wells(const DeclineColumns& columns, const DeclineOptions& options,
                                       std::optional<std::string_view> well) {
  const std::size_t rows = columns.date.size();
  assert(columns.well.size() == rows && columns.uptime_hours.size() == rows &&
         columns.oil_volume_bbl.size() == rows && "columns must pair up");
  std::vector<WellDecline> out;
  std::size_t begin = 0;
  while (begin < rows) {
    std::size_t end = begin + 1;
    while (end < rows && columns.well[end] == columns.well[begin]) ++end;
    if (!well || *well == columns.well[begin]) {
      const std::size_t n = end - begin;
      const DeclineRows days{.dates = columns.date.subspan(begin, n),
                             .oil_volume_bbl = columns.oil_volume_bbl.subspan(begin, n),
                             .uptime_hours = columns.uptime_hours.subspan(begin, n)};
      out.push_back(decline_well(columns.well[begin], days, options));
    }
    begin = end;
  }
  if (well && out.empty()) throw ValueError(WELL_NOT_FOUND);
  return out;
}

Json decline_json(const std::vector<WellDecline>& wells, double economic_limit_bpd) {
  Json list = Json::array();
  for (const WellDecline& w : wells) {
    const bool fitted = w.model.has_value();
    const auto fit_only = [fitted](double value) { return fitted ? Json(value) : Json(nullptr); };
    Json entry = Json::object();
    entry["well"] = w.well;
    entry["model"] = fitted ? Json(std::string(model_name(*w.model))) : Json(nullptr);
    if (!fitted) entry["reason"] = w.reason;
    entry["qi_bpd"] = fit_only(w.qi_bpd);
    entry["di_per_year"] = fit_only(w.di_per_year);
    entry["b"] = fit_only(w.b);
    entry["fit_start"] = w.fit_start ? Json(format_day(*w.fit_start)) : Json(nullptr);
    entry["fit_days"] = w.fit_days;
    entry["rmse_log"] = fit_only(w.rmse_log);
    entry["holdout_mae_bpd"] = w.holdout_mae_bpd ? Json(*w.holdout_mae_bpd) : Json(nullptr);
    entry["economic_limit_bpd"] = w.economic_limit_bpd;
    entry["cumulative_bbl"] = w.cumulative_bbl;
    entry["remaining_bbl"] = fit_only(w.remaining_bbl);
    entry["eur_bbl"] = fit_only(w.eur_bbl);
    entry["years_to_limit"] = fit_only(w.years_to_limit);
    list.push_back(std::move(entry));
  }
  return Json{{"economic_limit_bpd", economic_limit_bpd}, {"wells", std::move(list)}};
}

}  // namespace core

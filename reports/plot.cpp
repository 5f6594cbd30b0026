#include "reports/plot.hpp"

#include "core/text.hpp"
#include "reports/format.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace reports::plot {
namespace {
constexpr double PX = DOTS_PER_INCH / 72.0;  // pixels per point
constexpr double PAD = 10 * PX;              // canvas edge to the nearest text
constexpr double TITLE_SIZE = 14 * PX;
constexpr double LABEL_SIZE = 11 * PX;
constexpr double TICK_SIZE = 10 * PX;
constexpr double MIN_TICK_SIZE =
    6 * PX;                            // crowded slot labels shrink to this, then stand in columns
constexpr double COLUMN_GAP = 7 * PX;  // between columns of slot labels
// Narrower, a cut label keeps hardly a character on each side of its ellipsis.
constexpr double MIN_COLUMN_WIDTH = 20 * PX;
constexpr double TICK_LENGTH = 3.5 * PX;
constexpr double TICK_GAP = 3.5 * PX;  // tick mark to its label
constexpr double LABEL_GAP = 5 * PX;   // tick labels to the axis label
constexpr double TITLE_GAP = 8 * PX;   // title to the plot area
constexpr double LINE_WIDTH = 2 * PX;  // 2-point data lines
constexpr double FRAME_WIDTH = 0.8 * PX;
constexpr double GRID_ALPHA = 0.15;
constexpr double DATA_MARGIN = 0.05;     // share of the data span kept free at each end
constexpr double BAR_SHARE = 0.8;        // bar thickness over slot pitch
constexpr double MAX_LABEL_SHARE = 0.3;  // widest slot label over canvas width
constexpr double LEGEND_INSET = 6 * PX;  // legend to the plot edges
constexpr double LEGEND_SAMPLE = 20 * PX;
constexpr Rgb INK = rgb(0x222222);

struct Box {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
  double width() const { return right - left; }
  double height() const { return bottom - top; }
};

// Data value to pixel along one axis.
struct Scale {
  double low = 0;
  double high = 1;
  double from = 0;  // pixel of `low`
  double to = 1;    // pixel of `high`
  double operator()(double value) const {
    return from + (value - low) / (high - low) * (to - from);
  }
};

enum class Align { Start, Centre, End };

double aligned(double at, double size, Align align) {
  switch (align) {
    case Align::Start:
      return at;
    case Align::Centre:
      return at - size / 2;
    case Align::End:
      return at - size;
  }
  return at;
}

// The chart's TextSink rides on its drawing context, so every text drawn reports itself.
const cairo_user_data_key_t SINK_KEY{};

void report_text(cairo_t* context, PangoLayout* layout, double left, double top,
                 const Extent& size) {
  const auto* sink = static_cast<const TextSink*>(cairo_get_user_data(context, &SINK_KEY));
  if (sink == nullptr) return;
  DrawnText drawn{.text = pango_layout_get_text(layout),
                  .left = INFINITY,
                  .top = INFINITY,
                  .right = -INFINITY,
                  .bottom = -INFINITY,
                  .size = from_pango(
                      pango_font_description_get_size(pango_layout_get_font_description(layout))),
                  .ellipsized = pango_layout_is_ellipsized(layout) != FALSE,
                  .unknown_glyphs = pango_layout_get_unknown_glyphs_count(layout)};
  for (const auto& [dx, dy] :
       {std::pair{0.0, 0.0}, {size.width, 0.0}, {0.0, size.height}, {size.width, size.height}}) {
    double x = left + dx;
    double y = top + dy;
    cairo_user_to_device(context, &x, &y);
    drawn.left = std::min(drawn.left, x);
    drawn.right = std::max(drawn.right, x);
    drawn.top = std::min(drawn.top, y);
    drawn.bottom = std::max(drawn.bottom, y);
  }
  (*sink)(drawn);
}

void draw_text(cairo_t* context, PangoLayout* layout, double x, double y, Align across,
               Align down) {
  const Extent size = extent_of(layout);
  const double left = aligned(x, size.width, across);
  const double top = aligned(y, size.height, down);
  cairo_move_to(context, left - size.left, top - size.top);
  pango_cairo_show_layout(context, layout);
  report_text(context, layout, left, top, size);
}

// A drawing context on `surface` that reports its texts to `sink` when one is given.
Context make_chart_context(cairo_surface_t* surface, const TextSink& sink) {
  Context context = make_context(surface);
  if (sink) cairo_set_user_data(context.get(), &SINK_KEY, const_cast<TextSink*>(&sink), nullptr);
  return context;
}

// A label cut in the middle keeps no more than this many code points of either end in view;
// shaping the rest of a long identifier would cost its length for nothing.
constexpr std::size_t MAX_LABEL_END = 1000;

// The ends of `text` that a label cut in the middle can show, joined.
std::string label_ends(std::string_view text) {
  const std::string_view head = core::first_code_points(text, MAX_LABEL_END);
  if (head.size() == text.size()) return std::string(text);
  const std::string_view tail = core::last_code_points(text.substr(head.size()), MAX_LABEL_END);
  return std::string(head) + std::string(tail);
}

// A one-line label for a tick or slot, cut in the middle with an ellipsis beyond `max_width`.
Layout tick_layout(cairo_t* context, const Font& font, std::string_view text,
                   double max_width = -1) {
  const std::string ends = max_width > 0 ? label_ends(text) : std::string();
  Layout layout = make_layout(context, font, max_width > 0 ? std::string_view(ends) : text);
  pango_layout_set_single_paragraph_mode(layout.get(), TRUE);
  if (max_width > 0) {
    pango_layout_set_width(layout.get(), static_cast<int>(max_width * PANGO_SCALE));
    pango_layout_set_ellipsize(layout.get(), PANGO_ELLIPSIZE_MIDDLE);
  }
  return layout;
}

double line_height(cairo_t* context, const Font& font) {
  return extent_of(tick_layout(context, font, "0").get()).height;
}

// Limits that keep DATA_MARGIN of the span free beyond the data; a single value gets a
// small window around it.
std::pair<double, double> padded(double low, double high) {
  if (!(high > low)) {
    const double half = low != 0 ? std::abs(low) * DATA_MARGIN : 1;
    return {low - half, high + half};
  }
  const double margin = (high - low) * DATA_MARGIN;
  return {low - margin, high + margin};
}

// Limits of the value axis: a chart of nothing but zeros (a field shut in) keeps zero at its
// foot, because volumes below zero would read as data.
std::pair<double, double> value_limits(double low, double high) {
  if (low == 0 && high == 0) return padded(0, 1);
  return padded(low, high);
}

double widest(cairo_t* context, const Font& font, const Ticks& ticks) {
  double width = 0;
  for (double at : ticks.at)
    width = std::max(width,
                     extent_of(tick_layout(context, font, tick_text(at, ticks.step)).get()).width);
  return width;
}

// The densest nice ticks whose labels, `label_span` pixels long along the axis, stay apart.
template <class Span>
Ticks fit_ticks(double low, double high, bool whole, double length, Span label_span) {
  for (int target = 10; target > 1; --target) {
    Ticks ticks = nice_ticks(low, high, target, whole);
    const double spacing = ticks.step / (high - low) * length;
    if (ticks.at.size() < 2 || spacing >= label_span(ticks) * 1.5) return ticks;
  }
  return nice_ticks(low, high, 1, whole);
}

// Title, horizontal axis label and numeric horizontal ticks: the parts both charts share.
struct Frame {
  Layout title;
  Layout x_label;
  double top = 0;     // plot area top
  double bottom = 0;  // plot area bottom
  double tick_height = 0;
};

Frame make_frame(cairo_t* context, const std::string& title, const std::string& x_label) {
  const Font title_font = make_font(TITLE_SIZE, true);
  const Font label_font = make_font(LABEL_SIZE);
  const Font tick_font = make_font(TICK_SIZE);
  Frame frame{.title = make_layout(context, title_font, title, WIDTH - 2 * PAD),
              .x_label = make_layout(context, label_font, x_label, WIDTH - 2 * PAD)};
  frame.tick_height = line_height(context, tick_font);
  frame.top = PAD + extent_of(frame.title.get()).height + TITLE_GAP;
  frame.bottom = HEIGHT - PAD - extent_of(frame.x_label.get()).height - LABEL_GAP -
                 frame.tick_height - TICK_GAP - TICK_LENGTH;
  return frame;
}

// Horizontal ticks for [low, high] over the plot from `left`; returns them and the plot right.
std::pair<Ticks, double> fit_x_ticks(cairo_t* context, double low, double high, bool whole,
                                     double left) {
  const Font tick_font = make_font(TICK_SIZE);
  auto width_of = [&](const Ticks& ticks) { return widest(context, tick_font, ticks); };
  double right = WIDTH - PAD;
  Ticks ticks = fit_ticks(low, high, whole, right - left, width_of);
  // The last label may stand out beyond the plot by half its width.
  right = WIDTH - PAD - width_of(ticks) / 2;
  return {fit_ticks(low, high, whole, right - left, width_of), right};
}

void draw_grid_line(cairo_t* context, double x0, double y0, double x1, double y1) {
  set_colour(context, INK, GRID_ALPHA);
  cairo_set_line_width(context, FRAME_WIDTH);
  cairo_move_to(context, x0, y0);
  cairo_line_to(context, x1, y1);
  cairo_stroke(context);
}

void draw_x_axis(cairo_t* context, const Box& plot, const Ticks& ticks, const Scale& x) {
  const Font tick_font = make_font(TICK_SIZE);
  set_colour(context, INK);
  cairo_set_line_width(context, FRAME_WIDTH);
  for (double at : ticks.at) {
    const double px = x(at);
    cairo_move_to(context, px, plot.bottom);
    cairo_line_to(context, px, plot.bottom + TICK_LENGTH);
    cairo_stroke(context);
    const Layout label = tick_layout(context, tick_font, tick_text(at, ticks.step));
    draw_text(context, label.get(), px, plot.bottom + TICK_LENGTH + TICK_GAP, Align::Centre,
              Align::Start);
  }
}

// Centred over the plot area as far as the canvas allows.
double centre_over(const Box& plot, PangoLayout* layout) {
  const double half = extent_of(layout).width / 2;
  return std::clamp(plot.left + plot.width() / 2, PAD + half, WIDTH - PAD - half);
}

void draw_titles(cairo_t* context, const Frame& frame, const Box& plot) {
  set_colour(context, INK);
  draw_text(context, frame.x_label.get(), centre_over(plot, frame.x_label.get()), HEIGHT - PAD,
            Align::Centre, Align::End);
  set_colour(context, NAVY);
  draw_text(context, frame.title.get(), centre_over(plot, frame.title.get()), PAD, Align::Centre,
            Align::Start);
}

// Left and bottom frame lines only.
void draw_spines(cairo_t* context, const Box& plot) {
  set_colour(context, INK);
  cairo_set_line_width(context, FRAME_WIDTH);
  cairo_set_line_cap(context, CAIRO_LINE_CAP_SQUARE);
  cairo_move_to(context, plot.left, plot.top);
  cairo_line_to(context, plot.left, plot.bottom);
  cairo_line_to(context, plot.right, plot.bottom);
  cairo_stroke(context);
  cairo_set_line_cap(context, CAIRO_LINE_CAP_BUTT);
}

// A tick mark at `py` and its label, which ends `inset` further left than the nearest labels.
void draw_y_tick(cairo_t* context, PangoLayout* label, double left, double py, double inset = 0) {
  set_colour(context, INK);
  cairo_set_line_width(context, FRAME_WIDTH);
  cairo_move_to(context, left, py);
  cairo_line_to(context, left - TICK_LENGTH, py);
  cairo_stroke(context);
  draw_text(context, label, left - TICK_LENGTH - TICK_GAP - inset, py, Align::End, Align::Centre);
}

// Whether the segment from (x0, y0) to (x1, y1) touches `box` (Liang-Barsky clipping).
bool crosses(const Box& box, double x0, double y0, double x1, double y1) {
  double enter = 0;
  double leave = 1;
  auto clip = [&](double p, double q) {
    if (p == 0) return q >= 0;
    const double r = q / p;
    if (p < 0) {
      if (r > leave) return false;
      enter = std::max(enter, r);
    } else {
      if (r < enter) return false;
      leave = std::min(leave, r);
    }
    return true;
  };
  return clip(x0 - x1, x0 - box.left) && clip(x1 - x0, box.right - x0) &&
         clip(y0 - y1, y0 - box.top) && clip(y1 - y0, box.bottom - y0);
}

using Polyline = std::vector<std::pair<double, double>>;

std::size_t covered(const Box& box, const std::vector<Polyline>& lines) {
  std::size_t count = 0;
  for (const Polyline& line : lines) {
    if (line.size() == 1)
      count += crosses(box, line[0].first, line[0].second, line[0].first, line[0].second);
    for (std::size_t i = 1; i < line.size(); ++i)
      count += crosses(box, line[i - 1].first, line[i - 1].second, line[i].first, line[i].second);
  }
  return count;
}

void draw_legend(cairo_t* context, const Box& plot, const std::vector<Series>& series,
                 const std::vector<Polyline>& lines) {
  const Font font = make_font(TICK_SIZE);
  std::vector<Layout> labels;
  double label_width = 0;
  for (const Series& s : series) {
    labels.push_back(tick_layout(context, font, s.label, WIDTH / 4.0));
    label_width = std::max(label_width, extent_of(labels.back().get()).width);
  }
  const double row = line_height(context, font) * 1.25;
  const double padding = 0.4 * TICK_SIZE;
  const double width = 2 * padding + LEGEND_SAMPLE + padding + label_width;
  const double height = 2 * padding + row * static_cast<double>(series.size());
  const double right = plot.right - LEGEND_INSET - width;
  const double left = plot.left + LEGEND_INSET;
  const double centred = plot.left + (plot.width() - width) / 2;
  const double top = plot.top + LEGEND_INSET;
  const double bottom = plot.bottom - LEGEND_INSET - height;
  const double middle = plot.top + (plot.height() - height) / 2;
  // Corners first, upper right leading, so an empty corner wins a tie; the edge middles and
  // the centre take the legend when lines run through every corner.
  const std::pair<double, double> spots[] = {{right, top},      {left, top},     {left, bottom},
                                             {right, bottom},   {right, middle}, {left, middle},
                                             {centred, bottom}, {centred, top},  {centred, middle}};
  Box best;
  std::size_t fewest = SIZE_MAX;
  for (const auto& [x, y] : spots) {
    const Box box{.left = x, .top = y, .right = x + width, .bottom = y + height};
    const std::size_t count = covered(box, lines);
    if (count < fewest) {
      fewest = count;
      best = box;
    }
  }
  for (std::size_t i = 0; i < series.size(); ++i) {
    const double centre = best.top + padding + row * (static_cast<double>(i) + 0.5);
    set_colour(context, series[i].colour);
    cairo_set_line_width(context, LINE_WIDTH);
    cairo_move_to(context, best.left + padding, centre);
    cairo_line_to(context, best.left + padding + LEGEND_SAMPLE, centre);
    cairo_stroke(context);
    set_colour(context, INK);
    draw_text(context, labels[i].get(), best.left + 2 * padding + LEGEND_SAMPLE, centre,
              Align::Start, Align::Centre);
  }
}

// Smallest and largest value over all series; 0 and 0 when there are none.
std::pair<double, double> value_range(const std::vector<Series>& series) {
  double low = INFINITY;
  double high = -INFINITY;
  for (const Series& s : series) {
    for (double v : s.values) {
      low = std::min(low, v);
      high = std::max(high, v);
    }
  }
  if (low > high) return {0, 0};
  return {low, high};
}

// Strokes each series over the positions 0, 1, ... inside the plot; returns their pixel paths.
std::vector<Polyline> draw_series(cairo_t* context, const Box& plot,
                                  const std::vector<Series>& series, const Scale& x,
                                  const Scale& y) {
  std::vector<Polyline> lines;
  cairo_save(context);
  cairo_rectangle(context, plot.left, plot.top, plot.width(), plot.height());
  cairo_clip(context);
  cairo_set_line_join(context, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_width(context, LINE_WIDTH);
  for (const Series& s : series) {
    Polyline& line = lines.emplace_back();
    for (std::size_t i = 0; i < s.values.size(); ++i)
      line.emplace_back(x(static_cast<double>(i)), y(s.values[i]));
    // A lone point makes no segment: one entry draws nothing.
    for (const auto& [px, py] : line) cairo_line_to(context, px, py);
    set_colour(context, s.colour);
    cairo_stroke(context);
  }
  cairo_restore(context);
  return lines;
}

// The labels of a bar chart's slots, one for every slot while their columns fit, and the room
// they take.
struct SlotLabels {
  std::size_t every = 1;  // at[k] labels slot k * every
  std::vector<Layout> at;
  std::size_t columns = 1;  // at[k] stands in column k % columns, 0 nearest the axis
  double column_width = 0;
  double width = 0;  // all columns with the gaps between them
};

// Crowded slots first get a smaller font. Below the legible minimum the labels stand in
// columns side by side, so that each column's labels are a whole line apart and none is
// dropped or overlaps another; a label wider than its share of MAX_LABEL_SHARE of the canvas
// is cut in the middle. Only when more columns are needed than the share holds (thousands of
// slots) does every k-th slot alone get a label, so the labels cost no more than the share.
SlotLabels label_slots(cairo_t* context, const std::vector<std::string>& labels, double pitch) {
  const double full_line = line_height(context, make_font(TICK_SIZE));
  SlotLabels out;
  const double size = std::clamp(TICK_SIZE * pitch / full_line, MIN_TICK_SIZE, TICK_SIZE);
  if (full_line * size / TICK_SIZE > pitch)
    out.columns =
        static_cast<std::size_t>(std::ceil(full_line * MIN_TICK_SIZE / TICK_SIZE / pitch));
  const auto most = static_cast<std::size_t>((WIDTH * MAX_LABEL_SHARE + COLUMN_GAP) /
                                             (MIN_COLUMN_WIDTH + COLUMN_GAP));
  if (out.columns > most) {
    // A tenth to spare, as a label's box can be a little taller than the line it was sized by.
    const auto needed =
        static_cast<std::size_t>(std::ceil(1.1 * full_line * MIN_TICK_SIZE / TICK_SIZE / pitch));
    out.every = (needed + most - 1) / most;
    out.columns = most;
  }
  const double columns = static_cast<double>(out.columns);
  const double font_size =
      out.every > 1 ? MIN_TICK_SIZE
                    : std::clamp(TICK_SIZE * columns * pitch / full_line, MIN_TICK_SIZE, TICK_SIZE);
  const Font font = make_font(font_size);
  const double max_width = (WIDTH * MAX_LABEL_SHARE - (columns - 1) * COLUMN_GAP) / columns;
  for (std::size_t slot = 0; slot < labels.size(); slot += out.every) {
    out.at.push_back(tick_layout(context, font, labels[slot], max_width));
    out.column_width = std::max(out.column_width, extent_of(out.at.back().get()).width);
  }
  out.width = columns * out.column_width + (columns - 1) * COLUMN_GAP;
  return out;
}

// Value limits of bars that grow from zero: zero stays on the edge when no bar points past it.
std::pair<double, double> bar_limits(const std::vector<double>& lengths) {
  double low = 0;
  double high = 0;
  for (double v : lengths) {
    low = std::min(low, v);
    high = std::max(high, v);
  }
  if (!(high > low)) return {0, 1};
  const double margin = (high - low) * DATA_MARGIN;
  return {low < 0 ? low - margin : 0, high > 0 ? high + margin : 0};
}

// Decimals that multiples of `step` need to print exactly.
int decimals_for(double step) {
  int decimals = 0;
  double scaled = step;
  while (decimals < 12 && std::abs(scaled - std::round(scaled)) > 1e-6 * scaled) {
    scaled *= 10;
    ++decimals;
  }
  return decimals;
}
}  // namespace

Ticks nice_ticks(double low, double high, int target, bool whole) {
  Ticks ticks{.low = low, .high = high, .step = 1, .at = {}};
  const double span = high - low;
  if (!(span > 0) || !std::isfinite(span)) return ticks;
  const double raw = span / std::max(target, 1);
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  ticks.step = 10 * magnitude;
  for (double mantissa : {1.0, 2.0, 2.5, 5.0}) {
    const double step = mantissa * magnitude;
    if (whole && step != std::floor(step)) continue;
    if (step >= raw * (1 - 1e-9)) {
      ticks.step = step;
      break;
    }
  }
  if (whole) ticks.step = std::max(ticks.step, 1.0);
  const double first = std::ceil(low / ticks.step - 1e-9);
  const double last = std::floor(high / ticks.step + 1e-9);
  for (double k = first; k <= last; ++k) ticks.at.push_back(k == 0 ? 0.0 : k * ticks.step);
  return ticks;
}

std::string tick_text(double value, double step) {
  return format_grouped(value, decimals_for(step));
}

std::string render(const LineChart& chart, const TextSink& sink) {
  Surface surface = make_image(WIDTH, HEIGHT);
  Context owner = make_chart_context(surface.get(), sink);
  cairo_t* context = owner.get();
  const Frame frame = make_frame(context, chart.title, chart.x_label);
  const Font tick_font = make_font(TICK_SIZE);

  const auto [low, high] = value_range(chart.series);
  const auto [y_low, y_high] = value_limits(low, high);
  const double plot_height = frame.bottom - frame.top;
  const double tick_height = frame.tick_height;
  const Ticks y_ticks =
      fit_ticks(y_low, y_high, false, plot_height, [&](const Ticks&) { return tick_height; });

  const Layout y_label = make_layout(context, make_font(LABEL_SIZE), chart.y_label, plot_height);
  const double left = PAD + extent_of(y_label.get()).height + LABEL_GAP +
                      widest(context, tick_font, y_ticks) + TICK_GAP + TICK_LENGTH;
  const std::size_t count = chart.series.empty() ? 0 : chart.series.front().values.size();
  const double last = count == 0 ? 0 : static_cast<double>(count - 1);
  const auto [x_low, x_high] = padded(0, last);
  auto [x_ticks, right] = fit_x_ticks(context, x_low, x_high, true, left);
  // The window around a single day would otherwise show positions -1 and 1.
  std::erase_if(x_ticks.at, [&](double at) { return at < 0 || at > last; });
  const Box plot{.left = left, .top = frame.top, .right = right, .bottom = frame.bottom};
  const Scale x{.low = x_low, .high = x_high, .from = plot.left, .to = plot.right};
  const Scale y{.low = y_low, .high = y_high, .from = plot.bottom, .to = plot.top};

  for (double at : x_ticks.at) draw_grid_line(context, x(at), plot.top, x(at), plot.bottom);
  for (double at : y_ticks.at) draw_grid_line(context, plot.left, y(at), plot.right, y(at));
  const std::vector<Polyline> lines = draw_series(context, plot, chart.series, x, y);
  draw_spines(context, plot);
  for (double at : y_ticks.at)
    draw_y_tick(context, tick_layout(context, tick_font, tick_text(at, y_ticks.step)).get(),
                plot.left, y(at));
  draw_x_axis(context, plot, x_ticks, x);
  draw_titles(context, frame, plot);

  set_colour(context, INK);
  cairo_save(context);
  cairo_translate(context, PAD, plot.top + plot.height() / 2);
  cairo_rotate(context, -std::numbers::pi / 2);
  draw_text(context, y_label.get(), 0, 0, Align::Centre, Align::Start);
  cairo_restore(context);

  draw_legend(context, plot, chart.series, lines);
  return write_png(surface.get(), DOTS_PER_INCH);
}

std::string render(const BarChart& chart, const TextSink& sink) {
  Surface surface = make_image(WIDTH, HEIGHT);
  Context owner = make_chart_context(surface.get(), sink);
  cairo_t* context = owner.get();
  const Frame frame = make_frame(context, chart.title, chart.x_label);

  const std::size_t slots = chart.labels.size();
  const double pitch =
      (frame.bottom - frame.top) / static_cast<double>(std::max<std::size_t>(slots, 1));
  const SlotLabels labels = label_slots(context, chart.labels, pitch);
  const auto [x_low, x_high] = bar_limits(chart.lengths);
  const double left = PAD + labels.width + TICK_GAP + TICK_LENGTH;
  const auto [x_ticks, right] = fit_x_ticks(context, x_low, x_high, false, left);
  const Box plot{.left = left, .top = frame.top, .right = right, .bottom = frame.bottom};
  const Scale x{.low = x_low, .high = x_high, .from = plot.left, .to = plot.right};
  const Scale y{
      .low = -0.5, .high = static_cast<double>(slots) - 0.5, .from = plot.bottom, .to = plot.top};

  for (double at : x_ticks.at) draw_grid_line(context, x(at), plot.top, x(at), plot.bottom);
  // One grid line for each row of label columns: one per slot would grey the whole plot.
  for (std::size_t slot = 0; slot < slots; slot += labels.columns * labels.every) {
    const double py = y(static_cast<double>(slot));
    draw_grid_line(context, plot.left, py, plot.right, py);
  }

  set_colour(context, chart.colour);
  const double thickness = BAR_SHARE * pitch;
  for (std::size_t i = 0; i < std::min(slots, chart.lengths.size()); ++i) {
    const double from = x(std::min(0.0, chart.lengths[i]));
    const double to = x(std::max(0.0, chart.lengths[i]));
    if (!(to > from)) continue;  // zero keeps its slot and label with no bar
    cairo_rectangle(context, from, y(static_cast<double>(i)) - thickness / 2, to - from, thickness);
  }
  cairo_fill(context);

  draw_spines(context, plot);
  for (std::size_t k = 0; k < labels.at.size(); ++k) {
    const double inset =
        static_cast<double>(k % labels.columns) * (labels.column_width + COLUMN_GAP);
    draw_y_tick(context, labels.at[k].get(), plot.left, y(static_cast<double>(k * labels.every)),
                inset);
  }
  draw_x_axis(context, plot, x_ticks, x);
  draw_titles(context, frame, plot);
  return write_png(surface.get(), DOTS_PER_INCH);
}

}  // namespace reports::plot

// reports/plot.hpp — a small off-screen plotting layer: line and horizontal-bar charts of a
// fixed 1600 x 720 canvas, laid out by measuring every text so nothing is clipped.
#pragma once
#include "reports/cairo_util.hpp"

#include <functional>
#include <string>
#include <vector>

namespace reports::plot {

// 10 x 4.5 inches at 160 dots per inch.
inline constexpr int WIDTH = 1600;
inline constexpr int HEIGHT = 720;
inline constexpr double DOTS_PER_INCH = 160;

// Axis limits and the ticks inside them, at whole multiples of `step`.
struct Ticks {
  double low = 0;
  double high = 1;
  double step = 1;
  std::vector<double> at;
};

// Ticks for the limits [low, high] (low < high), at a step of 1, 2, 2.5 or 5 x 10^k chosen
// so that about `target` ticks fall inside. With `whole` the step is a whole number.
Ticks nice_ticks(double low, double high, int target, bool whole = false);

// A tick label: thousands separators and just the decimals that `step` needs
// ("1,250" for step 250, "0.25" for step 0.05 at 0.25).
std::string tick_text(double value, double step);

struct Series {
  std::string label;
  std::vector<double> values;  // drawn over the positions 0, 1, ..., n-1
  Rgb colour;
};

struct LineChart {
  std::string title;
  std::string x_label;
  std::string y_label;
  std::vector<Series> series;  // at least one, all of the same length
};

struct BarChart {
  std::string title;
  std::string x_label;
  std::vector<std::string> labels;  // slot i counted upwards from the bottom
  std::vector<double> lengths;      // one per label
  Rgb colour;
};

// One text as a chart drew it, for reading a chart back without recognising its pixels.
struct DrawnText {
  std::string text;  // as laid out: the whole text, or a very long label's two ends
  double left = 0;   // the logical box on the canvas, in pixels
  double top = 0;
  double right = 0;
  double bottom = 0;
  double size = 0;          // font size in pixels
  bool ellipsized = false;  // part of the text gave way to an ellipsis
  int unknown_glyphs = 0;   // characters no font could show, drawn as boxes
};
using TextSink = std::function<void(const DrawnText&)>;

// The PNG bytes of each chart; `sink`, when given, hears of every text drawn. Throws
// std::runtime_error when Cairo fails.
std::string render(const LineChart& chart, const TextSink& sink = {});
std::string render(const BarChart& chart, const TextSink& sink = {});

}  // namespace reports::plot

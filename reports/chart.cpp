/*
 * Turns the JSON of a result into chart data and returns what plot::render makes of it. The
 * field-rates chart reads one point per entry of `daily`, the gap chart one bar per entry of
 * `wells`. Both hand the caller's sink on to the renderer.
 */
#include "reports/chart.hpp"

#include "core/document.hpp"
#include "reports/plot.hpp"

#include <stdexcept>

namespace reports {
namespace {
constexpr const char* NO_DAILY = "The result holds no daily totals to chart.";

std::string rates_chart(const core::Json& result, const plot::TextSink& sink) {
  const core::Json& daily = core::array_of(core::member(result, "daily"), "daily");
  // This must come before the axis label below, which reads the first and last day of the list.
  if (daily.empty()) throw std::runtime_error(NO_DAILY);
  plot::LineChart chart{
      .title = "Field oil and water production",
      .x_label = "Daily records from " + core::text_member(daily.front(), "date") + " to " +
                 core::text_member(daily.back(), "date"),
      .y_label = "Daily volume (bbl)",
      .series = {{.label = "Oil", .values = {}, .colour = BLUE},
                 {.label = "Water", .values = {}, .colour = SLATE}},
  };
  for (const core::Json& day : daily) {
    // Series 0 is oil and series 1 is water, by their order above. Each day adds one value to
    // both, so they stay equally long.
    chart.series[0].values.push_back(core::number_member(day, "oil_bbl"));
    chart.series[1].values.push_back(core::number_member(day, "water_bbl"));
  }
  return plot::render(chart, sink);
}

std::string gap_chart(const core::Json& result, const plot::TextSink& sink) {
  const core::Json& wells = core::array_of(core::member(result, "wells"), "wells");
  plot::BarChart chart{.title = "Wells for engineering review",
                       .x_label = "Baseline potential gap (bbl/day)",
                       .labels = {},
                       .lengths = {},
                       .colour = BLUE};
  // Each well adds one label and one length, so the two lists match by index.
  for (const core::Json& well : wells) {
    chart.labels.push_back(core::text_member(well, "well"));
    const core::Json& gap = core::member(well, "potential_gap_bpd");
    // A well without a potential keeps its labelled slot with no bar.
    chart.lengths.push_back(gap.is_null() ? 0.0 : core::number_of(gap, "potential_gap_bpd"));
  }
  return plot::render(chart, sink);
}
}  // namespace

std::string chart(const core::Json& result, std::string_view kind, const plot::TextSink& sink) {
  return kind == "rates" ? rates_chart(result, sink) : gap_chart(result, sink);
}

}  // namespace reports

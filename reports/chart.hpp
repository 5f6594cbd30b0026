// reports/chart.hpp — the two fixed charts of a result, as PNG bytes.
#pragma once
#include "core/json.hpp"
#include "reports/plot.hpp"

#include <string>
#include <string_view>

namespace reports {

// PNG bytes of exactly 1600 x 720 pixels: the field-rates chart for kind "rates", the
// potential-gap chart for any other kind. Throws core::MissingKey for a missing member and
// std::runtime_error when the rates chart gets an empty `daily` list. `sink`, when given,
// hears of every text drawn.
std::string chart(const core::Json& result, std::string_view kind = "rates",
                  const plot::TextSink& sink = {});

}  // namespace reports

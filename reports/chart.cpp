// Placeholder until the module is written; keeps the program linking.
#include "reports/chart.hpp"

#include <stdexcept>

namespace reports {
std::string chart(const core::Json&, std::string_view) { throw std::runtime_error("chart not built yet"); }
}  // namespace reports

// Placeholder until the module is written; keeps the program linking.
#include "core/scenario.hpp"

#include <stdexcept>

namespace core {
std::vector<ScenarioRow> scenario(const Json&, double, double, double) { throw std::runtime_error("scenario not built yet"); }
Json scenario_json(const std::vector<ScenarioRow>&) { throw std::runtime_error("scenario not built yet"); }
}  // namespace core

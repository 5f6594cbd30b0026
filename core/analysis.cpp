// Placeholder until the module is written; keeps the program linking.
#include "core/analysis.hpp"

#include <stdexcept>

namespace core {
Json analyze(const ProductionTable&, const Settings&) { throw std::runtime_error("analyze not built yet"); }
}  // namespace core

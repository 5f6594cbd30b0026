// Placeholder until the module is written; keeps the program linking.
#include "core/table.hpp"

#include <stdexcept>

namespace core {
ProductionTable load_csv(std::string_view) { throw std::runtime_error("load_csv not built yet"); }
std::string write_csv(const ProductionTable&) { throw std::runtime_error("write_csv not built yet"); }
}  // namespace core

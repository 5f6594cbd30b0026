// Placeholder until the module is written; keeps the program linking.
#include "core/demo.hpp"

#include <stdexcept>

namespace core {
std::string demo_csv() { throw std::runtime_error("demo not built yet"); }
}  // namespace core

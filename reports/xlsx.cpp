// Placeholder until the module is written; keeps the program linking.
#include "reports/xlsx.hpp"

#include <stdexcept>

namespace reports {
std::string export_excel(const core::Json&) { throw std::runtime_error("xlsx not built yet"); }
}  // namespace reports

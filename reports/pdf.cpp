// Placeholder until the module is written; keeps the program linking.
#include "reports/pdf.hpp"

#include <stdexcept>

namespace reports {
std::string export_pdf(const core::Json&) { throw std::runtime_error("pdf not built yet"); }
}  // namespace reports

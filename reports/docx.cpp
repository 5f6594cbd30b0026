// Placeholder until the module is written; keeps the program linking.
#include "reports/docx.hpp"

#include <stdexcept>

namespace reports {
std::string export_word(const core::Json&) { throw std::runtime_error("docx not built yet"); }
}  // namespace reports

// Placeholder until the module is written; keeps the program linking.
#include "core/settings.hpp"

#include <stdexcept>

namespace core {
Settings settings_from_json(const Json&) { throw std::runtime_error("settings not built yet"); }
void validate(const Settings&) { throw std::runtime_error("settings not built yet"); }
Json settings_json(const Settings&) { throw std::runtime_error("settings not built yet"); }
}  // namespace core

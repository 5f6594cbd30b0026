// Placeholder until the module is written; keeps the program linking.
#include "app/store.hpp"

#include <stdexcept>

namespace app {
void init_store(const std::filesystem::path&) { throw std::runtime_error("store not built yet"); }
}  // namespace app

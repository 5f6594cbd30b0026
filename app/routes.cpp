// Placeholder until the module is written; keeps the program linking.
#include "app/routes.hpp"

#include <stdexcept>

namespace app {
Reply json_reply(const core::Json&, unsigned) { throw std::runtime_error("routes not built yet"); }
Reply logo_route(const Context&) { throw std::runtime_error("routes not built yet"); }
Reply demo_route(const Context&) { throw std::runtime_error("routes not built yet"); }
Reply history_route(const Context&) { throw std::runtime_error("routes not built yet"); }
Reply project_route(const Context&, const Query&) { throw std::runtime_error("routes not built yet"); }
Reply export_route(const Context&, std::string_view) { throw std::runtime_error("routes not built yet"); }
Reply chart_route(const Context&, const Query&) { throw std::runtime_error("routes not built yet"); }
Reply analyze_route(const Context&, const core::Json&) { throw std::runtime_error("routes not built yet"); }
Reply save_route(const Context&, const core::Json&) { throw std::runtime_error("routes not built yet"); }
Reply scenario_route(const Context&, const core::Json&) { throw std::runtime_error("routes not built yet"); }
}  // namespace app

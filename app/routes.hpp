// app/routes.hpp — the route bodies behind the gate and the table that finds them. The
// handler (app/handler.cpp) applies the gate and body rules, looks the route up here and
// maps exceptions to replies; the routes only do their work and build a Reply.
#pragma once
#include "app/http.hpp"
#include "app/state.hpp"
#include "core/json.hpp"
#include "core/settings.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace app {

// Fixed at start-up and shared by every request.
struct Context {
  std::filesystem::path data_dir;      // holds projects.sqlite and session-url.txt
  std::filesystem::path resource_dir;  // holds index.html and assets/
  std::string token;
  unsigned short port = 0;
  ServerState* state = nullptr;
};

// What a route may read of its request: the path (a POST's whole target), the decoded
// query of a GET and the parsed body of a POST (null for a GET).
struct Request {
  std::string_view path;
  const Query& query;
  const core::Json& body;
};

// One entry of the route table. A path ending in "/" serves every path below it.
struct Route {
  std::string_view method;
  std::string_view path;
  Reply (*serve)(const Context&, const Request&);
};

// The route for `method` and `path`; nullptr when there is none.
const Route* find_route(std::string_view method, std::string_view path);

inline constexpr const char* PROJECT_NOT_FOUND = "Project not found.";
inline constexpr const char* INVALID_PROJECT_ID = "Project id must be a whole number.";
inline constexpr std::size_t PROJECT_NAME_LENGTH = 120;  // code points

// What the analysis route reads of its body, in its order: the settings record (a type
// error for settings that are not an object or name an unknown field), then the CSV text
// (the missing key "'csv'", a type error when not text, null read as empty). `csv` points
// into the body.
struct AnalysisInput {
  core::Settings settings;
  std::string_view csv{};
};
AnalysisInput analysis_input(const core::Json& body);

// GET routes. Each throws the core error kinds for the handler to map.
Reply logo_route(const Context& context);
Reply demo_route(const Context& context);
Reply history_route(const Context& context);
Reply project_route(const Context& context, const Query& query);
Reply export_route(const Context& context, std::string_view path);
Reply chart_route(const Context& context, const Query& query);
// {"file": the store's path, "damaged": bool, "message": the sentence for the page or null}
Reply store_route(const Context& context);

// POST routes, given the parsed body.
Reply analyze_route(const Context& context, const core::Json& body);
Reply save_route(const Context& context, const core::Json& body);
Reply scenario_route(const Context& context, const core::Json& body);

}  // namespace app

// app/routes.hpp — the route bodies behind the gate and the table that finds them. The
// handler (app/handler.cpp) applies the gate and body rules, looks the route up here and
// maps exceptions to replies; the routes only do their work and build a Reply.
#pragma once
#include "app/http.hpp"
#include "app/state.hpp"
#include "core/json.hpp"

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

// app/routes.hpp — the route bodies behind the gate, and what they share with it.
// The handler (app/handler.cpp) applies the gate and body rules, dispatches here and
// maps exceptions to replies; the routes only do their work and build a Reply.
#pragma once
#include "app/state.hpp"
#include "core/json.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace app {

// Fixed at start-up and shared by every request.
struct Context {
  std::filesystem::path data_dir;      // holds projects.sqlite and session-url.txt
  std::filesystem::path resource_dir;  // holds index.html and assets/
  std::string token;
  unsigned short port = 0;
  ServerState* state = nullptr;
};

// One reply; `download` empty means no Content-Disposition.
struct Reply {
  unsigned status = 200;
  std::string content_type = "application/json";
  std::string body;
  std::string download;
};

// Form-decoded query pairs in the order given.
using Query = std::vector<std::pair<std::string, std::string>>;

// The first value of `key`; nullopt when the key is absent or its first value is empty.
inline std::optional<std::string> first_value(const Query& query, std::string_view key) {
  for (const auto& [k, v] : query) {
    if (k != key) continue;
    if (v.empty()) return std::nullopt;
    return v;
  }
  return std::nullopt;
}

// The whole file, read afresh. Throws std::runtime_error with the system's description.
std::string read_whole_file(const std::filesystem::path& path);

// A JSON reply; the writer runs here, so a refusal (ValueError) is raised before anything
// is sent.
Reply json_reply(const core::Json& value, unsigned status = 200);

// GET routes. Each throws the core error kinds for the handler to map.
Reply logo_route(const Context& context);
Reply demo_route(const Context& context);
Reply history_route(const Context& context);
Reply project_route(const Context& context, const Query& query);
Reply export_route(const Context& context, std::string_view path);
Reply chart_route(const Context& context, const Query& query);

// POST routes, given the parsed body.
Reply analyze_route(const Context& context, const core::Json& body);
Reply save_route(const Context& context, const core::Json& body);
Reply scenario_route(const Context& context, const core::Json& body);

}  // namespace app

// Fuzz target: whatever bytes arrive as a request head, parsing it and the gate's decisions
// on it (Host and token, the announced body size, the target and its query) never crash,
// and a parsed head always carries a method and a target.
#include "app/handler.hpp"
#include "app/query.hpp"
#include "app/request_head.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view raw(reinterpret_cast<const char*>(data), size);
  const auto head = app::parse_head(raw, 64 * 1024);
  if (!head) return 0;
  if (head->method.empty()) std::abort();

  static app::ServerState state;
  static const std::string token(43, 'A');
  const app::Context context{.data_dir = {}, .resource_dir = {}, .token = token, .port = 8080,
                             .state = &state};
  const app::Handler handler(context, *head);
  (void)handler.allowed();
  const auto admitted = handler.admit_POST();
  if (const auto* size = std::get_if<std::size_t>(&admitted))
    if (*size < 1 || *size > app::MAX_BODY_BYTES) std::abort();

  const app::Target target = app::split_target(head->target);
  for (const auto& [name, value] : app::parse_query(target.query))
    if (!app::is_valid_utf8(name) || !app::is_valid_utf8(value)) std::abort();
  return 0;
}

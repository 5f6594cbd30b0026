// Fuzz target: whatever bytes arrive as a request head, parsing it and the handler's
// decisions on it (method, Host and token, the announced body size, the target and its
// query) never crash, and a parsed head always carries a method and a target.
#include "app/handler.hpp"
#include "app/http.hpp"
#include "core/text.hpp"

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
  const app::Context context{
      .data_dir = {}, .resource_dir = {}, .token = token, .port = 8080, .state = &state};
  const app::Handler handler(context, *head);
  (void)handler.allowed();
  // A GET would run a route against the working folder; the other methods decide on the
  // head alone.
  if (head->method != "GET") {
    const app::Step step = handler.start();
    if (const auto* read = std::get_if<app::ReadBody>(&step))
      if (read->bytes < 1 || read->bytes > app::MAX_BODY_BYTES) std::abort();
  }

  const app::Target target = app::split_target(head->target);
  for (const auto& [name, value] : app::parse_query(target.query))
    if (!core::is_valid_utf8(name) || !core::is_valid_utf8(value)) std::abort();
  return 0;
}

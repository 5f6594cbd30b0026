// app/request_head.hpp — reading the request line and header fields of one request.
#pragma once
#include "app/handler.hpp"

#include <cstddef>
#include <optional>
#include <string_view>

namespace app {

// The head `raw` (request line and fields up to and including the blank line) parsed by
// the HTTP layer, with at most `max_head_bytes` of it; nullopt when it is malformed or too
// long. Content-Length fields are kept as written, after the other fields, so that their
// values are judged by the body rules rather than refused here.
std::optional<RequestHead> parse_head(std::string_view raw, std::size_t max_head_bytes);

}  // namespace app

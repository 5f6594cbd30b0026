// app/http.hpp — the HTTP wire model: the request head as parsed, the target and its query,
// the reply and its head on the wire, and the replies of the HTTP layer itself. It knows
// nothing of the routes or the gate.
#pragma once
#include "core/json.hpp"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace app {

// The request line and the header fields in the order received.
struct RequestHead {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> fields;
  unsigned version = 11;  // 10 for HTTP/1.0, 11 for HTTP/1.1
};

// The head `raw` (request line and fields up to and including the blank line) parsed by
// the HTTP layer, with at most `max_head_bytes` of it; nullopt when it is malformed or too
// long. Content-Length fields are kept as written, after the other fields, so that their
// values are judged by the body rules rather than refused here.
std::optional<RequestHead> parse_head(std::string_view raw, std::size_t max_head_bytes);

// The value of the first field named `name` (letter case ignored), or nullopt.
std::optional<std::string_view> field_value(const RequestHead& head, std::string_view name);

// A request target split at its first "?" (the path is never percent-decoded); a "#" and
// what follows it belong to neither part.
struct Target {
  std::string_view path;
  std::string_view query;
};
Target split_target(std::string_view target);

// Form-decoded query pairs in the order given.
using Query = std::vector<std::pair<std::string, std::string>>;

// Decodes "a=1&b=x+y" as form-encoded text: "+" is a space, "%XX" a byte, a "%" not
// followed by two hex digits stays as it is, and bytes that are not UTF-8 become U+FFFD.
// Pairs with an empty value or without "=" are dropped, so they count as absent.
Query parse_query(std::string_view query);

// The first value of `key`; nullopt when the key is absent or its first value is empty.
std::optional<std::string> first_value(const Query& query, std::string_view key);

// One reply; `download` empty means no Content-Disposition. A body that is kept elsewhere
// too (the current result's text) is shared rather than copied, and then `body` is empty.
struct Reply {
  unsigned status = 200;
  std::string content_type = "application/json";
  std::string body;
  std::string download;
  std::shared_ptr<const std::string> shared_body{};

  std::string_view bytes() const { return shared_body ? std::string_view(*shared_body) : body; }
};

// A JSON reply; the writer runs here, so a refusal (ValueError) is raised before anything
// is sent.
Reply json_reply(const core::Json& value, unsigned status = 200);

// A reply whose body is {"error": text}.
Reply error_reply(unsigned status, std::string_view text);

// A plain-text reply of the HTTP layer itself (malformed requests, unsupported methods).
Reply http_error_reply(unsigned status);

// The bytes of `reply` on the wire before its body: the HTTP/1.0 status line, Server, Date,
// then Content-Type, Content-Length, Cache-Control, X-Content-Type-Options, Referrer-Policy
// and, with a download name, Content-Disposition; the empty line. The body follows as it is
// (kept apart, so a large body is never copied).
std::string serialize_head(const Reply& reply);

}  // namespace app

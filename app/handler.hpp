// app/handler.hpp — the request gate, the dispatch to the routes, the failure mapping and
// the reply writer. The handler does no I/O on the connection: the server reads the head,
// asks the handler, reads a body when told to and writes the bytes of the reply.
#pragma once
#include "app/routes.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace app {

inline constexpr const char* OPEN_PROVIDED_URL = "Open the URL provided by the application.";
inline constexpr const char* UNAUTHORIZED = "Unauthorized";
inline constexpr const char* NOT_FOUND = "Not found";
inline constexpr const char* BODY_SIZE = "Request must be under 30 MB.";
inline constexpr std::size_t MAX_BODY_BYTES = 30'000'000;
inline constexpr const char* TOKEN_HEADER = "X-KLVR-Token";

// The request line and the header fields in the order received.
struct RequestHead {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> fields;
};

// The value of the first field named `name` (letter case ignored), or nullopt.
std::optional<std::string_view> field_value(const RequestHead& head, std::string_view name);

// A reply whose body is {"error": text}.
Reply error_reply(unsigned status, std::string_view text);

// A plain-text reply of the HTTP layer itself (malformed requests, unsupported methods).
Reply http_error_reply(unsigned status);

// The bytes of `reply` on the wire before its body: the HTTP/1.0 status line, Server, Date,
// then Content-Type, Content-Length, Cache-Control, X-Content-Type-Options, Referrer-Policy
// and, with a download name, Content-Disposition; the empty line. The body follows as it is
// (kept apart, so a large body is never copied).
std::string serialize_head(const Reply& reply);

// Serves one GET or POST request of one connection.
class Handler {
 public:
  Handler(const Context& context, const RequestHead& head) : context_(context), head_(head) {}

  // True when Host is exactly 127.0.0.1:<port> and X-KLVR-Token is the session token.
  bool allowed() const;

  // The reply to a GET; nullopt when the page cannot be read (reported on standard error),
  // in which case nothing is sent.
  std::optional<Reply> do_GET() const;

  // The first step of a POST, before any of the body is read: either the reply to send at
  // once (403, or a refused Content-Length) or the number of body bytes to read.
  std::variant<Reply, std::size_t> admit_POST() const;

  // The reply to a POST that admit_POST let through, given its body.
  Reply do_POST(std::string_view body) const;

 private:
  std::optional<Reply> page() const;
  Reply dispatch_GET(std::string_view path, const Query& query) const;

  const Context& context_;
  const RequestHead& head_;
};

}  // namespace app

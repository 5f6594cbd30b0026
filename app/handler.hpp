// app/handler.hpp — the request gate, the method decision, the lookup of the route and the
// one failure mapping. The handler does no I/O on the connection: the server reads the
// head, asks the handler what comes next, reads a body when told to and writes the reply.
#pragma once
#include "app/http.hpp"
#include "app/routes.hpp"

#include <cstddef>
#include <optional>
#include <string_view>
#include <variant>

namespace app {

inline constexpr const char* OPEN_PROVIDED_URL = "Open the URL provided by the application.";
inline constexpr const char* UNAUTHORIZED = "Unauthorized";
inline constexpr const char* NOT_FOUND = "Not found";
inline constexpr const char* BODY_SIZE = "Request must be under 30 MB.";
inline constexpr const char* NO_BODY_SENT = "This request needs a JSON body, but none was sent.";
inline constexpr const char* CHUNKED_BODY =
    "A chunked request body is not accepted; send the body with a Content-Length.";
inline constexpr const char* TWO_LENGTHS = "The request has two different Content-Length headers.";
inline constexpr const char* TWO_HOSTS = "The request has more than one Host header.";
inline constexpr std::size_t MAX_BODY_BYTES = 30'000'000;
inline constexpr const char* TOKEN_HEADER = "X-KLVR-Token";

// What the server does once the head is read: send a reply now, read this many body
// bytes and pass them to Handler::finish, or send nothing (the page cannot be read; that
// is reported on standard error).
struct ReadBody {
  std::size_t bytes = 0;
};
struct NoReply {};
using Step = std::variant<Reply, ReadBody, NoReply>;

// Serves one request of one connection.
class Handler {
 public:
  Handler(const Context& context, const RequestHead& head) : context_(context), head_(head) {}

  // True when Host is exactly 127.0.0.1:<port> and X-KLVR-Token is the session token.
  bool allowed() const;

  // Decides on the head alone: a method other than GET and POST is answered 501, a head
  // with two Host fields 400, a GET is answered in full, and a POST is refused (403, a body
  // that is absent, chunked or of a refused or ambiguous length) or told to read its body.
  Step start() const;

  // The reply to a POST that start() told to read `body`.
  Reply finish(std::string_view body) const;

 private:
  Step get() const;
  Step admit_post() const;
  std::optional<Reply> page() const;

  const Context& context_;
  const RequestHead& head_;
};

}  // namespace app

#include "app/server.hpp"

#include "app/handler.hpp"
#include "app/http.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <string>
#include <thread>

namespace app {
namespace {
using Clock = std::chrono::steady_clock;

// The client stalled, reset or went away while we read: the connection is dropped quietly.
struct ReadFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The reply could not be delivered: reported on standard error.
struct WriteFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::string system_error_text(int code) { return std::strerror(code); }

Clock::time_point deadline_for(const IoLimits& limits, std::size_t bytes) {
  const auto transfer = std::chrono::milliseconds(bytes * 1000 / limits.bytes_per_second);
  return Clock::now() + limits.base + transfer;
}

// Waits until `fd` is ready for `events`; false when `deadline` passes first.
bool wait_until_ready(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, events, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 60'000)));
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

// One accepted, non-blocking connection; closed by the destructor.
class Connection {
 public:
  explicit Connection(int fd) : fd_(fd) {}
  ~Connection() { ::close(fd_); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Appends what arrives next to `out`; false at the end of the stream.
  bool read_some(std::string& out, Clock::time_point deadline) {
    char buffer[64 * 1024];
    for (;;) {
      const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n > 0) {
        out.append(buffer, static_cast<std::size_t>(n));
        return true;
      }
      if (n == 0) return false;
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) throw ReadFailure(system_error_text(errno));
      if (!wait_until_ready(fd_, POLLIN, deadline)) throw ReadFailure("the client is too slow");
    }
  }

  // `more` tells the system that more bytes follow at once, so they share packets.
  void write_all(std::string_view bytes, Clock::time_point deadline, bool more = false) {
    const int flags = MSG_NOSIGNAL | (more ? MSG_MORE : 0);
    while (!bytes.empty()) {
      const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), flags);
      if (n > 0) {
        bytes.remove_prefix(static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
        throw WriteFailure(system_error_text(errno));
      if (!wait_until_ready(fd_, POLLOUT, deadline))
        throw WriteFailure("the client stopped reading");
    }
  }

  // Ends our side. Closing with unread request bytes would reset the connection and could
  // destroy the reply in flight, so bytes the client is still sending are read and dropped
  // for a short while first.
  void finish() {
    ::shutdown(fd_, SHUT_WR);
    const auto give_up = Clock::now() + std::chrono::seconds(1);
    int quiet_ms = 0;  // a client that sent nothing more is done: no waiting at all
    char sink[64 * 1024];
    while (Clock::now() < give_up) {
      pollfd p{fd_, POLLIN, 0};
      const int ready = ::poll(&p, 1, quiet_ms);
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return;
      if (::recv(fd_, sink, sizeof sink, 0) <= 0) return;
      quiet_ms = 100;
    }
  }

 private:
  int fd_;
};

// The request head as received: bytes up to and including the empty line, and what came
// after it (the start of the body).
struct RawHead {
  enum class Outcome { complete, closed, malformed };
  Outcome outcome = Outcome::closed;
  std::string head;
  std::string rest;
};

RawHead read_head(Connection& connection, const IoLimits& limits) {
  const auto deadline = deadline_for(limits, 0);
  std::string data;
  std::size_t searched = 0;  // bytes already searched, so a trickled head is not rescanned
  for (;;) {
    const std::size_t from = searched < 3 ? 0 : searched - 3;  // a mark may straddle reads
    const auto end = data.find("\r\n\r\n", from);
    if (end != std::string::npos && end + 4 <= limits.max_head_bytes)
      return {RawHead::Outcome::complete, data.substr(0, end + 4), data.substr(end + 4)};
    if (data.size() > limits.max_head_bytes) return {RawHead::Outcome::malformed, {}, {}};
    // Lines must end with CR LF; a head ended by bare line feeds would never complete.
    if (data.find("\n\n", from) != std::string::npos) return {RawHead::Outcome::malformed, {}, {}};
    searched = data.size();
    if (!connection.read_some(data, deadline))
      return {data.empty() ? RawHead::Outcome::closed : RawHead::Outcome::malformed, {}, {}};
  }
}

void send_reply(Connection& connection, const Reply& reply, const IoLimits& limits) {
  const std::string head = serialize_head(reply);
  const auto deadline = deadline_for(limits, head.size() + reply.body.size());
  connection.write_all(head, deadline, !reply.body.empty());
  connection.write_all(reply.body, deadline);
  connection.finish();
}

std::string read_body(Connection& connection, std::string rest, std::size_t size,
                      const IoLimits& limits) {
  const auto deadline = deadline_for(limits, size);
  std::string body = std::move(rest);
  body.reserve(size);
  // A client that ends the connection early gets its short body judged as it is.
  while (body.size() < size && connection.read_some(body, deadline)) {
  }
  if (body.size() > size) body.resize(size);
  return body;
}

void serve_connection(Connection& connection, const Context& context, const IoLimits& limits) {
  RawHead raw = read_head(connection, limits);
  if (raw.outcome == RawHead::Outcome::closed) return;
  const auto head = raw.outcome == RawHead::Outcome::complete
                        ? parse_head(raw.head, limits.max_head_bytes)
                        : std::nullopt;
  if (!head) return send_reply(connection, http_error_reply(400), limits);

  const Handler handler(context, *head);
  const Step step = handler.start();
  if (const Reply* reply = std::get_if<Reply>(&step)) return send_reply(connection, *reply, limits);
  const ReadBody* read = std::get_if<ReadBody>(&step);
  if (read == nullptr) return;
  const std::string body = read_body(connection, std::move(raw.rest), read->bytes, limits);
  send_reply(connection, handler.finish(body), limits);
}
}  // namespace

IoLimits io_limits_from_environment() {
  IoLimits limits;
  const char* text = std::getenv("DUNEGLASS_IO_TIMEOUT_MS");
  if (text == nullptr) return limits;
  const std::string_view value = text;
  long long milliseconds = 0;
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), milliseconds);
  if (ec == std::errc{} && end == value.data() + value.size() && milliseconds > 0)
    limits.base = std::chrono::milliseconds(milliseconds);
  return limits;
}

Listener::Listener(long long port) {
  if (port < 0 || port > 65535)
    throw std::runtime_error("port " + std::to_string(port) + " lies outside 0 to 65535");
  const std::string where = "127.0.0.1:" + std::to_string(port);
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) throw std::runtime_error("cannot create a socket: " + system_error_text(errno));
  const int yes = 1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<unsigned short>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  const bool listening =
      ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) == 0 &&
      ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
      ::listen(fd_, 5) == 0 &&
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0;
  if (!listening) {
    const int code = errno;
    ::close(fd_);
    throw std::runtime_error("cannot listen on " + where + ": " + system_error_text(code));
  }
  port_ = ntohs(address.sin_port);
}

Listener::~Listener() { ::close(fd_); }

void serve_forever(const Listener& listener, const Context& context, const IoLimits& limits) {
  for (;;) {
    const int fd = ::accept4(listener.fd(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      // Out of descriptors or memory: wait for some to come back instead of spinning.
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      continue;
    }
    Connection connection(fd);
    try {
      serve_connection(connection, context, limits);
    } catch (const ReadFailure&) {
      // A client that stalls or vanishes mid-request gets nothing; nothing is logged.
    } catch (const WriteFailure& e) {
      std::cerr << "duneglass: the reply could not be sent: " << e.what() << std::endl;
    } catch (const std::exception& e) {
      std::cerr << "duneglass: a request failed: " << e.what() << std::endl;
    }
  }
}

}  // namespace app

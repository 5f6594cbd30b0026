// app/server.hpp — the loopback listener and the request loop. Connections are read and
// written concurrently on the one thread, so a slow or silent client delays only itself;
// each request is still processed whole, one at a time, so the current result and the store
// need no locks.
#pragma once
#include "app/routes.hpp"

#include <chrono>
#include <cstddef>

namespace app {

// Time limits of one request. Each phase (head, body, reply) must end within `base` plus
// the time its bytes need at `bytes_per_second`, counted from the start of the phase however
// the bytes trickle in or out.
struct IoLimits {
  std::chrono::milliseconds base{30'000};
  std::size_t bytes_per_second = 1 << 20;
  std::size_t max_head_bytes = 64 * 1024;  // request line and header fields together
};

// IoLimits with `base` taken from DUNEGLASS_IO_TIMEOUT_MS when that holds a positive whole
// number of milliseconds.
IoLimits io_limits_from_environment();

// A socket listening on 127.0.0.1; closed by the destructor.
class Listener {
 public:
  // Binds 127.0.0.1:port with address reuse and the system's longest queue of pending
  // connections (a short one drops a burst of clients into second-long connect retries),
  // and reads the bound port back. Throws std::runtime_error when the port lies outside 0..65535 or
  // cannot be bound.
  explicit Listener(long long port);
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  unsigned short port() const { return port_; }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
  unsigned short port_ = 0;
};

// Accepts and serves connections for ever, one request per connection. A connection that
// fails is dropped (a reply that cannot be written is reported on standard error) and the
// others go on.
[[noreturn]] void serve_forever(const Listener& listener, const Context& context,
                                const IoLimits& limits);

}  // namespace app

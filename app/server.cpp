#include "app/server.hpp"

#include "app/handler.hpp"
#include "app/http.hpp"
#include "core/text.hpp"

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/buffer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>

namespace app {
namespace {
namespace asio = boost::asio;
using asio::ip::tcp;
using boost::system::error_code;
using Clock = asio::steady_timer::clock_type;

// The interim reply that lets a client waiting on "Expect: 100-continue" send its body.
constexpr std::string_view CONTINUE = "HTTP/1.1 100 Continue\r\n\r\n";

std::string system_error_text(int code) { return std::strerror(code); }

Clock::duration phase_time(const IoLimits& limits, std::size_t bytes) {
  return limits.base + std::chrono::milliseconds(bytes * 1000 / limits.bytes_per_second);
}

// One connection and its one request, from the first byte of the head to the last of the
// reply. Every step is an asynchronous operation on the one thread; the handler runs inside
// the completion of the head or the body, so requests are processed whole, one at a time.
class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, const Context& context, const IoLimits& limits)
      : socket_(std::move(socket)),
        timer_(socket_.get_executor()),
        context_(context),
        limits_(limits) {}

  void start() {
    arm(phase_time(limits_, 0));
    read_head();
  }

 private:
  // A deadline for the phase that begins now; when it passes, the connection is closed and
  // the pending operation ends with an error.
  void arm(Clock::duration allowed) {
    timer_.expires_after(allowed);
    timer_.async_wait([self = shared_from_this()](error_code) {
      if (self->timer_.expiry() <= Clock::now()) {
        self->expired_ = true;
        error_code ignored;
        self->socket_.close(ignored);
      }
    });
  }

  void read_head() {
    socket_.async_read_some(
        asio::buffer(buffer_),
        [self = shared_from_this()](error_code ec, std::size_t n) { self->on_head_bytes(ec, n); });
  }

  void on_head_bytes(error_code ec, std::size_t n) {
    const std::size_t from = data_.size() < 3 ? 0 : data_.size() - 3;  // a mark may straddle
    data_.append(buffer_.data(), n);
    if (ec) {
      // A client that ends a partial head has sent a malformed one; one that resets or
      // stalls past the deadline gets nothing, and so does one that sent nothing.
      if (ec == asio::error::eof && !data_.empty()) send(http_error_reply(400));
      return;
    }
    const auto end = data_.find("\r\n\r\n", from);
    if (end != std::string::npos && end + 4 <= limits_.max_head_bytes) return on_head(end + 4);
    // Lines must end with CR LF; a head ended by bare line feeds would never complete.
    if (data_.size() > limits_.max_head_bytes || data_.find("\n\n", from) != std::string::npos)
      return send(http_error_reply(400));
    read_head();
  }

  void on_head(std::size_t head_size) {
    std::optional<RequestHead> head =
        parse_head(std::string_view(data_).substr(0, head_size), limits_.max_head_bytes);
    if (!head) return send(http_error_reply(400));
    head_ = std::move(*head);
    body_ = data_.substr(head_size);  // the start of the body, if any came with the head
    data_.clear();
    const auto step = guarded([&] { return Handler(context_, head_).start(); });
    if (!step) return;
    if (const Reply* reply = std::get_if<Reply>(&*step)) return send(*reply);
    const ReadBody* read = std::get_if<ReadBody>(&*step);
    if (read == nullptr) return;  // nothing is sent; the connection closes
    body_size_ = read->bytes;
    arm(phase_time(limits_, body_size_));
    if (body_.size() >= body_size_) return on_body();
    const auto expect = field_value(head_, "Expect");
    if (expect && head_.version >= 11 &&
        core::equals_ignoring_case(core::trim_ascii_space(*expect), "100-continue")) {
      asio::async_write(socket_, asio::buffer(CONTINUE),
                        [self = shared_from_this()](error_code ec, std::size_t) {
                          if (!ec) self->read_body();
                        });
      return;
    }
    read_body();
  }

  void read_body() {
    const std::size_t got = body_.size();
    body_.resize(body_size_);
    socket_.async_read_some(asio::buffer(body_.data() + got, body_size_ - got),
                            [self = shared_from_this(), got](error_code ec, std::size_t n) {
                              self->body_.resize(got + n);
                              // A client that ends the connection early gets its short body
                              // judged as it is; one that stalls past the deadline gets nothing.
                              if (ec == asio::error::eof) return self->on_body();
                              if (ec) return;
                              if (self->body_.size() < self->body_size_) return self->read_body();
                              self->on_body();
                            });
  }

  void on_body() {
    if (body_.size() > body_size_) body_.resize(body_size_);
    auto reply = guarded([&] { return Handler(context_, head_).finish(body_); });
    body_ = std::string();
    if (reply) send(std::move(*reply));
  }

  // Runs the handler; a failure it did not map itself is reported and the connection closed.
  template <class Work>
  auto guarded(Work&& work) -> std::optional<decltype(work())> {
    try {
      return work();
    } catch (const std::exception& e) {
      std::cerr << "duneglass: a request failed: " << e.what() << std::endl;
    }
    return std::nullopt;
  }

  void send(Reply reply) {
    reply_ = std::move(reply);
    reply_head_ = serialize_head(reply_);
    const std::string_view body = reply_.bytes();
    arm(phase_time(limits_, reply_head_.size() + body.size()));
    const std::array<asio::const_buffer, 2> bytes = {asio::buffer(reply_head_),
                                                     asio::buffer(body.data(), body.size())};
    asio::async_write(socket_, bytes, [self = shared_from_this()](error_code ec, std::size_t) {
      if (ec) {
        const std::string why = self->expired_ ? "the client stopped reading" : ec.message();
        std::cerr << "duneglass: the reply could not be sent: " << why << std::endl;
        return;
      }
      self->reply_ = Reply{};
      // What the request built (tens of megabytes in small pieces for the large routes)
      // goes back to the system now, so the next request's peak does not stand on it.
      malloc_trim(0);
      self->finish();
    });
  }

  // Ends our side. Closing with unread request bytes would reset the connection and could
  // destroy the reply in flight, so bytes the client is still sending are read and dropped
  // for a short while first; a client that sent nothing more is let go at once.
  void finish() {
    error_code ec;
    socket_.shutdown(tcp::socket::shutdown_send, ec);
    if (ec || socket_.available(ec) == 0 || ec) return close();
    arm(std::chrono::seconds(1));
    drain();
  }

  void drain() {
    socket_.async_read_some(asio::buffer(buffer_),
                            [self = shared_from_this()](error_code ec, std::size_t) {
                              if (ec) return self->close();
                              self->drain();
                            });
  }

  void close() {
    error_code ignored;
    timer_.cancel(ignored);
    socket_.close(ignored);
  }

  tcp::socket socket_;
  asio::steady_timer timer_;
  const Context& context_;
  const IoLimits& limits_;
  bool expired_ = false;
  std::array<char, 64 * 1024> buffer_{};
  std::string data_;  // the head as it arrives
  RequestHead head_;
  std::string body_;
  std::size_t body_size_ = 0;
  Reply reply_;
  std::string reply_head_;
};

// Takes every connection the system has queued, then waits for the next; the queue is short,
// so it is emptied whenever the loop gets a turn.
class Acceptor {
 public:
  Acceptor(asio::io_context& io, const Listener& listener, const Context& context,
           const IoLimits& limits)
      : acceptor_(io), pause_(io), context_(context), limits_(limits) {
    const int fd = ::dup(listener.fd());
    if (fd < 0) throw std::runtime_error("cannot use the listener: " + system_error_text(errno));
    acceptor_.assign(tcp::v4(), fd);
    acceptor_.non_blocking(true);
  }

  void accept() {
    acceptor_.async_wait(tcp::acceptor::wait_read, [this](error_code ec) {
      if (ec) return accept();
      for (;;) {
        tcp::socket socket(acceptor_.get_executor());
        acceptor_.accept(socket, ec);
        if (ec == asio::error::would_block || ec == asio::error::try_again) return accept();
        if (ec == asio::error::no_descriptors || ec == asio::error::no_buffer_space ||
            ec == asio::error::no_memory || ec.value() == ENFILE)
          return wait_for_resources();
        if (ec) continue;
        std::make_shared<Session>(std::move(socket), context_, limits_)->start();
      }
    });
  }

 private:
  // Out of descriptors or memory: wait for some to come back instead of spinning.
  void wait_for_resources() {
    pause_.expires_after(std::chrono::milliseconds(100));
    pause_.async_wait([this](error_code) { accept(); });
  }

  tcp::acceptor acceptor_;
  asio::steady_timer pause_;
  const Context& context_;
  const IoLimits& limits_;
};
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
      ::listen(fd_, SOMAXCONN) == 0 &&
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
  asio::io_context io(1);
  Acceptor acceptor(io, listener, context, limits);
  acceptor.accept();
  for (;;) {
    try {
      io.run();
    } catch (const std::exception& e) {
      std::cerr << "duneglass: a request failed: " << e.what() << std::endl;
    }
    io.restart();
  }
}

}  // namespace app

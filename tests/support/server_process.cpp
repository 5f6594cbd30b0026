/*
 * Starts a program with pipes on its two output streams and talks HTTP/1.1 to it over loopback
 * sockets. A ServerProcess prepares arguments and environment, spawns the child and waits for its
 * first output line, which supplies the port and token for later requests. Requests are built as
 * text, sent on a fresh ClientSocket and read until the peer closes, then split into a reply.
 * run_program shares the spawn step but waits for the child to exit instead of for a line.
 */
#include "support/server_process.hpp"

#include "core/text.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace testing_support {
namespace {
using Clock = std::chrono::steady_clock;

// Clamped at zero because poll takes a negative timeout as "wait without limit".
int milliseconds_left(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::max<long long>(0, left.count()));
}

// Appends whatever `fd` holds now without blocking; false once it reached end of file.
bool read_available(int fd, std::string& out) {
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      out.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    // End of file comes once no process holds the write end, which is why spawn closes the
    // parent's copies.
    if (n == 0) return false;
    if (errno == EINTR) continue;
    return true;  // EAGAIN: nothing more for now
  }
}

// F_SETFL replaces the status flags, so the current ones are read first and kept.
void set_non_blocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// The environment of the parent with `changes` applied, as "NAME=value" strings.
std::vector<std::string> child_environment(const Launch& launch) {
  // Keyed by name, so a change replaces the inherited value instead of adding a second entry for
  // it.
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string_view entry(*e);
    const auto eq = entry.find('=');
    if (eq == std::string_view::npos) continue;
    vars[std::string(entry.substr(0, eq))] = std::string(entry.substr(eq + 1));
  }
  for (const auto& [name, value] : launch.env) {
    if (value)
      vars[name] = *value;
    else
      vars.erase(name);
  }
  std::vector<std::string> out;
  for (const auto& [name, value] : vars) out.push_back(name + "=" + value);
  return out;
}

// The pointers lead into `texts`, which must outlive the result and stay unchanged meanwhile. The
// closing null is how execve finds the end of the list.
std::vector<char*> pointers_to(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (auto& text : texts) out.push_back(text.data());
  out.push_back(nullptr);
  return out;
}

// Whoever receives a Child has to reap the pid and close both descriptors.
struct Child {
  int pid;
  int out_fd;
  int err_fd;
};

// When execve fails, the child ends with code 127, so the caller sees a quick exit rather than an
// exception.
Child spawn(const std::filesystem::path& binary, std::vector<std::string> args,
            std::vector<std::string> env) {
  int out_pipe[2], err_pipe[2];
  // With O_CLOEXEC the original pipe ends vanish at execve, while the copies that dup2 makes on
  // standard output and error stay open. Children started later do not inherit these pipes either,
  // so they cannot hold back the end of file.
  if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0)
    throw std::runtime_error("cannot create pipes");
  // Must come before pointers_to, since inserting moves the strings the pointers would lead to.
  args.insert(args.begin(), binary.string());
  auto argv = pointers_to(args);
  auto envp = pointers_to(env);
  // The argument and environment arrays are built before the fork, so the child has nothing to
  // allocate; that matters if another thread held the allocator's lock at that moment.
  const int pid = ::fork();
  if (pid < 0) throw std::runtime_error("cannot fork");
  if (pid == 0) {
    ::dup2(out_pipe[1], STDOUT_FILENO);
    ::dup2(err_pipe[1], STDERR_FILENO);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  set_non_blocking(out_pipe[0]);
  set_non_blocking(err_pipe[0]);
  return {pid, out_pipe[0], err_pipe[0]};
}
}  // namespace

std::string HttpReply::header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (core::equals_ignoring_case(key, name)) return value;
  return "";
}

std::string HttpReply::error() const {
  // With exceptions turned off, invalid JSON gives a discarded value, which is not an object and
  // so ends in "".
  const auto json = nlohmann::json::parse(body, nullptr, false);
  if (!json.is_object() || !json.contains("error") || !json["error"].is_string()) return "";
  return json["error"].get<std::string>();
}

HttpReply parse_reply(std::string_view raw) {
  HttpReply reply;
  reply.raw = std::string(raw);
  const auto head_end = raw.find("\r\n\r\n");
  // Without a complete head the reply keeps status 0, and what did arrive is still in `raw`.
  if (raw.empty() || head_end == std::string_view::npos) return reply;
  reply.body = std::string(raw.substr(head_end + 4));
  std::string_view head = raw.substr(0, head_end);
  // Cuts one line off the front of `head`. The last line has no line break after it, so it empties
  // `head` and ends the header loop.
  auto next_line = [&head] {
    const auto end = head.find("\r\n");
    std::string_view line = head.substr(0, end);
    head = end == std::string_view::npos ? std::string_view{} : head.substr(end + 2);
    return line;
  };
  // For "HTTP/1.0 404 Not Found" the spaces are at 8 and 12: the version is the first 8
  // characters, the status the 3 after the first space, and the reason the whole rest, inner
  // spaces included.
  const std::string_view status_line = next_line();
  const auto first_space = status_line.find(' ');
  const auto second_space = status_line.find(' ', first_space + 1);
  reply.version = std::string(status_line.substr(0, first_space));
  reply.status = std::stoi(std::string(status_line.substr(first_space + 1, 3)));
  if (second_space != std::string_view::npos)
    reply.reason = std::string(status_line.substr(second_space + 1));
  while (!head.empty()) {
    const std::string_view line = next_line();
    const auto colon = line.find(':');
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    reply.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
  }
  return reply;
}

RequestOptions without_token() {
  RequestOptions options;
  options.token = false;
  return options;
}

ClientSocket::ClientSocket(unsigned short port) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) throw std::runtime_error("cannot create a socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The destructor does not run when a constructor throws, so the socket has to be closed here.
  if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd_);
    throw std::runtime_error("cannot connect to port " + std::to_string(port));
  }
}

ClientSocket::~ClientSocket() {
  if (fd_ >= 0) ::close(fd_);
}

bool ClientSocket::send_all(std::string_view bytes) {
  while (!bytes.empty()) {
    // One send may take just part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to a
    // closed connection into an error return; otherwise SIGPIPE could end the test process.
    const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// The timeout covers the whole read, not one wait. The end is the peer's close, not
// Content-Length, so a connection left open runs to the deadline and returns what has arrived.
std::string ClientSocket::read_all(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  std::string out;
  bool sized = false;
  char buffer[65536];
  for (;;) {
    pollfd p{fd_, POLLIN, 0};
    const int ready = ::poll(&p, 1, milliseconds_left(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return out;
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return out;
    out.append(buffer, static_cast<std::size_t>(n));
    // Sized once from Content-Length, so that a timed reply does not include regrowing it.
    const std::size_t head_end = sized ? std::string::npos : out.find("\r\n\r\n");
    if (head_end == std::string::npos) continue;
    sized = true;
    // Other text is still collected, but not handed to parse_reply, which expects a status line
    // with a number.
    if (!out.starts_with("HTTP/1.")) continue;
    const std::string length = parse_reply(out.substr(0, head_end + 4)).header("Content-Length");
    // Stays 0 when the header is absent or not a number, and the reservation then covers just the
    // head.
    std::size_t bytes = 0;
    std::from_chars(length.data(), length.data() + length.size(), bytes);
    // The cap of 2^30 bytes limits what a large announced length can reserve; a longer body is
    // still appended as it comes.
    out.reserve(head_end + 4 + std::min<std::size_t>(bytes, std::size_t{1} << 30));
  }
}

// Data that arrives before the close is read and dropped. A reset counts as closed, and a passed
// deadline gives false.
bool ClientSocket::closed_within(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  char buffer[4096];
  for (;;) {
    pollfd p{fd_, POLLIN, 0};
    const int ready = ::poll(&p, 1, milliseconds_left(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) return true;
  }
}

ServerProcess::ServerProcess(Launch launch) {
  data_dir_ = launch.data_dir;
  if (data_dir_.empty()) {
    own_dir_ = std::make_unique<TempDir>();
    data_dir_ = own_dir_->path();
  }
  // The caller's arguments come after the defaults.
  std::vector<std::string> args{"--no-browser", "--port", "0", "--data-dir", data_dir_.string()};
  args.insert(args.end(), launch.args.begin(), launch.args.end());
  const Child child = spawn(launch.binary, args, child_environment(launch));
  pid_ = child.pid;
  out_fd_ = child.out_fd;
  err_fd_ = child.err_fd;

  const auto deadline = Clock::now() + std::chrono::seconds(20);
  // Waits at most 50 ms per round, so that a child that exits early is noticed well before the 20
  // seconds are over.
  while (out_.find('\n') == std::string::npos) {
    pollfd p{out_fd_, POLLIN, 0};
    ::poll(&p, 1, std::min(milliseconds_left(deadline), 50));
    const bool open = read_available(out_fd_, out_);
    // Tested before the failure conditions, so a line that arrived together with the end of file
    // still counts.
    if (out_.find('\n') != std::string::npos) break;
    if (!open || !running() || Clock::now() >= deadline) {
      // Fetches standard error, which the wait loop does not read, for the message below.
      drain_pipes();
      throw std::runtime_error("the server did not start; standard error: " + err_);
    }
  }
  url_ = out_.substr(0, out_.find('\n'));
  const std::string prefix = "http://127.0.0.1:";
  const auto token_at = url_.find("/?token=");
  if (url_.rfind(prefix, 0) != 0 || token_at == std::string::npos)
    throw std::runtime_error("unexpected first line: " + url_);
  port_ =
      static_cast<unsigned short>(std::stoi(url_.substr(prefix.size(), token_at - prefix.size())));
  token_ = url_.substr(token_at + 8);
}

// The waitpid after the kill reaps the child so that no zombie is left. A child already reaped by
// running() has pid_ -1 and is skipped, as the system may have given its number to another
// process.
ServerProcess::~ServerProcess() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (out_fd_ >= 0) ::close(out_fd_);
  if (err_fd_ >= 0) ::close(err_fd_);
}

std::string ServerProcess::host() const { return "127.0.0.1:" + std::to_string(port_); }

// Appends to the text kept so far, so output read during start-up remains in later results.
void ServerProcess::drain_pipes() {
  if (out_fd_ >= 0) read_available(out_fd_, out_);
  if (err_fd_ >= 0) read_available(err_fd_, err_);
}

std::string ServerProcess::stdout_text() {
  drain_pipes();
  return out_;
}

std::string ServerProcess::stderr_text() {
  drain_pipes();
  return err_;
}

// A waitpid that finds the child ended also reaps it, after which the pid is no longer ours;
// setting pid_ to -1 keeps the destructor from signalling it.
bool ServerProcess::running() {
  if (pid_ <= 0) return false;
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) == 0) return true;
  pid_ = -1;
  return false;
}

// The result of send_all is not checked, because a server may answer and close before it has read
// the whole request; read_all still collects that answer.
HttpReply ServerProcess::send_raw(std::string_view bytes) const {
  ClientSocket socket(port_);
  socket.send_all(bytes);
  return parse_reply(socket.read_all());
}

std::string ServerProcess::request_text(std::string_view method, std::string_view target,
                                        std::optional<std::string_view> body,
                                        const RequestOptions& options) const {
  std::string text = std::string(method) + " " + std::string(target) + " HTTP/1.1\r\n";
  text += "Host: " + options.host.value_or(host()) + "\r\n";
  if (options.token) text += "X-KLVR-Token: " + token_ + "\r\n";
  for (const auto& [name, value] : options.headers) text += name + ": " + value + "\r\n";
  // An empty body differs from no body: "" sends "Content-Length: 0", nullopt sends no such
  // header. A body of "{}" gives length 2.
  if (body) text += "Content-Length: " + std::to_string(body->size()) + "\r\n";
  text += "\r\n";
  if (body) text += *body;
  return text;
}

HttpReply ServerProcess::get(std::string_view target, const RequestOptions& options) const {
  return send_raw(request_text("GET", target, std::nullopt, options));
}

HttpReply ServerProcess::post(std::string_view target, std::string_view body,
                              const RequestOptions& options) const {
  return send_raw(request_text("POST", target, body, options));
}

ProgramRun run_program(const std::filesystem::path& binary, const std::vector<std::string>& args,
                       std::chrono::milliseconds timeout) {
  Launch launch;
  launch.binary = binary;
  launch.args = args;
  return run_program(launch, timeout);
}

ProgramRun run_program(const Launch& launch, std::chrono::milliseconds timeout) {
  const Child child = spawn(launch.binary, launch.args, child_environment(launch));
  ProgramRun run;
  const auto deadline = Clock::now() + timeout;
  int status = 0;
  for (;;) {
    // Reading in each round keeps the pipes from filling up; a child blocked on a full pipe would
    // not exit before the timeout.
    read_available(child.out_fd, run.out);
    read_available(child.err_fd, run.err);
    if (::waitpid(child.pid, &status, WNOHANG) == child.pid) break;
    if (Clock::now() >= deadline) {
      ::kill(child.pid, SIGKILL);
      ::waitpid(child.pid, &status, 0);
      // Marks the killed case, so exit_code keeps its default of -1. A child ended by a signal of
      // its own keeps it too, through the WIFEXITED test.
      status = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Picks up what the child wrote between the last read and its exit.
  read_available(child.out_fd, run.out);
  read_available(child.err_fd, run.err);
  ::close(child.out_fd);
  ::close(child.err_fd);
  if (status != -1 && WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  return run;
}

// The port in the zeroed address is 0, which lets the system choose one at bind; getsockname then
// reports which.
unsigned short free_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    throw std::runtime_error("cannot find a free port");
  }
  ::close(fd);
  return ntohs(address.sin_port);
}

ProgramCopy::ProgramCopy() {
  const std::filesystem::path original = DUNEGLASS_BINARY;
  binary_ = dir_.path() / original.filename();
  std::filesystem::copy_file(original, binary_);
  // The recursive option is needed for files in subfolders of resources/, which a plain copy
  // leaves out.
  std::filesystem::copy(original.parent_path() / "resources", resource_dir(),
                        std::filesystem::copy_options::recursive);
}

}  // namespace testing_support

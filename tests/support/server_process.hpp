// tests/support/server_process.hpp — runs the built program as a child process and talks
// raw HTTP to it, for end-to-end tests.
//
//   testing_support::ServerProcess server;                 // --no-browser --port 0 --data-dir
//   <tmp> auto page = server.get("/?token=" + server.token(), testing_support::without_token());
//   auto demo = server.get("/api/demo");                    // Host and X-KLVR-Token set
//   Launch launch;                                          // more arguments, environment
//   launch.env = {{"DUNEGLASS_IO_TIMEOUT_MS", "300"}};
//   ServerProcess quick(launch);
//   auto saved = server.post("/api/save", "{}");
//   EXPECT_EQ(saved.status, 200) << saved.body;
//
// Every call opens one connection, sends one request, reads until the server closes and
// parses the reply. The destructor kills the child. Failures to start throw
// std::runtime_error with the child's standard error.
#pragma once
#include "support/test_support.hpp"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testing_support {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// One parsed HTTP reply. status is 0 when the server closed without sending anything.
struct HttpReply {
  int status = 0;
  std::string version;  // "HTTP/1.0"
  std::string reason;   // "OK"
  HeaderList headers;   // in the order received
  std::string body;
  std::string raw;  // every byte received

  // The first header named `name` (letter case ignored); empty when absent.
  std::string header(std::string_view name) const;
  // The "error" member of a JSON error body, or "" when the body is not one.
  std::string error() const;
};

// Parses bytes as received from the server (status 0 for an empty input).
HttpReply parse_reply(std::string_view raw);

// What to start: the program, its arguments after the defaults, its environment changes.
struct Launch {
  std::filesystem::path binary = DUNEGLASS_BINARY;
  std::vector<std::string> args;  // appended after --no-browser --port 0 --data-dir <dir>
  // Environment changes: a value sets the variable, nullopt removes it.
  std::vector<std::pair<std::string, std::optional<std::string>>> env;
  // Data folder; empty means a fresh temporary folder owned by the ServerProcess.
  std::filesystem::path data_dir;
};

// Options of one request made by ServerProcess::get / post.
struct RequestOptions {
  bool token = true;                // send X-KLVR-Token with the session token
  std::optional<std::string> host;  // Host value; default "127.0.0.1:<port>"
  HeaderList headers;               // extra headers, after Host and the token
};

// Options that send no X-KLVR-Token header.
RequestOptions without_token();

// A connected client socket to 127.0.0.1:port; closes in its destructor.
class ClientSocket {
 public:
  explicit ClientSocket(unsigned short port);
  ~ClientSocket();
  ClientSocket(const ClientSocket&) = delete;
  ClientSocket& operator=(const ClientSocket&) = delete;

  // Sends every byte; returns false when the peer closed or reset the connection.
  bool send_all(std::string_view bytes);
  // Reads until the peer closes (or resets) or `timeout` passes; returns what arrived.
  std::string read_all(std::chrono::milliseconds timeout = std::chrono::seconds(60));
  // True when the peer closed the connection within `timeout` (nothing more to read).
  bool closed_within(std::chrono::milliseconds timeout);
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

// The program serving on a port chosen by the system, until destroyed.
class ServerProcess {
 public:
  explicit ServerProcess(Launch launch = {});
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  const std::string& url() const { return url_; }
  const std::string& token() const { return token_; }
  unsigned short port() const { return port_; }
  int pid() const { return pid_; }  // -1 once the child is known to have exited
  std::string host() const;         // "127.0.0.1:<port>"
  const std::filesystem::path& data_dir() const { return data_dir_; }
  // Everything the child wrote to standard output / standard error so far.
  std::string stdout_text();
  std::string stderr_text();
  // True while the child has not exited.
  bool running();

  // Sends `bytes` as they are on a fresh connection and parses the reply.
  HttpReply send_raw(std::string_view bytes) const;
  HttpReply get(std::string_view target, const RequestOptions& options = {}) const;
  HttpReply post(std::string_view target, std::string_view body,
                 const RequestOptions& options = {}) const;
  // The request text that get/post send (HTTP/1.1 head with Content-Length for a body).
  std::string request_text(std::string_view method, std::string_view target,
                           std::optional<std::string_view> body,
                           const RequestOptions& options) const;

 private:
  void drain_pipes();

  std::unique_ptr<TempDir> own_dir_;
  std::filesystem::path data_dir_;
  int pid_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
  std::string out_, err_;
  std::string url_, token_;
  unsigned short port_ = 0;
};

// Two wells over three days: enough for an analysis, small enough to run in milliseconds.
inline const std::string TINY_CSV =
    "date,well,oil_bpd,water_bpd,gas_mscfd,uptime_hours\n"
    "2026-01-01,A-1,100,10,50,24\n"
    "2026-01-02,A-1,90,12,45,20\n"
    "2026-01-03,A-1,95,11,48,22\n"
    "2026-01-01,B-2,40,30,20,12\n"
    "2026-01-02,B-2,42,31,21,12\n";

// Outcome of a program run to its end.
struct ProgramRun {
  int exit_code = -1;  // -1 when killed after the time limit
  std::string out, err;
};

// Runs `binary` with exactly `args` (no defaults) and waits for it to exit, killing it
// after `timeout`.
ProgramRun run_program(const std::filesystem::path& binary, const std::vector<std::string>& args,
                       std::chrono::milliseconds timeout = std::chrono::seconds(10));
// The same with `launch.args` exactly (no defaults) and its environment changes; the data
// folder of `launch` is not used.
ProgramRun run_program(const Launch& launch,
                       std::chrono::milliseconds timeout = std::chrono::seconds(10));

// A port that was free a moment ago (bound to 127.0.0.1 and released).
unsigned short free_port();

// A copy of the program in a temporary folder with its own resources/ folder, so a test can
// change what the server reads from its resource folder.
class ProgramCopy {
 public:
  ProgramCopy();
  const std::filesystem::path& binary() const { return binary_; }
  std::filesystem::path resource_dir() const { return dir_.path() / "resources"; }

 private:
  TempDir dir_;
  std::filesystem::path binary_;
};

}  // namespace testing_support

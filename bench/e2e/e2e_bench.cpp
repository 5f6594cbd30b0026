// bench/e2e/e2e_bench.cpp — times the built server's routes over real HTTP at several table
// sizes and prints Markdown tables of the figures.
//
//   duneglass_e2e [--server PATH] [--rows 10000,50000,200000] [--runs 5] [--large-runs 3]
//
// Each size gets a fresh server (its own temporary data folder), so the peak memory read
// from /proc/<pid>/status belongs to that size alone. Every reply must be 200 with a body as
// long as its Content-Length; anything else stops the run with exit status 1.
#include "../gen/production_csv.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {
namespace fs = std::filesystem;

constexpr int DAYS_PER_WELL = 1000;
constexpr int LARGE_ROWS = 200000;          // sizes from here on use --large-runs
constexpr int START_TIMEOUT_MS = 15000;     // for the session URL line
constexpr int REPLY_TIMEOUT_SECONDS = 300;  // a stalled server fails the run, never hangs it

struct Options {
  fs::path server;
  std::vector<int> rows = {10000, 50000, 200000};
  int runs = 5;
  int large_runs = 3;
};

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

std::string system_error(const std::string& what) { return what + ": " + std::strerror(errno); }

// ---------------------------------------------------------------------------------------
// The server process.

// A running server on its own temporary data folder; ending the object ends the process.
struct Server {
  pid_t pid = -1;
  int stdout_fd = -1;
  fs::path data_dir;
  unsigned short port = 0;
  std::string token;

  Server() = default;
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;
  ~Server() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    if (stdout_fd >= 0) close(stdout_fd);
    std::error_code ignored;
    if (!data_dir.empty()) fs::remove_all(data_dir, ignored);
  }
};

// Reads up to the first line break of the server's standard output.
std::string read_url_line(Server& server) {
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(START_TIMEOUT_MS);
  while (line.find('\n') == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd p{.fd = server.stdout_fd, .events = POLLIN, .revents = 0};
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) == 0)
      fail("the server printed no session URL within 15 s");
    char buffer[512];
    const ssize_t n = read(server.stdout_fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail(system_error("cannot read the server's output"));
    if (n == 0) {
      int status = 0;
      waitpid(server.pid, &status, 0);
      server.pid = -1;
      fail("the server ended before printing its URL (exit status " +
           std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")");
    }
    line.append(buffer, static_cast<std::size_t>(n));
  }
  return line.substr(0, line.find('\n'));
}

// Takes port and token from "http://127.0.0.1:<port>/?token=<token>".
void parse_url(Server& server, std::string_view url) {
  constexpr std::string_view PREFIX = "http://127.0.0.1:", QUERY = "/?token=";
  if (!url.starts_with(PREFIX)) fail("unexpected session URL: " + std::string(url));
  url.remove_prefix(PREFIX.size());
  const auto query = url.find(QUERY);
  if (query == std::string_view::npos) fail("session URL without a token");
  auto [end, ec] = std::from_chars(url.data(), url.data() + query, server.port);
  if (ec != std::errc{} || end != url.data() + query) fail("session URL with a bad port");
  server.token = std::string(url.substr(query + QUERY.size()));
  while (!server.token.empty() && server.token.back() == '\r') server.token.pop_back();
}

void start_server(Server& server, const fs::path& program) {
  char pattern[] = "/tmp/duneglass-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) fail(system_error("cannot create a temporary folder"));
  server.data_dir = pattern;
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) fail(system_error("cannot create a pipe"));
  const std::string path = program.string(), dir = server.data_dir.string();
  const pid_t pid = fork();
  if (pid < 0) fail(system_error("cannot fork"));
  if (pid == 0) {
    dup2(pipe_fds[1], STDOUT_FILENO);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    const char* args[] = {path.c_str(), "--no-browser", "--port", "0", "--data-dir", dir.c_str(),
                          nullptr};
    execv(path.c_str(), const_cast<char* const*>(args));
    std::perror("cannot start the server");
    _exit(127);
  }
  close(pipe_fds[1]);
  server.pid = pid;
  server.stdout_fd = pipe_fds[0];
  parse_url(server, read_url_line(server));
}

// The server's peak resident memory in bytes, from VmHWM.
std::size_t peak_memory(const Server& server) {
  std::ifstream status("/proc/" + std::to_string(server.pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (!line.starts_with("VmHWM:")) continue;
    return std::stoull(line.substr(6)) * 1024;  // the kernel writes kB
  }
  fail("no VmHWM in /proc/<pid>/status");
}

// ---------------------------------------------------------------------------------------
// HTTP/1.0, one request per connection.

struct Reply {
  int status = 0;
  std::string head;
  std::string body;
  double seconds = 0;
};

// A connected socket that closes itself.
struct Socket {
  int fd;
  explicit Socket(int f) : fd(f) {}
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket() { close(fd); }
};

void send_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail(system_error("cannot send the request"));
    data.remove_prefix(static_cast<std::size_t>(n));
  }
}

// The value of header `name` (lower case) in `head`, or empty.
std::string header_value(std::string_view head, std::string_view name) {
  std::size_t at = head.find("\r\n");
  while (at != std::string_view::npos && at + 2 < head.size()) {
    const std::size_t end = head.find("\r\n", at + 2);
    const std::string_view line = head.substr(at + 2, end - at - 2);
    const std::size_t colon = line.find(':');
    if (colon == name.size() &&
        std::equal(name.begin(), name.end(), line.begin(), [](char a, char b) {
          return a == std::tolower(static_cast<unsigned char>(b));
        })) {
      std::string_view value = line.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
      return std::string(value);
    }
    at = end;
  }
  return {};
}

// Everything up to the server's close. Once the head is in, the buffer is sized from
// Content-Length, so that the timing does not include this program regrowing it.
std::string receive_all(int fd) {
  std::string data;
  std::vector<char> buffer(1 << 16);
  bool sized = false;
  for (;;) {
    const ssize_t n = recv(fd, buffer.data(), buffer.size(), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail(system_error("cannot read the reply"));
    if (n == 0) return data;
    data.append(buffer.data(), static_cast<std::size_t>(n));
    const std::size_t split = sized ? std::string::npos : data.find("\r\n\r\n");
    if (split == std::string::npos) continue;
    sized = true;
    const std::string length = header_value(std::string_view(data).substr(0, split), "content-length");
    std::size_t bytes = 0;
    std::from_chars(length.data(), length.data() + length.size(), bytes);
    data.reserve(split + 4 + bytes);
  }
}

Reply parse_reply(const std::string& raw) {
  const std::size_t split = raw.find("\r\n\r\n");
  if (!raw.starts_with("HTTP/") || split == std::string::npos || raw.size() < 12)
    fail("malformed reply: " + raw.substr(0, 200));
  Reply reply;
  reply.status = std::atoi(raw.c_str() + raw.find(' ') + 1);
  reply.head = raw.substr(0, split);
  reply.body = raw.substr(split + 4);
  return reply;
}

Reply request(const Server& server, std::string_view method, std::string_view target,
              std::string_view body = {}) {
  std::string message = std::string(method) + " " + std::string(target) + " HTTP/1.0\r\n";
  message += "Host: 127.0.0.1:" + std::to_string(server.port) + "\r\n";
  message += "X-KLVR-Token: " + server.token + "\r\n";
  if (method == "POST") {
    message += "Content-Type: application/json\r\n";
    message += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  }
  message += "\r\n";

  const auto start = std::chrono::steady_clock::now();
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) fail(system_error("cannot open a socket"));
  const Socket socket_owner(fd);
  const timeval timeout{.tv_sec = REPLY_TIMEOUT_SECONDS, .tv_usec = 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(server.port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    fail(system_error("cannot connect to the server"));
  send_all(fd, message);
  send_all(fd, body);
  const std::string raw = receive_all(fd);
  // The clock stops at the last byte: splitting the reply copies its body.
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  Reply reply = parse_reply(raw);
  reply.seconds = seconds;
  return reply;
}

// A request that must succeed: 200 and a body of exactly the announced length.
Reply expect_ok(const Server& server, std::string_view method, std::string_view target,
                std::string_view body = {}) {
  Reply reply = request(server, method, target, body);
  const std::string where = std::string(method) + " " + std::string(target);
  if (reply.status != 200)
    fail(where + " answered " + std::to_string(reply.status) + ": " + reply.body.substr(0, 300));
  const std::string length = header_value(reply.head, "content-length");
  if (length != std::to_string(reply.body.size()))
    fail(where + " sent " + std::to_string(reply.body.size()) +
         " bytes with Content-Length " + length);
  return reply;
}

// The integer after "id": in a save reply.
long saved_id(const std::string& reply) {
  const std::size_t key = reply.find("\"id\":");
  if (key == std::string::npos) fail("save reply without an id: " + reply.substr(0, 200));
  std::size_t at = key + 5;
  while (at < reply.size() && reply[at] == ' ') ++at;
  long id = 0;
  auto [end, ec] = std::from_chars(reply.data() + at, reply.data() + reply.size(), id);
  if (ec != std::errc{} || end == reply.data() + at) fail("save reply with a bad id: " + reply);
  return id;
}

// ---------------------------------------------------------------------------------------
// Measuring.

struct Measure {
  std::vector<double> seconds;
  std::size_t bytes = 0;  // of the last reply
};

struct SizeResult {
  int rows = 0;
  std::size_t csv_bytes = 0;
  std::size_t peak_bytes = 0;
  std::map<std::string, Measure> measures;  // by route label
};

// The routes in the order they are run and printed; each needs the ones above it.
const std::vector<std::string> LABELS = {
    "POST /api/analyze",        "POST /api/save",           "GET /api/project?id=N",
    "GET /api/chart?kind=rates", "GET /api/chart?kind=gap", "POST /api/scenario",
    "GET /api/export/pdf",      "GET /api/export/docx",     "GET /api/export/xlsx",
    "GET /api/exceptions",      "GET /api/decline",
};

void time_route(SizeResult& result, const std::string& label, int runs, const Server& server,
                std::string_view method, const std::string& target, std::string_view body = {}) {
  Measure& measure = result.measures[label];
  for (int run = 0; run < runs; ++run) {
    const Reply reply = expect_ok(server, method, target, body);
    measure.seconds.push_back(reply.seconds);
    measure.bytes = reply.body.size();
    std::fprintf(stderr, "  %-28s run %d/%d  %8.3f s  %10zu bytes\n", label.c_str(), run + 1,
                 runs, reply.seconds, reply.body.size());
  }
}

SizeResult run_size(const Options& options, int rows) {
  const int wells = std::max(1, rows / DAYS_PER_WELL);
  const int days = rows / wells;
  const std::string csv = bench::production_csv({.wells = wells, .days = days});
  const std::string analyze_body =
      "{\"csv\": \"" + bench::json_escape(csv) + "\", \"settings\": {}, \"name\": \"bench\"}";
  const int runs = rows >= LARGE_ROWS ? options.large_runs : options.runs;
  SizeResult result{.rows = wells * days, .csv_bytes = csv.size(), .peak_bytes = 0, .measures = {}};
  std::fprintf(stderr, "%d rows (%d wells x %d days), %zu bytes of CSV, %d runs\n", result.rows,
               wells, days, csv.size(), runs);

  Server server;
  start_server(server, options.server);
  time_route(result, LABELS[0], runs, server, "POST", "/api/analyze", analyze_body);
  time_route(result, LABELS[1], runs, server, "POST", "/api/save", "{}");
  const long id = saved_id(expect_ok(server, "POST", "/api/save", "{}").body);
  time_route(result, LABELS[2], runs, server, "GET", "/api/project?id=" + std::to_string(id));
  time_route(result, LABELS[3], runs, server, "GET", "/api/chart?kind=rates");
  time_route(result, LABELS[4], runs, server, "GET", "/api/chart?kind=gap");
  time_route(result, LABELS[5], runs, server, "POST", "/api/scenario",
             R"({"uptime": 95, "oil": 5, "water": 0})");
  time_route(result, LABELS[6], runs, server, "GET", "/api/export/pdf");
  time_route(result, LABELS[7], runs, server, "GET", "/api/export/docx");
  time_route(result, LABELS[8], runs, server, "GET", "/api/export/xlsx");
  time_route(result, LABELS[9], runs, server, "GET", "/api/exceptions");
  time_route(result, LABELS[10], runs, server, "GET", "/api/decline");
  result.peak_bytes = peak_memory(server);
  return result;
}

// ---------------------------------------------------------------------------------------
// Printing.

// Other work on the machine skews wall times; the table says how busy it was at the start.
std::string one_minute_load() {
  std::ifstream file("/proc/loadavg");
  std::string value;
  file >> value;
  return value.empty() ? "unknown" : value;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

std::string grouped(long long value) {
  std::string digits = std::to_string(value), out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

// Milliseconds, with a decimal only where the whole number would hide the figure.
std::string milliseconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, seconds < 0.01 ? "%.1f" : "%.0f", seconds * 1000.0);
  return text;
}

std::string time_cell(const Measure& measure) {
  const auto [lo, hi] = std::minmax_element(measure.seconds.begin(), measure.seconds.end());
  return milliseconds(median(measure.seconds)) + " (" + milliseconds(*lo) + "–" +
         milliseconds(*hi) + ")";
}

std::string bytes_cell(std::size_t bytes) {
  char text[32];
  if (bytes >= 1000000) {
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
  } else if (bytes < 1000) {
    std::snprintf(text, sizeof text, "%zu B", bytes);
  } else {
    std::snprintf(text, sizeof text, "%.1f kB", static_cast<double>(bytes) / 1e3);
  }
  return text;
}

void print_header(std::string_view first, const std::vector<SizeResult>& results) {
  std::cout << "| " << first << " |";
  for (const SizeResult& r : results) std::cout << ' ' << grouped(r.rows) << " rows |";
  std::cout << "\n|---|";
  for (std::size_t i = 0; i < results.size(); ++i) std::cout << "---|";
  std::cout << '\n';
}

void print_tables(const std::vector<SizeResult>& results, const std::string& load_average) {
  std::cout << "\nMedian wall time in ms of each request, connect to last byte (min–max in "
               "brackets); load average " << load_average << ":\n\n";
  print_header("Request (ms)", results);
  for (const std::string& label : LABELS) {
    std::cout << "| " << label << " |";
    for (const SizeResult& r : results) std::cout << ' ' << time_cell(r.measures.at(label)) << " |";
    std::cout << '\n';
  }

  std::cout << "\nReply sizes and the server's peak memory:\n\n";
  print_header("Size", results);
  std::cout << "| CSV in the analysis request |";
  for (const SizeResult& r : results) std::cout << ' ' << bytes_cell(r.csv_bytes) << " |";
  std::cout << '\n';
  for (const std::string& label : LABELS) {
    std::cout << "| " << label << " |";
    for (const SizeResult& r : results) std::cout << ' ' << bytes_cell(r.measures.at(label).bytes) << " |";
    std::cout << '\n';
  }
  std::cout << "| Peak memory (VmHWM) |";
  for (const SizeResult& r : results) std::cout << ' ' << bytes_cell(r.peak_bytes) << " |";
  std::cout << '\n';
}

// One row per size with the medians of the main requests, as the README shows them.
void print_summary(const std::vector<SizeResult>& results) {
  struct Column {
    const char* title;
    const char* label;  // in LABELS
  };
  const Column columns[] = {
      {"analysis", "POST /api/analyze"},      {"save", "POST /api/save"},
      {"project load", "GET /api/project?id=N"}, {"PDF", "GET /api/export/pdf"},
      {"DOCX", "GET /api/export/docx"},       {"XLSX", "GET /api/export/xlsx"},
      {"chart (rates)", "GET /api/chart?kind=rates"}, {"scenario", "POST /api/scenario"},
      {"exceptions", "GET /api/exceptions"},  {"decline", "GET /api/decline"},
  };
  std::cout << "\nMedians in ms, and the server's peak memory:\n\n| rows |";
  for (const Column& column : columns) std::cout << ' ' << column.title << " |";
  std::cout << " peak memory |\n|---|";
  for (std::size_t i = 0; i <= std::size(columns); ++i) std::cout << "---:|";
  std::cout << '\n';
  for (const SizeResult& r : results) {
    std::cout << "| " << grouped(r.rows) << " |";
    for (const Column& column : columns)
      std::cout << ' ' << milliseconds(median(r.measures.at(column.label).seconds)) << " |";
    std::cout << ' ' << bytes_cell(r.peak_bytes) << " |\n";
  }
}

// ---------------------------------------------------------------------------------------
// Command line.

constexpr const char* USAGE =
    "usage: duneglass_e2e [--server PATH] [--rows N,N,...] [--runs N] [--large-runs N]\n"
    "  --server      the built server (default: duneglass beside this program)\n"
    "  --rows        table sizes to time (default 10000,50000,200000)\n"
    "  --runs        runs per request (default 5)\n"
    "  --large-runs  runs per request from 200,000 rows on (default 3)\n";

int positive(std::string_view text) {
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size() || value <= 0)
    fail("not a positive whole number: " + std::string(text));
  return value;
}

std::vector<int> row_list(std::string_view text) {
  std::vector<int> rows;
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t comma = std::min(text.find(',', start), text.size());
    rows.push_back(positive(text.substr(start, comma - start)));
    start = comma + 1;
  }
  return rows;
}

Options parse_options(int argc, char** argv) {
  Options options;
  options.server = fs::read_symlink("/proc/self/exe").parent_path() / "duneglass";
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (option == "-h" || option == "--help") {
      std::cout << USAGE;
      std::exit(0);
    }
    if (i + 1 == argc) fail(std::string("missing value after ") + argv[i]);
    const std::string_view value = argv[++i];
    if (option == "--server") {
      options.server = value;
    } else if (option == "--rows") {
      options.rows = row_list(value);
    } else if (option == "--runs") {
      options.runs = positive(value);
    } else if (option == "--large-runs") {
      options.large_runs = positive(value);
    } else {
      fail("unknown option " + std::string(option));
    }
  }
  return options;
}
}  // namespace

int main(int argc, char** argv) {
  Options options;
  try {
    options = parse_options(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << USAGE << e.what() << '\n';
    return 2;
  }
  try {
    const std::string load_average = one_minute_load();
    std::vector<SizeResult> results;
    for (const int rows : options.rows) results.push_back(run_size(options, rows));
    print_tables(results, load_average);
    print_summary(results);
  } catch (const std::exception& e) {
    std::cerr << "duneglass_e2e: " << e.what() << '\n';
    return 1;
  }
  return 0;
}

// bench/e2e/e2e_bench.cpp — times the built server's routes over real HTTP at several table
// sizes and prints Markdown tables of the figures.
//
//   duneglass_e2e [--server PATH] [--rows 10000,50000,200000] [--runs 5] [--large-runs 3]
//
// Each size gets a fresh server (its own temporary data folder), so the peak memory read
// from /proc/<pid>/status belongs to that size alone. Every reply must be 200 with a body as
// long as its Content-Length; anything else stops the run with exit status 1.
#include "../gen/production_csv.hpp"
#include "core/json.hpp"
#include "support/server_process.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {
namespace fs = std::filesystem;

constexpr int DAYS_PER_WELL = 1000;
constexpr int LARGE_ROWS = 200000;          // sizes from here on use --large-runs
constexpr int REPLY_TIMEOUT_SECONDS = 300;  // a stalled server fails the run, never hangs it

struct Options {
  fs::path server;
  std::vector<int> rows = {10000, 50000, 200000};
  int runs = 5;
  int large_runs = 3;
};

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

// ---------------------------------------------------------------------------------------
// The server process, started and spoken to with the end-to-end tests' launcher.

using testing_support::ServerProcess;

// The server's peak resident memory in bytes, from VmHWM.
std::size_t peak_memory(const ServerProcess& server) {
  std::ifstream status("/proc/" + std::to_string(server.pid()) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (!line.starts_with("VmHWM:")) continue;
    return std::stoull(line.substr(6)) * 1024;  // the kernel writes kB
  }
  fail("no VmHWM in /proc/<pid>/status");
}

// Lowers the server's peak resident memory to what it holds now, so the next peak read is
// that of the requests in between; false where the kernel does not allow it.
bool reset_peak_memory(const ServerProcess& server) {
  std::ofstream clear("/proc/" + std::to_string(server.pid()) + "/clear_refs");
  clear << "5";
  clear.flush();
  return static_cast<bool>(clear);
}

struct Reply {
  testing_support::HttpReply http;
  double seconds = 0;
};

Reply request(const ServerProcess& server, std::string_view method, std::string_view target,
              std::string_view body = {}) {
  testing_support::RequestOptions options;
  if (method == "POST") options.headers = {{"Content-Type", "application/json"}};
  const std::string message = server.request_text(
      method, target, method == "POST" ? std::optional(body) : std::nullopt, options);
  const auto start = std::chrono::steady_clock::now();
  testing_support::ClientSocket socket(server.port());
  if (!socket.send_all(message))
    fail("the server closed the connection before the request was sent");
  const std::string raw = socket.read_all(std::chrono::seconds(REPLY_TIMEOUT_SECONDS));
  // The clock stops at the last byte: splitting the reply copies its body.
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  Reply reply{.http = testing_support::parse_reply(raw), .seconds = seconds};
  if (reply.http.status == 0)
    fail("no reply to " + std::string(method) + " " + std::string(target));
  return reply;
}

// A request that must succeed: 200 and a body of exactly the announced length.
Reply expect_ok(const ServerProcess& server, std::string_view method, std::string_view target,
                std::string_view body = {}) {
  Reply reply = request(server, method, target, body);
  const std::string where = std::string(method) + " " + std::string(target);
  const std::string& text = reply.http.body;
  if (reply.http.status != 200)
    fail(where + " answered " + std::to_string(reply.http.status) + ": " + text.substr(0, 300));
  const std::string length = reply.http.header("Content-Length");
  if (length != std::to_string(text.size()))
    fail(where + " sent " + std::to_string(text.size()) + " bytes with Content-Length " + length);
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
  std::size_t bytes = 0;       // of the last reply
  std::size_t peak_bytes = 0;  // the server's peak over these requests; 0 when unknown
};

struct SizeResult {
  int rows = 0;
  std::size_t csv_bytes = 0;
  std::size_t peak_bytes = 0;
  std::map<std::string, Measure> measures;  // by route label
};

// The routes in the order they are run and printed; each needs the ones above it.
const std::vector<std::string> LABELS = {
    "POST /api/analyze",         "POST /api/save",          "GET /api/project?id=N",
    "GET /api/chart?kind=rates", "GET /api/chart?kind=gap", "POST /api/scenario",
    "GET /api/export/pdf",       "GET /api/export/docx",    "GET /api/export/xlsx",
    "GET /api/exceptions",       "GET /api/decline",
};

void time_route(SizeResult& result, const std::string& label, int runs, const ServerProcess& server,
                std::string_view method, const std::string& target, std::string_view body = {}) {
  Measure& measure = result.measures[label];
  const bool peak_known = reset_peak_memory(server);
  for (int run = 0; run < runs; ++run) {
    const Reply reply = expect_ok(server, method, target, body);
    measure.seconds.push_back(reply.seconds);
    measure.bytes = reply.http.body.size();
    std::fprintf(stderr, "  %-28s run %d/%d  %8.3f s  %10zu bytes\n", label.c_str(), run + 1, runs,
                 reply.seconds, reply.http.body.size());
  }
  if (peak_known) measure.peak_bytes = peak_memory(server);
}

SizeResult run_size(const Options& options, int rows) {
  const int wells = std::max(1, rows / DAYS_PER_WELL);
  const int days = rows / wells;
  const std::string csv = bench::production_csv({.wells = wells, .days = days});
  const std::string analyze_body = core::write_json(
      core::Json{{"csv", csv}, {"settings", core::Json::object()}, {"name", "bench"}});
  const int runs = rows >= LARGE_ROWS ? options.large_runs : options.runs;
  SizeResult result{.rows = wells * days, .csv_bytes = csv.size(), .peak_bytes = 0, .measures = {}};
  std::fprintf(stderr, "%d rows (%d wells x %d days), %zu bytes of CSV, %d runs\n", result.rows,
               wells, days, csv.size(), runs);

  testing_support::Launch launch;
  launch.binary = options.server;
  const ServerProcess server(launch);  // its own temporary data folder
  time_route(result, LABELS[0], runs, server, "POST", "/api/analyze", analyze_body);
  time_route(result, LABELS[1], runs, server, "POST", "/api/save", "{}");
  const long id = saved_id(expect_ok(server, "POST", "/api/save", "{}").http.body);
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
  // The peak of the whole run: the highest of the windows, and of what came after the last.
  result.peak_bytes = peak_memory(server);
  for (const auto& [label, measure] : result.measures)
    result.peak_bytes = std::max(result.peak_bytes, measure.peak_bytes);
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
               "brackets); load average "
            << load_average << ":\n\n";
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
    for (const SizeResult& r : results)
      std::cout << ' ' << bytes_cell(r.measures.at(label).bytes) << " |";
    std::cout << '\n';
  }
  std::cout << "| Peak memory (VmHWM) |";
  for (const SizeResult& r : results) std::cout << ' ' << bytes_cell(r.peak_bytes) << " |";
  std::cout << '\n';

  std::cout
      << "\nThe server's peak memory over each request's runs (VmHWM lowered before them):\n\n";
  print_header("Peak memory", results);
  for (const std::string& label : LABELS) {
    std::cout << "| " << label << " |";
    for (const SizeResult& r : results) {
      const std::size_t peak = r.measures.at(label).peak_bytes;
      std::cout << ' ' << (peak == 0 ? std::string("unknown") : bytes_cell(peak)) << " |";
    }
    std::cout << '\n';
  }
}

// One row per size with the medians of the main requests, as the README shows them.
void print_summary(const std::vector<SizeResult>& results) {
  struct Column {
    const char* title;
    const char* label;  // in LABELS
  };
  const Column columns[] = {
      {"analysis", "POST /api/analyze"},
      {"save", "POST /api/save"},
      {"project load", "GET /api/project?id=N"},
      {"PDF", "GET /api/export/pdf"},
      {"DOCX", "GET /api/export/docx"},
      {"XLSX", "GET /api/export/xlsx"},
      {"chart (rates)", "GET /api/chart?kind=rates"},
      {"scenario", "POST /api/scenario"},
      {"exceptions", "GET /api/exceptions"},
      {"decline", "GET /api/decline"},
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

// End-to-end tests of the running server under hostile or broken input: oversized and
// truncated requests, silent clients, long runs of connections, garbage bytes, a store file
// that is damaged or killed mid-save. The server must answer, lose nothing and keep serving.
#include "core/json.hpp"
#include "support/server_process.hpp"
#include "support/test_support.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using core::Json;
using testing_support::ClientSocket;
using testing_support::HttpReply;
using testing_support::Launch;
using testing_support::ServerProcess;

const std::string TINY_CSV =
    "date,well,oil_bpd,water_bpd,gas_mscfd,uptime_hours\n"
    "2026-01-01,A-1,100,10,50,24\n"
    "2026-01-02,A-1,90,12,45,20\n";

Launch short_limits() {
  Launch launch;
  launch.env.push_back({"DUNEGLASS_IO_TIMEOUT_MS", "400"});
  return launch;
}

// The process id of the server serving `data_dir` (found through /proc by its arguments).
int server_pid(const ServerProcess& server) {
  const std::string wanted = server.data_dir().string();
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string cmdline;
    try {
      cmdline = testing_support::read_file(entry.path() / "cmdline");
    } catch (const std::exception&) {
      continue;
    }
    if (cmdline.find("duneglass") != std::string::npos &&
        cmdline.find(wanted) != std::string::npos) {
      return std::stoi(name);
    }
  }
  return -1;
}

std::size_t open_descriptors(int pid) {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry :
       fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd"))
    ++count;
  return count;
}

// The descriptor count once the server has closed the last connection: the client sees the
// end of a reply at the server's shutdown, a moment before its close.
std::size_t settled_descriptors(int pid, std::size_t expected) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  std::size_t count = open_descriptors(pid);
  while (count != expected && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    count = open_descriptors(pid);
  }
  return count;
}

// A line of /proc/<pid>/status in kB, such as VmRSS.
long status_kb(int pid, std::string_view key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size() + 1));
  }
  return -1;
}

void expect_still_serving(const ServerProcess& server) {
  const HttpReply demo = server.get("/api/demo");
  EXPECT_EQ(demo.status, 200) << demo.raw.substr(0, 200);
}

TEST(HostileRequests, BodyOfThirtyMillionBytesIsReadAndAnswered) {
  ServerProcess server;
  const std::string head = "{\"pad\": \"";
  const std::string tail = "\"}";
  const std::string body = head + std::string(30'000'000 - head.size() - tail.size(), 'x') + tail;
  ASSERT_EQ(body.size(), 30'000'000u);
  const HttpReply reply = server.post("/api/save", body);
  EXPECT_EQ(reply.status, 400);
  EXPECT_EQ(reply.error(), "Run an analysis first.");
  expect_still_serving(server);
}

TEST(HostileRequests, ShortBodyEndsTheConnectionAndTheNextClientIsServed) {
  ServerProcess server;
  {
    ClientSocket client(server.port());
    std::string request = server.request_text("POST", "/api/save", std::nullopt, {});
    // Announce 1000 bytes, send 10, then close our side.
    const std::string announced = "Content-Length: 1000\r\n";
    request.insert(request.size() - 2, announced);
    ASSERT_TRUE(client.send_all(request + "{\"a\": 1, \""));
    ::shutdown(client.fd(), SHUT_WR);
    EXPECT_TRUE(client.closed_within(std::chrono::seconds(10)));
  }
  expect_still_serving(server);
}

TEST(HostileRequests, SilentAndStalledClientsAreCutOff) {
  ServerProcess server(short_limits());
  ClientSocket silent(server.port());
  EXPECT_TRUE(silent.closed_within(std::chrono::seconds(10)));

  ClientSocket stalled(server.port());
  std::string request = server.request_text("POST", "/api/save", std::nullopt, {});
  request.insert(request.size() - 2, "Content-Length: 100\r\n");
  ASSERT_TRUE(stalled.send_all(request + "{"));
  EXPECT_TRUE(stalled.closed_within(std::chrono::seconds(10)));
  expect_still_serving(server);
}

TEST(HostileRequests, OverlongLinesAndGarbageAreRefusedByTheHttpLayer) {
  ServerProcess server;
  const std::string long_target =
      "GET /" + std::string(1 << 20, 'a') + " HTTP/1.1\r\nHost: " + server.host() + "\r\n\r\n";
  const std::string long_header = "GET /api/demo HTTP/1.1\r\nHost: " + server.host() +
                                  "\r\nX-Filler: " + std::string(1 << 20, 'b') + "\r\n\r\n";
  std::mt19937 rng(7);
  std::string garbage(4096, '\0');
  for (char& c : garbage) c = static_cast<char>(rng());
  for (const std::string& bytes : {long_target, long_header, garbage}) {
    const HttpReply reply = server.send_raw(bytes);
    // Either an error status from the HTTP layer or a closed connection; never a 200.
    EXPECT_TRUE(reply.status == 0 || (reply.status >= 400 && reply.status < 500)) << reply.status;
    expect_still_serving(server);
  }
}

TEST(HostileRequests, TwoHundredConnectionsLeaveNoDescriptorOrMemoryBehind) {
  ServerProcess server;
  const int pid = server_pid(server);
  ASSERT_GT(pid, 0);
  // Warm up allocator pools and lazily opened files before measuring.
  for (int i = 0; i < 20; ++i) server.get("/api/demo");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the last one closed
  const std::size_t fds_before = open_descriptors(pid);
  const long rss_before = status_kb(pid, "VmRSS");
  for (int i = 0; i < 200; ++i) {
    const HttpReply reply =
        i % 2 == 0 ? server.get("/api/demo") : server.post("/api/scenario", "{}");
    ASSERT_NE(reply.status, 0) << "request " << i;
  }
  EXPECT_EQ(settled_descriptors(pid, fds_before), fds_before);
#if !defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer holds freed blocks in quarantine, so resident memory says nothing there.
  EXPECT_LT(status_kb(pid, "VmRSS") - rss_before, 8 * 1024) << "kB of resident memory grew";
#endif
}

// Text large enough that writing it to the store takes a moment.
std::string wide_csv(int wells, int days) {
  std::string csv = "date,well,oil_bpd,water_bpd,gas_mscfd,uptime_hours,comment\n";
  for (int w = 0; w < wells; ++w) {
    for (int d = 0; d < days; ++d) {
      char line[160];
      std::snprintf(line, sizeof line, "2025-%02d-%02d,W-%03d,%.2f,%.2f,%.2f,24,note %d\n",
                    1 + d / 28, 1 + d % 28, w, 500.0 * (1.0 - d * 0.001) + w, 100.0 + d * 0.5,
                    400.0 - d * 0.3, d);
      csv += line;
    }
  }
  return csv;
}

std::vector<long long> stored_ids(const fs::path& data_dir, std::string* integrity) {
  sqlite3* db = nullptr;
  std::vector<long long> ids;
  if (sqlite3_open((data_dir / "projects.sqlite").string().c_str(), &db) == SQLITE_OK) {
    sqlite3_stmt* check = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr);
    if (sqlite3_step(check) == SQLITE_ROW)
      *integrity = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
    sqlite3_finalize(check);
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, "SELECT id FROM projects ORDER BY id", -1, &select, nullptr);
    while (sqlite3_step(select) == SQLITE_ROW) ids.push_back(sqlite3_column_int64(select, 0));
    sqlite3_finalize(select);
  }
  sqlite3_close(db);
  return ids;
}

TEST(DataSafety, KilledDuringASaveLeavesEveryEarlierProjectIntact) {
  testing_support::TempDir dir;
  Launch launch;
  launch.data_dir = dir.path();
  std::string first_reply;
  {
    ServerProcess server(launch);
    const HttpReply analysis =
        server.post("/api/analyze", core::write_json(Json{{"csv", TINY_CSV}}));
    ASSERT_EQ(analysis.status, 200) << analysis.body;
    first_reply = analysis.body;
    for (int i = 0; i < 3; ++i) ASSERT_EQ(server.post("/api/save", "{}").status, 200);

    // A large document, then a save cut short by SIGKILL while it is being written.
    const HttpReply big =
        server.post("/api/analyze", core::write_json(Json{{"csv", wide_csv(60, 300)}}));
    ASSERT_EQ(big.status, 200) << big.body.substr(0, 200);
    const int pid = server_pid(server);
    ASSERT_GT(pid, 0);
    std::thread saver([&] { server.post("/api/save", "{}"); });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    ::kill(pid, SIGKILL);
    saver.join();
  }
  std::string integrity;
  const std::vector<long long> ids = stored_ids(dir.path(), &integrity);
  EXPECT_EQ(integrity, "ok");
  ASSERT_GE(ids.size(), 3u);
  EXPECT_LE(ids.size(), 4u);  // the killed save landed whole or not at all
  EXPECT_EQ(std::vector<long long>(ids.begin(), ids.begin() + 3),
            (std::vector<long long>{1, 2, 3}));

  ServerProcess again(launch);
  const HttpReply loaded = again.get("/api/project?id=1");
  ASSERT_EQ(loaded.status, 200);
  EXPECT_EQ(loaded.body, first_reply);
}

TEST(DataSafety, DamagedStoreAnswersWithSqlitesDescriptionAndServingGoesOn) {
  ServerProcess server;
  const fs::path store = server.data_dir() / "projects.sqlite";
  {
    std::ofstream out(store, std::ios::binary | std::ios::trunc);
    out << std::string(4096, 'Z');
  }
  const HttpReply history = server.get("/api/history");
  EXPECT_EQ(history.status, 500);
  EXPECT_EQ(history.error(), "Unable to complete request: file is not a database");
  expect_still_serving(server);

  // A folder where the file belongs cannot be opened at all.
  fs::remove(store);
  fs::create_directory(store);
  const HttpReply again = server.get("/api/history");
  EXPECT_EQ(again.status, 500);
  EXPECT_EQ(again.error().rfind("Unable to complete request: ", 0), 0u) << again.error();
  expect_still_serving(server);
}

// Makes a file unwritable for the test's lifetime: by its mode, or for root (whom modes do
// not bind) by the immutable attribute; `made` is false when neither is possible here.
class Unwritable {
 public:
  explicit Unwritable(fs::path file) : file_(std::move(file)) {
    if (::geteuid() != 0) {
      fs::permissions(file_, fs::perms::owner_read);
      made_ = true;
    } else {
      made_ = chattr("+i");
    }
  }
  ~Unwritable() {
    if (::geteuid() == 0 && made_) chattr("-i");
  }
  bool made() const { return made_; }

 private:
  bool chattr(const char* flag) const {
    const std::string command =
        std::string("chattr ") + flag + " '" + file_.string() + "' 2>/dev/null";
    return std::system(command.c_str()) == 0;
  }
  fs::path file_;
  bool made_ = false;
};

TEST(DataSafety, ReadOnlyStoreAnswersWithSqlitesDescription) {
  ServerProcess server;
  ASSERT_EQ(server.post("/api/analyze", core::write_json(Json{{"csv", TINY_CSV}})).status, 200);
  const Unwritable store(server.data_dir() / "projects.sqlite");
  if (!store.made()) GTEST_SKIP() << "this file system cannot make the store unwritable for root";
  const HttpReply saved = server.post("/api/save", "{}");
  EXPECT_EQ(saved.status, 500);
  EXPECT_EQ(saved.error(), "Unable to complete request: attempt to write a readonly database");
  expect_still_serving(server);
}

TEST(Secrets, TokenStaysOutOfStandardErrorAndEveryFileButTheSessionUrl) {
  testing_support::ProgramCopy copy;
  fs::remove(copy.resource_dir() / "index.html");  // a failed page read is reported on stderr
  Launch launch;
  launch.binary = copy.binary();
  ServerProcess server(launch);
  EXPECT_EQ(
      server.get("/?token=" + server.token(), {.token = false, .host = {}, .headers = {}}).status,
      0);
  ASSERT_EQ(server.post("/api/analyze", core::write_json(Json{{"csv", TINY_CSV}})).status, 200);
  ASSERT_EQ(server.post("/api/save", "{}").status, 200);
  server.get("/api/project?id=zz");

  EXPECT_FALSE(server.stderr_text().empty());
  EXPECT_EQ(server.stderr_text().find(server.token()), std::string::npos);
  for (const auto& entry : fs::recursive_directory_iterator(server.data_dir())) {
    if (!entry.is_regular_file() || entry.path().filename() == "session-url.txt") continue;
    EXPECT_EQ(testing_support::read_file(entry.path()).find(server.token()), std::string::npos)
        << entry.path();
  }
}

}  // namespace

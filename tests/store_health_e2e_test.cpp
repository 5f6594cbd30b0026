// The store file's privacy and the server's behaviour on a store with damaged pages: what
// can be read is still served, nothing more is saved, and the page can learn why.
#include "app/store.hpp"
#include "core/errors.hpp"
#include "core/json.hpp"
#include "support/server_process.hpp"
#include "support/test_support.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

namespace {
namespace fs = std::filesystem;
using core::Json;
using testing_support::HttpReply;
using testing_support::Launch;
using testing_support::ServerProcess;

const std::string ANALYSIS =
    core::write_json(Json{{"csv",
                           "date,well,oil_bpd,water_bpd,gas_mscfd,uptime_hours\n"
                           "2026-01-01,A-1,100,10,50,24\n2026-01-02,A-1,90,12,45,20\n"}});

unsigned mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 0777;
}

Launch serving(const fs::path& data_dir) {
  Launch launch;
  launch.data_dir = data_dir;
  return launch;
}

TEST(StoreFiles, AreReadableByTheirOwnerOnly) {
  testing_support::TempDir data;
  app::init_store(data.path());
  const fs::path store = data.path() / "projects.sqlite";
  EXPECT_EQ(mode_of(store), 0600u);

  // The journal of a write in progress takes the file's mode.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(store.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "BEGIN IMMEDIATE; INSERT INTO projects (name) VALUES ('x');", nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  EXPECT_EQ(mode_of(data.path() / "projects.sqlite-journal"), 0600u);
  sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(db);

  // A store the server creates itself at start.
  ServerProcess server;
  EXPECT_EQ(mode_of(server.data_dir() / "projects.sqlite"), 0600u);
}

// A store of three projects whose second one spans many pages; `break_second` cuts the
// chain of its pages in the middle, as a failing disk might.
class ThreeProjects : public ::testing::Test {
 protected:
  void SetUp() override {
    app::init_store(data_.path());
    app::save_project(data_.path(), "first", R"({"n": 1})");
    const std::string filler(200'000, 'a');  // past the first page even at 64 KiB
    app::save_project(data_.path(), "Nord-7 field",
                      R"({"n": ")" + filler + "MIDDLE" + filler + R"("})");
    app::save_project(data_.path(), "third", R"({"n": 3})");
  }

  void break_second() {
    const fs::path store = data_.path() / "projects.sqlite";
    std::string bytes = testing_support::read_file(store);
    const std::size_t stored_size =
        static_cast<unsigned char>(bytes[16]) << 8 | static_cast<unsigned char>(bytes[17]);
    const std::size_t page_size = stored_size == 1 ? 65536 : stored_size;  // 1 stands for 64 KiB
    const std::size_t page_start = bytes.find("MIDDLE") / page_size * page_size;
    bytes.replace(page_start, 4, "\xFF\xFF\xFF\x7F");  // the next page of the chain
    std::ofstream(store, std::ios::binary | std::ios::trunc) << bytes;
  }

  std::string store_file() const { return fs::canonical(data_.path() / "projects.sqlite"); }

  testing_support::TempDir data_;
};

TEST_F(ThreeProjects, ASoundStoreSaysSo) {
  ServerProcess server(serving(data_.path()));
  const Json health = core::read_json(server.get("/api/store").body);
  EXPECT_EQ(health, (Json{{"file", store_file()}, {"damaged", false}, {"message", nullptr}}));
}

TEST_F(ThreeProjects, ADamagedStoreServesWhatItCanAndSavesNothingMore) {
  break_second();
  const std::string damaged_bytes = testing_support::read_file(data_.path() / "projects.sqlite");
  ServerProcess server(serving(data_.path()));

  const HttpReply health = server.get("/api/store");
  EXPECT_EQ(health.status, 200);
  const std::string message =
      "The project store " + store_file() +
      " is damaged: projects that are intact can still be opened, but nothing more is saved "
      "into it.";
  EXPECT_EQ(core::read_json(health.body),
            (Json{{"file", store_file()}, {"damaged", true}, {"message", message}}));

  EXPECT_EQ(core::read_json(server.get("/api/history").body).size(), 3u);
  EXPECT_EQ(server.get("/api/project?id=1").status, 200);
  EXPECT_EQ(server.get("/api/project?id=3").status, 200);
  const HttpReply second = server.get("/api/project?id=2");
  EXPECT_EQ(second.status, 400);
  EXPECT_EQ(second.error(),
            "Project 2 \"Nord-7 field\" is damaged in the store and cannot be opened.");

  ASSERT_EQ(server.post("/api/analyze", ANALYSIS).status, 200);
  const HttpReply saved = server.post("/api/save", "{}");
  EXPECT_EQ(saved.status, 500);
  const std::string refusal = "Unable to complete request: the project store " + store_file() +
                              " is damaged, so nothing more is saved into it";
  EXPECT_EQ(saved.error(), refusal);
  // Renaming and deleting write too; the detailed list only reads.
  for (const auto& [route, body] : {std::pair{"/api/project/rename", R"({"id": 1, "name": "x"})"},
                                    std::pair{"/api/project/delete", R"({"id": 1})"}}) {
    const HttpReply refused = server.post(route, body);
    EXPECT_EQ(refused.status, 500) << route;
    EXPECT_EQ(refused.error(), refusal) << route;
  }
  EXPECT_EQ(core::read_json(server.get("/api/history").body).size(), 3u);
  const HttpReply detailed = server.get("/api/projects");
  ASSERT_EQ(detailed.status, 200);
  const Json projects = core::read_json(detailed.body)["projects"];
  ASSERT_EQ(projects.size(), 3u);
  EXPECT_EQ(projects[2]["name"], "first");
  EXPECT_EQ(testing_support::read_file(data_.path() / "projects.sqlite"), damaged_bytes);
}

// Text that is not JSON in a sound file was edited by another tool and keeps the reader's
// sentence; in a damaged file it is taken as damage, and the project is named.
TEST_F(ThreeProjects, TextThatIsNotJsonIsNamedOnlyInADamagedStore) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((data_.path() / "projects.sqlite").c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "UPDATE projects SET result = '{\"n\": 3' WHERE id = 3", nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  std::string reader_sentence;
  try {
    core::read_json(R"({"n": 3)");
  } catch (const core::ValueError& error) {
    reader_sentence = error.what();
  }
  ASSERT_FALSE(reader_sentence.empty());
  {
    ServerProcess server(serving(data_.path()));
    EXPECT_EQ(server.get("/api/project?id=3").error(), reader_sentence);
    EXPECT_EQ(core::read_json(server.get("/api/store").body)["damaged"], false);
    ASSERT_EQ(server.post("/api/analyze", ANALYSIS).status, 200);
    EXPECT_EQ(server.post("/api/save", "{}").status, 200);
  }
  break_second();
  ServerProcess server(serving(data_.path()));
  EXPECT_EQ(server.get("/api/project?id=3").error(),
            "Project 3 \"third\" is damaged in the store and cannot be opened.");
}
}  // namespace

/*
 * Exercises the project store on real SQLite files in temporary folders. What was saved is read
 * back through list_projects and stored_text, while RawConnection opens the same file beside the
 * store to count rows or hold a lock. Each test calls init_store first, because that creates the
 * table the other calls need. The failure cases then spoil the folder or file and compare the
 * error text.
 */
#include "app/store.hpp"

#include "support/store_edit.hpp"
#include "support/test_support.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

using testing_support::TempDir;

// A second connection of the test's own, standing in for another program on the file.
struct RawConnection {
  sqlite3* db = nullptr;
  explicit RawConnection(const std::filesystem::path& dir) {
    if (sqlite3_open((dir / app::STORE_FILE).c_str(), &db) != SQLITE_OK)
      throw std::runtime_error("cannot open the test connection");
  }
  ~RawConnection() { sqlite3_close(db); }
  // SQLite allocates the message, so it is copied and released with sqlite3_free before the throw.
  void exec(const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
      const std::string text = message ? message : "?";
      sqlite3_free(message);
      throw std::runtime_error(text);
    }
  }
  // Gives the first column of the first row, or -1 when no row comes; count(*) cannot yield -1, so
  // a failed query does not pass for a result.
  long long count(const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
    const long long n = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : -1;
    sqlite3_finalize(stmt);
    return n;
  }
};

// An operation that succeeds returns a text that matches none of the expected messages, so the
// comparison fails visibly. Exceptions of other kinds pass through.
std::string runtime_error_of(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "(no failure)";
}

TEST(Store, NewStoreIsEmptyAndAnExistingTableIsKept) {
  TempDir dir;
  app::init_store(dir.path());
  EXPECT_TRUE(std::filesystem::exists(dir.path() / app::STORE_FILE));
  EXPECT_TRUE(app::list_projects(dir.path()).empty());

  app::save_project(dir.path(), "kept", "{}");
  app::init_store(dir.path());  // a later start finds the table and leaves it alone
  ASSERT_EQ(app::list_projects(dir.path()).size(), 1u);
}

TEST(Store, SavedProjectsComeBackExactlyByTheirIds) {
  TempDir dir;
  app::init_store(dir.path());
  struct Case {
    std::string name, text, why;
  };
  // The cases share one store, so each also runs with the earlier rows present. The last name is
  // given its length, 3 + 1 + 6 = 10, because a string built from the bare literal would stop at
  // the NUL.
  const Case cases[] = {
      {"Field A", R"({"a": 1.0})", "plain"},
      {"", "", "empty text stays text, not NULL"},
      {"Ölfeld \u2013 \U0001F6E2", R"({"x": "\u00e9"})", "non-ASCII name"},
      {"x'); DROP TABLE projects; --", "'; DELETE FROM projects; --", "quotes are only data"},
      {std::string("nul\0inside", 10), "{}", "embedded NUL kept"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const std::int64_t id = app::save_project(dir.path(), c.name, c.text);
    EXPECT_EQ(testing_support::stored_text(dir.path(), id), c.text);
    // The list is newest first, so front() is the project just saved.
    EXPECT_EQ(app::list_projects(dir.path()).front().name, c.name);
  }
  RawConnection raw(dir.path());
  // Asked in SQL, where NULL and an empty text cannot be confused.
  EXPECT_EQ(raw.count("SELECT count(*) FROM projects WHERE name IS NULL OR result IS NULL"), 0);
  EXPECT_EQ(raw.count("SELECT count(*) FROM projects"), static_cast<long long>(std::size(cases)));
}

TEST(Store, ListHoldsTheHundredNewestAndOlderOnesStillLoad) {
  TempDir dir;
  app::init_store(dir.path());
  for (int i = 1; i <= 150; ++i) app::save_project(dir.path(), "p" + std::to_string(i), "{}");
  const auto list = app::list_projects(dir.path());
  ASSERT_EQ(list.size(), 100u);
  // Ids start at 1, so the list runs from 150 down to 51 and ends with "p51".
  for (std::size_t i = 0; i < list.size(); ++i) EXPECT_EQ(list[i].id, 150 - std::int64_t(i));
  EXPECT_EQ(list.back().name, "p51");
  EXPECT_EQ(testing_support::stored_text(dir.path(), 1), "{}");
  // The ids just outside 1 to 150, and a negative one, give no text rather than an error.
  for (std::int64_t missing : {0, -1, 151})
    EXPECT_EQ(testing_support::stored_text(dir.path(), missing), std::nullopt);
}

TEST(Store, CreatedIsUtcWhateverTheLocalZone) {
  TempDir dir;
  app::init_store(dir.path());
  const char* old_zone = std::getenv("TZ");
  // Copied now because setenv may invalidate the pointer getenv returned; later old_zone is tested
  // for null but not read.
  const std::string saved_zone = old_zone ? old_zone : "";
  setenv("TZ", "Pacific/Kiritimati", 1);  // UTC+14: a local stamp would be far off
  tzset();
  app::save_project(dir.path(), "now", "{}");
  // A variable that was unset is removed again, since an empty TZ would mean UTC and not the
  // machine's zone.
  old_zone ? setenv("TZ", saved_zone.c_str(), 1) : unsetenv("TZ");
  tzset();

  const std::string created = app::list_projects(dir.path()).front().created;
  std::tm fields{};
  // Catches any character after the seconds: sscanf would then fill a seventh field and return 7
  // instead of 6.
  char tail = 0;
  ASSERT_EQ(
      std::sscanf(created.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &fields.tm_year, &fields.tm_mon,
                  &fields.tm_mday, &fields.tm_hour, &fields.tm_min, &fields.tm_sec, &tail),
      6)
      << created;
  // std::tm counts years from 1900 and months from 0, so March 2026 becomes 126 and 2.
  fields.tm_year -= 1900;
  fields.tm_mon -= 1;
  // timegm reads the fields as UTC, so a stamp in the zone set above would be 14 hours off, far
  // past the two minutes allowed.
  const auto stamp = std::chrono::system_clock::from_time_t(timegm(&fields));
  EXPECT_LT(std::chrono::abs(std::chrono::system_clock::now() - stamp), std::chrono::minutes(2))
      << created;
}

TEST(Store, FailuresCarrySqlitesDescription) {
  struct Case {
    std::string why;
    std::function<void(const std::filesystem::path&)> spoil;
    std::string want;
  };
  // With the file removed, SQLite creates an empty one when it opens the path, so the error is
  // about the table and not the file.
  const Case cases[] = {
      {"folder gone", [](const auto& d) { std::filesystem::remove_all(d); },
       "unable to open database file"},
      {"file removed while running",
       [](const auto& d) { std::filesystem::remove(d / app::STORE_FILE); },
       "no such table: projects"},
      {"not a database",
       [](const auto& d) {
         // The text lacks the header SQLite looks for at the start of a database file.
         std::ofstream(d / app::STORE_FILE, std::ios::trunc) << std::string(4096, 'x');
       },
       "file is not a database"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // A new folder for each case, because spoil ruins the one it is given.
    TempDir dir;
    app::init_store(dir.path());
    c.spoil(dir.path());
    EXPECT_EQ(runtime_error_of([&] { app::list_projects(dir.path()); }), c.want);
    EXPECT_EQ(runtime_error_of([&] { app::save_project(dir.path(), "n", "{}"); }), c.want);
  }
}

TEST(Store, SaveWaitsForAnotherWriterAndGivesUpAfterTheTimeout) {
  TempDir dir;
  app::init_store(dir.path());
  RawConnection other(dir.path());

  // An exclusive transaction keeps the store's connection out until the thread commits half a
  // second later, so the save has to wait and then succeed.
  other.exec("BEGIN EXCLUSIVE");
  std::thread release([&other] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    other.exec("COMMIT");
  });
  EXPECT_EQ(app::save_project(dir.path(), "waited", "{}"), 1);
  // Both threads use the same connection, so the thread must be finished before the next exec.
  release.join();

  other.exec("BEGIN EXCLUSIVE");  // held past the wait limit
  EXPECT_EQ(runtime_error_of([&] { app::save_project(dir.path(), "refused", "{}"); }),
            "database is locked");
  other.exec("ROLLBACK");
  // Just "waited" is there: the refused save left no row.
  EXPECT_EQ(app::list_projects(dir.path()).size(), 1u);
}

}  // namespace

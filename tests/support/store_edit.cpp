/*
 * Runs test SQL on the SQLite store over a connection opened and closed within the call, and reads
 * stored results through app::load_result. A failed edit throws, while a failed query gives the
 * same empty string as a query without rows.
 */
#include "support/store_edit.hpp"

#include "app/store.hpp"

#include <sqlite3.h>

#include <stdexcept>

namespace testing_support {

void edit_store(const std::filesystem::path& data_dir, const std::string& sql) {
  sqlite3* db = nullptr;
  const std::string file = (data_dir / app::STORE_FILE).string();
  const int opened = sqlite3_open(file.c_str(), &db);
  // Carries a failed open on as the result, so one check covers both steps.
  const int ran =
      opened == SQLITE_OK ? sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) : opened;
  // SQLite wants the handle closed even after a failed open, and this must precede the throw.
  sqlite3_close(db);
  if (ran != SQLITE_OK) throw std::runtime_error("cannot edit the store: " + sql);
}

std::string query_store(const std::filesystem::path& data_dir, const std::string& sql) {
  sqlite3* db = nullptr;
  const std::string file = (data_dir / app::STORE_FILE).string();
  std::string value;
  if (sqlite3_open(file.c_str(), &db) == SQLITE_OK) {
    // Returning 1 makes sqlite3_exec stop with an abort code even on success, so its result is not
    // examined.
    sqlite3_exec(
        db, sql.c_str(),
        [](void* out, int, char** values, char**) {
          *static_cast<std::string*>(out) = values[0] ? values[0] : "NULL";
          return 1;  // the first row is enough
        },
        &value, nullptr);
  }
  sqlite3_close(db);
  return value;
}

std::optional<std::string> stored_text(const std::filesystem::path& data_dir, std::int64_t id) {
  const std::optional<app::StoredResult> stored = app::load_result(data_dir, id);
  if (!stored) return std::nullopt;
  return stored->text;
}

}  // namespace testing_support

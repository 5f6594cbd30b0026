#include "app/store.hpp"

#include <sqlite3.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace app {
namespace {

constexpr int BUSY_TIMEOUT_MS = 5000;  // covers short overlaps with other instances

constexpr const char* CREATE_TABLE =
    "CREATE TABLE IF NOT EXISTS projects (id INTEGER PRIMARY KEY, name TEXT, "
    "created TEXT DEFAULT CURRENT_TIMESTAMP, result TEXT)";
constexpr const char* SELECT_LIST =
    "SELECT id, name, created FROM projects ORDER BY id DESC LIMIT ?1";
constexpr const char* SELECT_RESULT = "SELECT result FROM projects WHERE id = ?1";
constexpr const char* INSERT_PROJECT = "INSERT INTO projects (name, result) VALUES (?1, ?2)";

// Owns one SQLite handle and releases it once; releasing never throws.
template <typename Handle, int (*release)(Handle*)>
struct Owned {
  Handle* handle = nullptr;
  explicit Owned(Handle* owned) : handle(owned) {}
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  ~Owned() { release(handle); }
};

using Connection = Owned<sqlite3, sqlite3_close_v2>;
using Statement = Owned<sqlite3_stmt, sqlite3_finalize>;

[[noreturn]] void fail(sqlite3* db) { throw std::runtime_error(sqlite3_errmsg(db)); }

std::unique_ptr<Connection> open_store(const std::filesystem::path& data_dir) {
  sqlite3* db = nullptr;
  const std::string file = (data_dir / STORE_FILE).string();
  const int rc =
      sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  auto connection = std::make_unique<Connection>(db);  // owns db even when opening failed
  if (db == nullptr) throw std::runtime_error(sqlite3_errstr(rc));
  if (rc != SQLITE_OK) fail(db);
  sqlite3_busy_timeout(db, BUSY_TIMEOUT_MS);
  return connection;
}

Statement prepare(const Connection& db, const char* sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db.handle, sql, -1, &stmt, nullptr) != SQLITE_OK) {
    sqlite3_finalize(stmt);
    fail(db.handle);
  }
  return Statement(stmt);
}

// Binds `text` in place (SQLITE_STATIC): it must outlive the statement's last step, which
// spares SQLite a copy of a project's tens of megabytes.
void bind_text(const Connection& db, const Statement& stmt, int index, std::string_view text) {
  // A null pointer would bind SQL NULL; empty text must stay empty text.
  const char* data = text.data() == nullptr ? "" : text.data();
  if (sqlite3_bind_text64(stmt.handle, index, data, text.size(), SQLITE_STATIC, SQLITE_UTF8) !=
      SQLITE_OK)
    fail(db.handle);
}

void bind_integer(const Connection& db, const Statement& stmt, int index, std::int64_t value) {
  if (sqlite3_bind_int64(stmt.handle, index, value) != SQLITE_OK) fail(db.handle);
}

// Steps once; true while a row is available, false when done.
bool step(const Connection& db, const Statement& stmt) {
  const int rc = sqlite3_step(stmt.handle);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  fail(db.handle);
}

void execute(const Connection& db, const char* sql) {
  const Statement stmt = prepare(db, sql);
  while (step(db, stmt)) {
  }
}

// The column's text as SQLite holds it, valid until the statement steps again or ends.
std::string_view column_view(const Statement& stmt, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt.handle, column));
  if (text == nullptr) return {};
  return {text, static_cast<std::size_t>(sqlite3_column_bytes(stmt.handle, column))};
}

std::string column_text(const Statement& stmt, int column) {
  return std::string(column_view(stmt, column));
}

// `read` applied to the stored result text of project `id` while the statement still holds
// it, so a large text is not copied first; nullopt when no row has that id.
template <typename Read>
auto read_result(const std::filesystem::path& data_dir, std::int64_t id, Read read)
    -> std::optional<decltype(read(std::string_view()))> {
  const auto db = open_store(data_dir);
  const Statement stmt = prepare(*db, SELECT_RESULT);
  bind_integer(*db, stmt, 1, id);
  if (!step(*db, stmt)) return std::nullopt;
  return read(column_view(stmt, 0));
}

using Blob = Owned<sqlite3_blob, sqlite3_blob_close>;

// The result text of project `id` read page by page into its own string, so SQLite never
// holds a copy of it whole; nullopt where that read would differ from the column's text (no
// such row, a value that is not text, a store not in UTF-8), which the statement then reads.
std::optional<std::string> read_stored_bytes(const std::filesystem::path& data_dir, std::int64_t id) {
  const auto db = open_store(data_dir);
  {
    const Statement stmt = prepare(*db, "PRAGMA encoding");
    if (!step(*db, stmt) || column_view(stmt, 0) != "UTF-8") return std::nullopt;
  }
  sqlite3_blob* opened = nullptr;
  const int rc = sqlite3_blob_open(db->handle, "main", "projects", "result", id, 0, &opened);
  const Blob blob(opened);
  if (rc != SQLITE_OK) return std::nullopt;
  std::string text(static_cast<std::size_t>(sqlite3_blob_bytes(blob.handle)), '\0');
  if (sqlite3_blob_read(blob.handle, text.data(), static_cast<int>(text.size()), 0) != SQLITE_OK)
    fail(db->handle);
  return text;
}

// Rolls back unless committed, so a failed insert leaves no row behind.
class Transaction {
 public:
  explicit Transaction(const Connection& db) : db_(db) { execute(db_, "BEGIN IMMEDIATE"); }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction() {
    if (!committed_) sqlite3_exec(db_.handle, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  void commit() {
    execute(db_, "COMMIT");
    committed_ = true;
  }

 private:
  const Connection& db_;
  bool committed_ = false;
};

}  // namespace

void init_store(const std::filesystem::path& data_dir) {
  const auto db = open_store(data_dir);
  execute(*db, CREATE_TABLE);
}

std::vector<ProjectEntry> list_projects(const std::filesystem::path& data_dir, int limit) {
  const auto db = open_store(data_dir);
  const Statement stmt = prepare(*db, SELECT_LIST);
  bind_integer(*db, stmt, 1, limit);
  std::vector<ProjectEntry> entries;
  while (step(*db, stmt)) {
    entries.push_back({.id = sqlite3_column_int64(stmt.handle, 0),
                       .name = column_text(stmt, 1),
                       .created = column_text(stmt, 2)});
  }
  return entries;
}

std::optional<std::string> project_text(const std::filesystem::path& data_dir, std::int64_t id) {
  return read_result(data_dir, id, [](std::string_view text) { return std::string(text); });
}

std::optional<core::Json> load_project(const std::filesystem::path& data_dir, std::int64_t id) {
  return read_result(data_dir, id, [](std::string_view text) { return core::read_json(text); });
}

std::optional<StoredResult> load_result(const std::filesystem::path& data_dir, std::int64_t id) {
  if (std::optional<std::string> text = read_stored_bytes(data_dir, id)) {
    std::optional<core::AnalysisResult> typed = core::read_result(*text);
    return StoredResult{.text = std::move(*text), .typed = std::move(typed)};
  }
  return read_result(data_dir, id, [](std::string_view text) {
    return StoredResult{.text = std::string(text), .typed = core::read_result(text)};
  });
}

std::int64_t save_project(const std::filesystem::path& data_dir, std::string_view name,
                          std::string_view result_text) {
  const auto db = open_store(data_dir);
  Transaction transaction(*db);
  std::int64_t id = 0;
  {
    const Statement stmt = prepare(*db, INSERT_PROJECT);
    bind_text(*db, stmt, 1, name);
    bind_text(*db, stmt, 2, result_text);
    step(*db, stmt);
    id = sqlite3_last_insert_rowid(db->handle);
  }  // finalised before COMMIT, so nothing keeps the statement open
  transaction.commit();
  return id;
}

}  // namespace app

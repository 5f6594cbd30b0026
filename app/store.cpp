#include "app/store.hpp"

#include "core/errors.hpp"
#include "core/owned.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>

namespace app {
namespace {

constexpr int BUSY_TIMEOUT_MS = 5000;  // covers short overlaps with other instances
// The start-up check reads every page; on a very large store it stops here, unjudged.
constexpr std::chrono::seconds QUICK_CHECK_BUDGET{2};
constexpr const char* QUICK_CHECK = "PRAGMA quick_check(1)";
constexpr const char* SELECT_NAME = "SELECT name FROM projects WHERE id = ?1";

constexpr const char* CREATE_TABLE =
    "CREATE TABLE IF NOT EXISTS projects (id INTEGER PRIMARY KEY, name TEXT, "
    "created TEXT DEFAULT CURRENT_TIMESTAMP, result TEXT)";
constexpr const char* SELECT_LIST =
    "SELECT id, name, created FROM projects ORDER BY id DESC LIMIT ?1";
constexpr const char* SELECT_RESULT = "SELECT result FROM projects WHERE id = ?1";
constexpr const char* INSERT_PROJECT = "INSERT INTO projects (name, result) VALUES (?1, ?2)";

using Connection = core::Owned<sqlite3, sqlite3_close_v2>;
using Statement = core::Owned<sqlite3_stmt, sqlite3_finalize>;

// SQLite found the file's structure broken while reading or writing it.
struct Damaged : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The store files found damaged in this process, by their canonical path.
std::set<std::filesystem::path>& damaged_files() {
  static std::set<std::filesystem::path> files;
  return files;
}

std::filesystem::path canonical_file(const std::filesystem::path& file) {
  std::error_code ec;
  const auto path = std::filesystem::weakly_canonical(file, ec);
  return ec ? file : path;
}

[[noreturn]] void fail(sqlite3* db) {
  if (sqlite3_errcode(db) == SQLITE_CORRUPT) {
    const char* file = sqlite3_db_filename(db, "main");
    if (file != nullptr && *file != '\0') damaged_files().insert(canonical_file(file));
    throw Damaged(sqlite3_errmsg(db));
  }
  throw std::runtime_error(sqlite3_errmsg(db));
}

// SQLite creates the file readable by everyone (and its journals after it): a new store is
// created here first, readable by its owner only, and SQLite opens what exists.
void create_private(const std::string& file) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
}

std::unique_ptr<Connection> open_store(const std::filesystem::path& data_dir) {
  sqlite3* db = nullptr;
  const std::string file = (data_dir / STORE_FILE).string();
  create_private(file);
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
  if (sqlite3_prepare_v2(db.get(), sql, -1, &stmt, nullptr) != SQLITE_OK) {
    sqlite3_finalize(stmt);
    fail(db.get());
  }
  return Statement(stmt);
}

// Binds `text` in place (SQLITE_STATIC): it must outlive the statement's last step, which
// spares SQLite a copy of a project's tens of megabytes.
void bind_text(const Connection& db, const Statement& stmt, int index, std::string_view text) {
  // A null pointer would bind SQL NULL; empty text must stay empty text.
  const char* data = text.data() == nullptr ? "" : text.data();
  if (sqlite3_bind_text64(stmt.get(), index, data, text.size(), SQLITE_STATIC, SQLITE_UTF8) !=
      SQLITE_OK)
    fail(db.get());
}

void bind_integer(const Connection& db, const Statement& stmt, int index, std::int64_t value) {
  if (sqlite3_bind_int64(stmt.get(), index, value) != SQLITE_OK) fail(db.get());
}

// Steps once; true while a row is available, false when done.
bool step(const Connection& db, const Statement& stmt) {
  const int rc = sqlite3_step(stmt.get());
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  fail(db.get());
}

void execute(const Connection& db, const char* sql) {
  const Statement stmt = prepare(db, sql);
  while (step(db, stmt)) {
  }
}

// The column's text as SQLite holds it, valid until the statement steps again or ends.
std::string_view column_view(const Statement& stmt, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), column));
  if (text == nullptr) return {};
  return {text, static_cast<std::size_t>(sqlite3_column_bytes(stmt.get(), column))};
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

using Blob = core::Owned<sqlite3_blob, sqlite3_blob_close>;

// The result text of project `id` read page by page into its own string, so SQLite never
// holds a copy of it whole; nullopt where that read would differ from the column's text (no
// such row, a value that is not text, a store not in UTF-8), which the statement then reads.
std::optional<std::string> read_stored_bytes(const std::filesystem::path& data_dir,
                                             std::int64_t id) {
  const auto db = open_store(data_dir);
  {
    const Statement stmt = prepare(*db, "PRAGMA encoding");
    if (!step(*db, stmt) || column_view(stmt, 0) != "UTF-8") return std::nullopt;
  }
  sqlite3_blob* opened = nullptr;
  const int rc = sqlite3_blob_open(db->get(), "main", "projects", "result", id, 0, &opened);
  const Blob blob(opened);
  if (rc != SQLITE_OK) return std::nullopt;
  std::string text(static_cast<std::size_t>(sqlite3_blob_bytes(blob.get())), '\0');
  if (sqlite3_blob_read(blob.get(), text.data(), static_cast<int>(text.size()), 0) != SQLITE_OK)
    fail(db->get());
  return text;
}

// Rolls back unless committed, so a failed insert leaves no row behind.
class Transaction {
 public:
  explicit Transaction(const Connection& db) : db_(db) { execute(db_, "BEGIN IMMEDIATE"); }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction() {
    if (!committed_) sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
  }
  void commit() {
    execute(db_, "COMMIT");
    committed_ = true;
  }

 private:
  const Connection& db_;
  bool committed_ = false;
};

// True when the quick check finds the file damaged; a check cut short by its budget finds
// nothing.
bool quick_check_fails(const Connection& db) {
  auto give_up = std::chrono::steady_clock::now() + QUICK_CHECK_BUDGET;
  sqlite3_progress_handler(
      db.get(), 10'000,
      [](void* limit) {
        return std::chrono::steady_clock::now() >
                       *static_cast<std::chrono::steady_clock::time_point*>(limit)
                   ? 1
                   : 0;
      },
      &give_up);
  bool damaged = false;
  try {
    const Statement stmt = prepare(db, QUICK_CHECK);
    damaged = step(db, stmt) && column_view(stmt, 0) != "ok";
  } catch (const Damaged&) {
    damaged = true;
  } catch (const std::runtime_error&) {
    // Interrupted: too large to judge in the time given.
  }
  sqlite3_progress_handler(db.get(), 0, nullptr, nullptr);
  return damaged;
}

}  // namespace

void init_store(const std::filesystem::path& data_dir) {
  const auto db = open_store(data_dir);
  // A project is tens of megabytes: a new file takes SQLite's largest page, so saving and
  // opening one moves a sixteenth of the pages. A file that holds anything keeps its own.
  execute(*db, "PRAGMA page_size = 65536");
  execute(*db, CREATE_TABLE);
  if (quick_check_fails(*db)) damaged_files().insert(store_path(data_dir));
}

std::filesystem::path store_path(const std::filesystem::path& data_dir) {
  return canonical_file(std::filesystem::absolute(data_dir / STORE_FILE));
}

std::optional<std::string> store_damage(const std::filesystem::path& data_dir) {
  const auto file = store_path(data_dir);
  if (!damaged_files().contains(file)) return std::nullopt;
  return "The project store " + file.string() +
         " is damaged: projects that are intact can still be opened, but nothing more is saved "
         "into it.";
}

void refuse_writes_when_damaged(const std::filesystem::path& data_dir) {
  if (store_damage(data_dir))
    throw std::runtime_error("the project store " + store_path(data_dir).string() +
                             " is damaged, so nothing more is saved into it");
}

std::string damaged_project(const std::filesystem::path& data_dir, std::int64_t id) {
  std::string name;
  try {
    const auto db = open_store(data_dir);
    const Statement stmt = prepare(*db, SELECT_NAME);
    bind_integer(*db, stmt, 1, id);
    if (step(*db, stmt)) name = " \"" + column_text(stmt, 0) + "\"";
  } catch (const std::runtime_error&) {
    // The name is on a damaged page too: the sentence names the project by its id alone.
  }
  return "Project " + std::to_string(id) + name + " is damaged in the store and cannot be opened.";
}

std::vector<ProjectEntry> list_projects(const std::filesystem::path& data_dir, int limit) {
  const auto db = open_store(data_dir);
  const Statement stmt = prepare(*db, SELECT_LIST);
  bind_integer(*db, stmt, 1, limit);
  std::vector<ProjectEntry> entries;
  while (step(*db, stmt)) {
    entries.push_back({.id = sqlite3_column_int64(stmt.get(), 0),
                       .name = column_text(stmt, 1),
                       .created = column_text(stmt, 2)});
  }
  return entries;
}

std::optional<StoredResult> load_result(const std::filesystem::path& data_dir, std::int64_t id) {
  try {
    if (std::optional<std::string> text = read_stored_bytes(data_dir, id)) {
      std::optional<core::AnalysisResult> typed = core::read_result(*text);
      return StoredResult{.text = std::move(*text), .typed = std::move(typed)};
    }
    return read_result(data_dir, id, [](std::string_view text) {
      return StoredResult{.text = std::string(text), .typed = core::read_result(text)};
    });
  } catch (const Damaged&) {
    throw core::ValueError(damaged_project(data_dir, id));
  }
}

std::int64_t save_project(const std::filesystem::path& data_dir, std::string_view name,
                          std::string_view result_text) {
  refuse_writes_when_damaged(data_dir);
  const auto db = open_store(data_dir);
  Transaction transaction(*db);
  std::int64_t id = 0;
  {
    const Statement stmt = prepare(*db, INSERT_PROJECT);
    bind_text(*db, stmt, 1, name);
    bind_text(*db, stmt, 2, result_text);
    step(*db, stmt);
    id = sqlite3_last_insert_rowid(db->get());
  }  // finalised before COMMIT, so nothing keeps the statement open
  transaction.commit();
  return id;
}

// ---- Project summaries, renaming and deleting ----
namespace {

constexpr const char* CREATE_SUMMARIES =
    "CREATE TABLE IF NOT EXISTS project_summaries (project_id INTEGER PRIMARY KEY, "
    "created TEXT, first_date TEXT, last_date TEXT, well_count INTEGER, row_count INTEGER)";
// The same four parts as a route reads them from a document in memory; SQLite parses the
// text once for all four paths, and fails on a text that is not JSON.
constexpr const char* SUMMARISE =
    "INSERT OR REPLACE INTO project_summaries "
    "(project_id, created, first_date, last_date, well_count, row_count) "
    "SELECT id, created, json_extract(result, '$.daily[0].date'), "
    "json_extract(result, '$.daily[#-1].date'), json_extract(result, '$.totals.well_count'), "
    "json_extract(result, '$.totals.record_count') FROM projects WHERE id = ?1";
constexpr const char* KEEP_SUMMARY =
    "INSERT OR REPLACE INTO project_summaries "
    "(project_id, created, first_date, last_date, well_count, row_count) "
    "SELECT id, created, ?2, ?3, ?4, ?5 FROM projects WHERE id = ?1";
constexpr const char* SELECT_LISTING =
    "SELECT p.id, p.name, p.created, s.project_id IS NOT NULL AND s.created IS p.created, "
    "s.first_date, s.last_date, s.well_count, s.row_count "
    "FROM projects p LEFT JOIN project_summaries s ON s.project_id = p.id "
    "ORDER BY p.id DESC LIMIT ?1";
constexpr const char* RENAME_PROJECT = "UPDATE projects SET name = ?2, result = ?3 WHERE id = ?1";
constexpr const char* DELETE_PROJECT = "DELETE FROM projects WHERE id = ?1";
constexpr const char* SELECT_SUMMARIES_TABLE =
    "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'project_summaries'";
constexpr const char* DELETE_SUMMARY = "DELETE FROM project_summaries WHERE project_id = ?1";

// Runs one statement with `id` bound as ?1 and returns the number of rows it changed.
int execute_for(const Connection& db, const char* sql, std::int64_t id) {
  const Statement stmt = prepare(db, sql);
  bind_integer(db, stmt, 1, id);
  while (step(db, stmt)) {
  }
  return sqlite3_changes(db.get());
}

void bind_optional(const Connection& db, const Statement& stmt, int index,
                   const std::optional<std::string>& text) {
  if (text) bind_text(db, stmt, index, *text);  // NULL stays bound otherwise
}

void bind_optional(const Connection& db, const Statement& stmt, int index,
                   std::optional<std::int64_t> value) {
  if (value) bind_integer(db, stmt, index, *value);
}

void keep(const Connection& db, std::int64_t id, const ProjectSummary& summary) {
  const Statement stmt = prepare(db, KEEP_SUMMARY);
  bind_integer(db, stmt, 1, id);
  bind_optional(db, stmt, 2, summary.first_date);
  bind_optional(db, stmt, 3, summary.last_date);
  bind_optional(db, stmt, 4, summary.wells);
  bind_optional(db, stmt, 5, summary.rows);
  while (step(db, stmt)) {
  }
}

// A text that SQLite cannot read as JSON (hand-edited or damaged) gets an empty summary,
// so it is not read again at every listing.
void summarise_stored(const Connection& db, std::int64_t id) {
  try {
    execute_for(db, SUMMARISE, id);
  } catch (const std::runtime_error&) {
    keep(db, id, {});
  }
}

std::optional<std::string> optional_text(const Statement& stmt, int column) {
  if (sqlite3_column_type(stmt.get(), column) != SQLITE_TEXT) return std::nullopt;
  return column_text(stmt, column);
}

std::optional<std::int64_t> optional_integer(const Statement& stmt, int column) {
  if (sqlite3_column_type(stmt.get(), column) != SQLITE_INTEGER) return std::nullopt;
  return sqlite3_column_int64(stmt.get(), column);
}

// The listing and the ids whose summary row is missing or belongs to an earlier project.
std::vector<ProjectListing> read_listing(const Connection& db, int limit,
                                         std::vector<std::int64_t>& unsummarised) {
  const Statement stmt = prepare(db, SELECT_LISTING);
  bind_integer(db, stmt, 1, limit);
  std::vector<ProjectListing> listing;
  while (step(db, stmt)) {
    const std::int64_t id = sqlite3_column_int64(stmt.get(), 0);
    if (sqlite3_column_int(stmt.get(), 3) == 0) unsummarised.push_back(id);
    listing.push_back(
        {.entry = {.id = id, .name = column_text(stmt, 1), .created = column_text(stmt, 2)},
         .summary = {.first_date = optional_text(stmt, 4),
                     .last_date = optional_text(stmt, 5),
                     .wells = optional_integer(stmt, 6),
                     .rows = optional_integer(stmt, 7)}});
  }
  return listing;
}

// Nothing is written into a damaged file: the summaries kept so far are listed, and none is
// added.
std::vector<ProjectListing> damaged_listing(const std::filesystem::path& data_dir, int limit) {
  const auto db = open_store(data_dir);
  const Statement table = prepare(*db, SELECT_SUMMARIES_TABLE);
  if (step(*db, table)) {
    std::vector<std::int64_t> unsummarised;
    return read_listing(*db, limit, unsummarised);
  }
  std::vector<ProjectListing> listing;
  for (ProjectEntry& entry : list_projects(data_dir, limit))
    listing.push_back({.entry = std::move(entry), .summary = {}});
  return listing;
}

}  // namespace

std::vector<ProjectListing> list_project_summaries(const std::filesystem::path& data_dir,
                                                   int limit) {
  if (store_damage(data_dir)) return damaged_listing(data_dir, limit);
  const auto db = open_store(data_dir);
  execute(*db, CREATE_SUMMARIES);
  std::vector<std::int64_t> unsummarised;
  std::vector<ProjectListing> listing = read_listing(*db, limit, unsummarised);
  if (unsummarised.empty()) return listing;
  for (const std::int64_t id : unsummarised) summarise_stored(*db, id);
  unsummarised.clear();
  return read_listing(*db, limit, unsummarised);
}

void keep_summary(const std::filesystem::path& data_dir, std::int64_t id,
                  const ProjectSummary& summary) {
  refuse_writes_when_damaged(data_dir);
  const auto db = open_store(data_dir);
  execute(*db, CREATE_SUMMARIES);
  keep(*db, id, summary);
}

bool rename_project(const std::filesystem::path& data_dir, std::int64_t id, std::string_view name,
                    const std::function<std::string(std::string_view)>& rewrite) {
  refuse_writes_when_damaged(data_dir);
  const auto db = open_store(data_dir);
  Transaction transaction(*db);
  std::string text;
  {
    const Statement select = prepare(*db, SELECT_RESULT);
    bind_integer(*db, select, 1, id);
    if (!step(*db, select)) return false;
    text = rewrite(column_view(select, 0));
  }
  {
    const Statement update = prepare(*db, RENAME_PROJECT);
    bind_integer(*db, update, 1, id);
    bind_text(*db, update, 2, name);
    bind_text(*db, update, 3, text);
    step(*db, update);
  }
  transaction.commit();
  return true;
}

bool delete_project(const std::filesystem::path& data_dir, std::int64_t id) {
  refuse_writes_when_damaged(data_dir);
  const auto db = open_store(data_dir);
  execute(*db, CREATE_SUMMARIES);
  Transaction transaction(*db);
  if (execute_for(*db, DELETE_PROJECT, id) == 0) return false;
  execute_for(*db, DELETE_SUMMARY, id);
  transaction.commit();
  return true;
}

}  // namespace app

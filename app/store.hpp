// app/store.hpp — the project store: one SQLite file, one table, one connection per operation.
// Every function opens its own connection to data_dir/projects.sqlite, waits up to 5 s for
// locks held by other processes, binds every value as a parameter and closes before it
// returns. Store failures throw std::runtime_error carrying SQLite's description.
#pragma once
#include "core/json.hpp"
#include "core/result.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

inline constexpr const char* STORE_FILE = "projects.sqlite";

// One line of the project list. A NULL column (only possible in a hand-edited file) reads
// as empty text.
struct ProjectEntry {
  std::int64_t id = 0;
  std::string name;
  std::string created;  // UTC, "YYYY-MM-DD HH:MM:SS", filled by SQLite at insert
};

// Opens (creating, readable by its owner only) projects.sqlite in `data_dir`, creates the
// projects table when no table of that name exists, and checks the file's structure for at
// most two seconds. Throws std::runtime_error with SQLite's description when the file cannot
// be opened at all.
void init_store(const std::filesystem::path& data_dir);

// The store file of `data_dir` as an absolute path with links resolved.
std::filesystem::path store_path(const std::filesystem::path& data_dir);

// When the store in `data_dir` was found damaged (by the start-up check, or by SQLite while
// reading or writing it in this process), the sentence that says so and where the file is;
// otherwise nullopt.
std::optional<std::string> store_damage(const std::filesystem::path& data_dir);

// Throws std::runtime_error saying where the damaged store is when store_damage finds it
// damaged; every operation that writes into the store calls it first.
void refuse_writes_when_damaged(const std::filesystem::path& data_dir);

// The sentence for project `id` when it cannot be read from a damaged store, naming the
// project when its name can still be read.
std::string damaged_project(const std::filesystem::path& data_dir, std::int64_t id);

// The `limit` projects with the largest ids, largest first.
std::vector<ProjectEntry> list_projects(const std::filesystem::path& data_dir, int limit = 100);

// A stored result text, with its typed form when the text is exactly what the result writer
// makes of it (core::read_result).
struct StoredResult {
  std::string text;  // as stored (a NULL text reads as empty)
  std::optional<core::AnalysisResult> typed;
};

// The stored result of project `id`, read from the store page by page; nullopt when no row
// has that id. Throws ValueError with damaged_project's sentence when SQLite finds the
// project's pages damaged.
std::optional<StoredResult> load_result(const std::filesystem::path& data_dir, std::int64_t id);

// Inserts one project in its own transaction and returns its id once committed. A failure
// rolls back, so no partial row is ever left behind. Refused while the store is damaged.
std::int64_t save_project(const std::filesystem::path& data_dir, std::string_view name,
                          std::string_view result_text);

// What the project list tells of a project beyond its name: the first and last day of its
// daily totals and its well and row counts. A part is absent when the stored document does
// not hold it (a hand-edited or damaged text).
struct ProjectSummary {
  std::optional<std::string> first_date;  // YYYY-MM-DD
  std::optional<std::string> last_date;
  std::optional<std::int64_t> wells;
  std::optional<std::int64_t> rows;
};

struct ProjectListing {
  ProjectEntry entry;
  ProjectSummary summary;
};

// The `limit` projects with the largest ids, largest first, each with its summary. The
// summaries live in a table of their own, project_summaries, keyed by project id and holding
// the project's `created` so that a row left behind for a reused id is never believed; a
// project without a valid summary row (saved by an older version, or whose summary could
// not be written) is summarised here once from its stored text. A damaged store is only read:
// the summaries kept so far are listed, and none is added.
std::vector<ProjectListing> list_project_summaries(const std::filesystem::path& data_dir,
                                                   int limit = 100);

// Keeps `summary` as the summary of project `id` (creating project_summaries when it is
// absent), so that listing never has to read the project's text. Nothing when no row has
// that id. Refused while the store is damaged, like renaming and deleting.
void keep_summary(const std::filesystem::path& data_dir, std::int64_t id,
                  const ProjectSummary& summary);

// Sets the name of project `id` and its stored text to `rewrite` of the text, in one
// transaction; false when no row has that id. An exception from `rewrite` changes nothing.
bool rename_project(const std::filesystem::path& data_dir, std::int64_t id, std::string_view name,
                    const std::function<std::string(std::string_view)>& rewrite);

// Deletes the row of project `id` and its summary, and nothing else, in one transaction;
// false when no row has that id.
bool delete_project(const std::filesystem::path& data_dir, std::int64_t id);

}  // namespace app

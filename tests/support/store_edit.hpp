// tests/support/store_edit.hpp — the store file changed and read behind the server's back,
// as another tool or an older version of the program would.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace testing_support {

// Runs `sql` on data_dir/projects.sqlite; throws std::runtime_error when it fails.
void edit_store(const std::filesystem::path& data_dir, const std::string& sql);

// The first column of the first row that `sql` gives, as text ("NULL" for SQL NULL, "" when
// there is no row).
std::string query_store(const std::filesystem::path& data_dir, const std::string& sql);

// The result text the store holds for project `id`, read as the server reads it; nullopt
// when no row has that id.
std::optional<std::string> stored_text(const std::filesystem::path& data_dir, std::int64_t id);

}  // namespace testing_support

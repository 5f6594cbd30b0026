// tests/support/store_edit.hpp — the store file changed and read behind the server's back,
// as another tool or an older version of the program would.
#pragma once
#include <filesystem>
#include <string>

namespace testing_support {

// Runs `sql` on data_dir/projects.sqlite; throws std::runtime_error when it fails.
void edit_store(const std::filesystem::path& data_dir, const std::string& sql);

// The first column of the first row that `sql` gives, as text ("NULL" for SQL NULL, "" when
// there is no row).
std::string query_store(const std::filesystem::path& data_dir, const std::string& sql);

}  // namespace testing_support

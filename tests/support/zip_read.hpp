// tests/support/zip_read.hpp — reading back the ZIP packages the exports write.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// The names of the entries of `archive`, in archive order. Throws std::runtime_error when
// `archive` is not a readable ZIP archive.
std::vector<std::string> zip_entry_names(std::string_view archive);

// The content of the entry `name` of `archive`. Throws std::runtime_error when the archive
// cannot be read or holds no such entry.
std::string read_zip_entry(std::string_view archive, std::string_view name);

}  // namespace testing_support

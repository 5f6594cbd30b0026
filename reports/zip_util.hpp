// reports/zip_util.hpp — ZIP archives built and read entirely in memory.
#pragma once
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace reports {

struct ZipEntry {
  std::string name;      // path inside the archive, "/" separated
  std::string data;
  bool compress = true;  // false stores the bytes as they are (already compressed images)
};

// The bytes of a ZIP archive holding `entries` in their order. Throws std::runtime_error
// when libzip fails.
std::string make_zip(std::span<const ZipEntry> entries);

// The names of the entries of `archive`, in archive order. Throws std::runtime_error when
// `archive` is not a readable ZIP archive.
std::vector<std::string> zip_entry_names(std::string_view archive);

// The content of the entry `name` of `archive`. Throws std::runtime_error when the archive
// cannot be read or holds no such entry.
std::string read_zip_entry(std::string_view archive, std::string_view name);

}  // namespace reports

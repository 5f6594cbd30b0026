// reports/zip_util.hpp — ZIP archives built entirely in memory.
#pragma once
#include <span>
#include <string>
#include <string_view>

namespace reports {

struct ZipEntry {
  std::string name;  // path inside the archive, "/" separated
  std::string data;
  bool compress = true;  // false stores the bytes as they are (already compressed images)
};

// The bytes of a ZIP archive holding `entries` in their order. Throws std::runtime_error
// when libzip fails.
std::string make_zip(std::span<const ZipEntry> entries);

}  // namespace reports

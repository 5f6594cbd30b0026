// tests/support/test_support.hpp — shared helpers for the tests: temporary folders.
#pragma once
#include <filesystem>
#include <string>

namespace testing_support {

// A fresh empty folder under the system temporary folder, removed by the destructor.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The whole content of a file (throws std::runtime_error when it cannot be read).
std::string read_file(const std::filesystem::path& path);

}  // namespace testing_support

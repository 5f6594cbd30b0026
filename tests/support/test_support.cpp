/*
 * Gives tests a uniquely named temporary folder that is removed with its object, and a file
 * reader.
 */
#include "support/test_support.hpp"

#include "app/file.hpp"

#include <random>
#include <stdexcept>

namespace testing_support {

TempDir::TempDir() {
  std::random_device rd;
  const auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = base / ("duneglass-test-" + std::to_string(rd()));
    // False means the name is already taken, so another random number is tried.
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
  // Passing an error code keeps remove_all from throwing filesystem errors out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string read_file(const std::filesystem::path& path) { return app::read_whole_file(path); }

}  // namespace testing_support

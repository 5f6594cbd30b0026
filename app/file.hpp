// app/file.hpp — reading a whole file for a reply or a test.
#pragma once
#include <filesystem>
#include <string>

namespace app {

// The whole file, read afresh. Throws std::runtime_error with the system's description.
std::string read_whole_file(const std::filesystem::path& path);

}  // namespace app

/*
 * Reads a file in pieces of 65536 bytes into one string and throws when it cannot be opened or
 * read.
 */
#include "app/file.hpp"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace app {
namespace {
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
}  // namespace

std::string read_whole_file(const std::filesystem::path& path) {
  const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  const auto failure = [&path] {
    return std::runtime_error("cannot read " + path.filename().string() + ": " +
                              std::strerror(errno));
  };
  if (!file) throw failure();
  std::string bytes;
  std::array<char, 65536> buffer;
  std::size_t got = 0;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), file.get())) > 0)
    bytes.append(buffer.data(), got);
  // fread returns 0 both at the end of the file and on an error, so ferror is what tells them
  // apart.
  if (std::ferror(file.get())) throw failure();
  return bytes;
}

}  // namespace app

#include "reports/zip_util.hpp"

#include <zip.h>

#include <stdexcept>

namespace reports {
namespace {
// The archive's entries all carry this time so that equal inputs give equal bytes.
constexpr time_t FIXED_MTIME = 315532800;  // 1980-01-01, the earliest time ZIP can hold

[[noreturn]] void fail(const std::string& what, zip_error_t* error) {
  const std::string reason = zip_error_strerror(error);
  zip_error_fini(error);
  throw std::runtime_error("cannot " + what + ": " + reason);
}

[[noreturn]] void fail(const std::string& what, zip_t* archive) {
  throw std::runtime_error("cannot " + what + ": " + zip_strerror(archive));
}

struct Source {
  zip_source_t* handle;
  ~Source() { zip_source_free(handle); }
};

struct Archive {
  zip_t* handle;
  ~Archive() {
    if (handle != nullptr) zip_discard(handle);
  }
};

// An empty in-memory source that outlives the archive written into it.
zip_source_t* open_buffer_source(const void* data, std::size_t size) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(data, size, 0, &error);
  if (source == nullptr) fail("create a ZIP buffer", &error);
  return source;
}

// Opens `archive` for reading; the archive owns the source afterwards.
zip_t* open_for_reading(std::string_view bytes) {
  zip_source_t* source = open_buffer_source(bytes.data(), bytes.size());
  zip_error_t error;
  zip_error_init(&error);
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  if (archive == nullptr) {
    zip_source_free(source);
    fail("read the ZIP archive", &error);
  }
  return archive;
}

void add_entry(zip_t* archive, const ZipEntry& entry) {
  zip_source_t* data = zip_source_buffer(archive, entry.data.data(), entry.data.size(), 0);
  if (data == nullptr) fail("add " + entry.name, archive);
  const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), data, ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    zip_source_free(data);
    fail("add " + entry.name, archive);
  }
  const auto i = static_cast<zip_uint64_t>(index);
  if (zip_set_file_compression(archive, i, entry.compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0) < 0 ||
      zip_file_set_mtime(archive, i, FIXED_MTIME, 0) < 0) {
    fail("add " + entry.name, archive);
  }
}

std::string read_source(zip_source_t* source) {
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_source_stat(source, &stat) < 0 || zip_source_open(source) < 0) {
    throw std::runtime_error("cannot read the ZIP buffer");
  }
  std::string bytes(stat.size, '\0');
  const zip_int64_t read = zip_source_read(source, bytes.data(), bytes.size());
  zip_source_close(source);
  if (read < 0 || static_cast<zip_uint64_t>(read) != stat.size) {
    throw std::runtime_error("cannot read the ZIP buffer");
  }
  return bytes;
}
}  // namespace

std::string make_zip(std::span<const ZipEntry> entries) {
  Source source{open_buffer_source(nullptr, 0)};
  zip_error_t error;
  zip_error_init(&error);
  Archive archive{zip_open_from_source(source.handle, ZIP_TRUNCATE, &error)};
  if (archive.handle == nullptr) fail("create the ZIP archive", &error);
  zip_source_keep(source.handle);  // the archive drops its reference when it closes
  for (const ZipEntry& entry : entries) add_entry(archive.handle, entry);
  if (zip_close(archive.handle) < 0) fail("write the ZIP archive", archive.handle);
  archive.handle = nullptr;
  return read_source(source.handle);
}

std::vector<std::string> zip_entry_names(std::string_view bytes) {
  Archive archive{open_for_reading(bytes)};
  const zip_int64_t count = zip_get_num_entries(archive.handle, 0);
  std::vector<std::string> names;
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(archive.handle, static_cast<zip_uint64_t>(i), 0);
    if (name == nullptr) fail("read the ZIP archive", archive.handle);
    names.emplace_back(name);
  }
  return names;
}

std::string read_zip_entry(std::string_view bytes, std::string_view name) {
  Archive archive{open_for_reading(bytes)};
  const std::string wanted(name);
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat(archive.handle, wanted.c_str(), 0, &stat) < 0) fail("find " + wanted, archive.handle);
  zip_file_t* file = zip_fopen_index(archive.handle, stat.index, 0);
  if (file == nullptr) fail("open " + wanted, archive.handle);
  std::string data(stat.size, '\0');
  const zip_int64_t read = zip_fread(file, data.data(), data.size());
  zip_fclose(file);
  if (read < 0 || static_cast<zip_uint64_t>(read) != stat.size) fail("read " + wanted, archive.handle);
  return data;
}

}  // namespace reports

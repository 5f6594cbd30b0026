/*
 * Opens ZIP archives held in memory with libzip and reads back their entry names or the content of
 * one entry. Both public functions go through open_for_reading, and a failed libzip step ends as a
 * std::runtime_error with libzip's reason. The archive reads the caller's bytes without copying
 * them, so they must stay alive for the whole call.
 */
#include "support/zip_read.hpp"

#include "core/owned.hpp"

#include <zip.h>

#include <stdexcept>

namespace testing_support {
namespace {
using Archive = core::Owned<zip_t, zip_discard>;
using Entry = core::Owned<zip_file_t, zip_fclose>;

[[noreturn]] void fail(const std::string& what, zip_t* archive) {
  throw std::runtime_error("cannot " + what + ": " + zip_strerror(archive));
}

// `bytes` opened for reading; the archive owns its source from then on.
Archive open_for_reading(std::string_view bytes) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  Archive archive(source == nullptr ? nullptr : zip_open_from_source(source, ZIP_RDONLY, &error));
  if (!archive) {
    // A failed open leaves the source with the caller, so it is freed here; if creating the source
    // failed, it is null and this does nothing.
    zip_source_free(source);
    // Copied before zip_error_fini, which may release the text.
    const std::string reason = zip_error_strerror(&error);
    zip_error_fini(&error);
    throw std::runtime_error("cannot read the ZIP archive: " + reason);
  }
  return archive;
}
}  // namespace

std::vector<std::string> zip_entry_names(std::string_view bytes) {
  const Archive archive = open_for_reading(bytes);
  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  std::vector<std::string> names;
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(archive.get(), static_cast<zip_uint64_t>(i), 0);
    if (name == nullptr) fail("read the ZIP archive", archive.get());
    names.emplace_back(name);
  }
  return names;
}

std::string read_zip_entry(std::string_view bytes, std::string_view name) {
  const Archive archive = open_for_reading(bytes);
  const std::string wanted(name);
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat(archive.get(), wanted.c_str(), 0, &stat) < 0) fail("find " + wanted, archive.get());
  // Declared after `archive`, so the entry is closed before the archive is discarded.
  const Entry file(zip_fopen_index(archive.get(), stat.index, 0));
  if (!file) fail("open " + wanted, archive.get());
  std::string data(stat.size, '\0');
  const zip_int64_t read = zip_fread(file.get(), data.data(), data.size());
  if (read < 0 || static_cast<zip_uint64_t>(read) != stat.size)
    fail("read " + wanted, archive.get());
  return data;
}

}  // namespace testing_support

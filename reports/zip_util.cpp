/*
 * Builds a ZIP archive in memory with libzip. An empty buffer source is opened as an archive, the
 * entries are added in order, closing writes the archive into the buffer, and the buffer is then
 * read back as a string. Owning wrappers hold the source and the archive, so a throw part-way
 * releases both.
 */
#include "reports/zip_util.hpp"

#include "core/owned.hpp"

#include <zip.h>

#include <stdexcept>

namespace reports {
namespace {
// The archive's entries all carry this time so that equal inputs give equal bytes.
constexpr time_t FIXED_MTIME = 315532800;  // 1980-01-01, the earliest time ZIP can hold

// The reason is copied out before zip_error_fini, because its text belongs to the error object.
[[noreturn]] void fail(const std::string& what, zip_error_t* error) {
  const std::string reason = zip_error_strerror(error);
  zip_error_fini(error);
  throw std::runtime_error("cannot " + what + ": " + reason);
}

[[noreturn]] void fail(const std::string& what, zip_t* archive) {
  throw std::runtime_error("cannot " + what + ": " + zip_strerror(archive));
}

using Source = core::Owned<zip_source_t, zip_source_free>;
using Archive = core::Owned<zip_t, zip_discard>;

// An empty in-memory source that outlives the archive written into it.
Source open_buffer_source() {
  zip_error_t error;
  zip_error_init(&error);
  Source source(zip_source_buffer_create(nullptr, 0, 0, &error));
  if (!source) fail("create a ZIP buffer", &error);
  return source;
}

void add_entry(zip_t* archive, const ZipEntry& entry) {
  // The final 0 leaves ownership of the bytes with the caller. libzip reads them only when the
  // archive is closed, so the entry must stay alive and unchanged until then.
  zip_source_t* data = zip_source_buffer(archive, entry.data.data(), entry.data.size(), 0);
  if (data == nullptr) fail("add " + entry.name, archive);
  const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), data, ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    // zip_file_add takes over the source only on success, so a failed add has to free it here.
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
  const Source source = open_buffer_source();
  zip_error_t error;
  zip_error_init(&error);
  Archive archive(zip_open_from_source(source.get(), ZIP_TRUNCATE, &error));
  if (!archive) fail("create the ZIP archive", &error);
  zip_source_keep(source.get());  // the archive drops its reference when it closes
  for (const ZipEntry& entry : entries) add_entry(archive.get(), entry);
  // A failed zip_close leaves the archive open, so its error text can still be read and the
  // wrapper still discards it during the throw.
  if (zip_close(archive.get()) < 0) fail("write the ZIP archive", archive.get());
  archive.release();  // closed, and so freed, by zip_close
  return read_source(source.get());
}

}  // namespace reports

/*
 * Replaces one entry of a ZIP archive with a longer sheet built by inserting rows into the text it
 * already holds. The directory is read into entries that view the archive's bytes, the sheet is
 * inflated, and its first two and last rows locate the insertion point. The text before it, runs
 * of new rows and the text after it are deflated independently, then joined while the archive is
 * written out again. An archive that doesn't fit the expected layout ends in nullopt, while a
 * failing deflate throws to the caller.
 */
#include "reports/sheet_splice.hpp"

#include "core/parallel.hpp"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace reports {
namespace {

// Level 1 deflates the sheet several times faster than the default 6 for a file about a
// fifth larger; the content is the same.
constexpr int DEFLATE_LEVEL = 1;
// Each run's text is held whole while it is deflated, and no run can refer back to its neighbour's
// text, so this size trades memory and parallelism against compression.
constexpr std::size_t ROWS_PER_PIECE = 4096;

// Thrown wherever the archive departs from the expected layout; splice_sheet_rows turns it into
// nullopt, so it doesn't leave this file.
struct Misfit {};

// ZIP fields are little-endian, so the loop starts at the highest byte: 50 4b 01 02 reads as
// 0x02014b50. A read past the end throws Misfit instead of touching memory outside the view.
std::uint32_t read32(std::string_view bytes, std::size_t at) {
  if (at + 4 > bytes.size()) throw Misfit{};
  std::uint32_t value = 0;
  for (int k = 3; k >= 0; --k) value = (value << 8) | static_cast<unsigned char>(bytes[at + k]);
  return value;
}

std::uint16_t read16(std::string_view bytes, std::size_t at) {
  if (at + 2 > bytes.size()) throw Misfit{};
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

void put32(std::string& out, std::uint32_t value) {
  for (int k = 0; k < 4; ++k) out.push_back(static_cast<char>((value >> (8 * k)) & 0xFF));
}

void put16(std::string& out, std::uint16_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>(value >> 8));
}

// One entry of the central directory, as read.
struct Entry {
  // A view into the archive, like `data`, so the archive's bytes must outlive the entry.
  std::string_view record;  // the whole central directory record
  std::string name;
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint32_t crc = 0;
  std::uint32_t compressed_size = 0;
  std::uint32_t size = 0;
  std::string_view data;  // the compressed bytes
};

constexpr std::uint32_t CENTRAL_SIGNATURE = 0x02014b50;
constexpr std::uint32_t LOCAL_SIGNATURE = 0x04034b50;
constexpr std::uint32_t END_SIGNATURE = 0x06054b50;
constexpr std::size_t END_SIZE = 22;

// Starts at the end record, which gives the entry count and the directory's offset, then steps
// from record to record. Directory order is kept, and rebuild writes the entries in that same
// order.
std::vector<Entry> read_entries(std::string_view archive) {
  if (archive.size() < END_SIZE) throw Misfit{};
  const std::size_t end = archive.size() - END_SIZE;  // the writer adds no archive comment
  if (read32(archive, end) != END_SIGNATURE) throw Misfit{};
  const std::uint16_t count = read16(archive, end + 10);
  std::size_t at = read32(archive, end + 16);
  std::vector<Entry> entries;
  for (std::uint16_t k = 0; k < count; ++k) {
    if (read32(archive, at) != CENTRAL_SIGNATURE) throw Misfit{};
    Entry entry;
    entry.flags = read16(archive, at + 8);
    entry.method = read16(archive, at + 10);
    // The checksum and sizes come from the central record because a local header may hold zeros
    // when a data descriptor follows the data.
    entry.crc = read32(archive, at + 16);
    entry.compressed_size = read32(archive, at + 20);
    entry.size = read32(archive, at + 24);
    const std::size_t name_length = read16(archive, at + 28);
    const std::size_t record_length =
        46 + name_length + read16(archive, at + 30) + read16(archive, at + 32);
    const std::size_t local = read32(archive, at + 42);
    if (at + record_length > archive.size() || read32(archive, local) != LOCAL_SIGNATURE)
      throw Misfit{};
    entry.record = archive.substr(at, record_length);
    entry.name = std::string(archive.substr(at + 46, name_length));
    // The local header has its own name and extra lengths, and its extra field may differ from the
    // central one. With a 24-byte name and no extra field the data start 30 + 24 = 54 bytes after
    // the header.
    const std::size_t data_at =
        local + 30 + read16(archive, local + 26) + read16(archive, local + 28);
    if (data_at + entry.compressed_size > archive.size()) throw Misfit{};
    entry.data = archive.substr(data_at, entry.compressed_size);
    entries.push_back(std::move(entry));
    at += record_length;
  }
  return entries;
}

std::string inflate_entry(const Entry& entry) {
  if (entry.method != Z_DEFLATED) throw Misfit{};
  std::string out(entry.size, '\0');
  z_stream stream{};
  // Negative window bits select raw deflate, since ZIP entries carry no zlib header or trailer.
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) throw Misfit{};
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(entry.data.data()));
  stream.avail_in = static_cast<uInt>(entry.data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int rc = inflate(&stream, Z_FINISH);
  inflateEnd(&stream);
  // The buffer is exactly the declared size, so text that is longer or shorter than declared is
  // refused here.
  if (rc != Z_STREAM_END || stream.total_out != entry.size) throw Misfit{};
  return out;
}

// One piece of the sheet's text deflated on its own; pieces end on a byte boundary (a sync
// flush, the last one a finish), so their outputs joined are one deflate stream.
struct Piece {
  std::string deflated;
  // The checksum and size describe the text before deflating; crc32_combine needs both to join the
  // pieces.
  std::uint32_t crc = 0;
  std::size_t size = 0;
};

Piece deflate_piece(std::string_view text, bool last) {
  Piece piece;
  piece.size = text.size();
  piece.crc = static_cast<std::uint32_t>(
      crc32_z(crc32_z(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(text.data()), text.size()));
  z_stream stream{};
  if (deflateInit2(&stream, DEFLATE_LEVEL, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("cannot start deflating the sheet");
  // The spare 16 bytes leave room for the empty block that a sync flush appends.
  piece.deflated.resize(deflateBound(&stream, text.size()) + 16);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(piece.deflated.data());
  stream.avail_out = static_cast<uInt>(piece.deflated.size());
  const int rc = deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
  // A sync flush reports Z_OK rather than Z_STREAM_END, so the input must also be used up.
  const bool done = last ? rc == Z_STREAM_END : rc == Z_OK && stream.avail_in == 0;
  piece.deflated.resize(stream.total_out);
  // The room asked for is the whole text's size; the pieces are held until the archive is
  // built, so only what deflate wrote stays.
  piece.deflated.shrink_to_fit();
  deflateEnd(&stream);
  if (!done) throw std::runtime_error("cannot deflate the sheet");
  return piece;
}

// The pieces: the text before the rows, the rows in runs, the text after them.
std::vector<Piece> deflate_sheet(std::string_view before, std::string_view after, std::size_t rows,
                                 const RowXml& row) {
  // Rounded up: 10,000 rows make 3 runs of 4096, 4096 and 1808, and so 5 pieces with the two outer
  // texts.
  const std::size_t runs = (rows + ROWS_PER_PIECE - 1) / ROWS_PER_PIECE;
  std::vector<Piece> pieces(runs + 2);
  // Each call fills only its own slot, so the results need no lock, but `row` may run on several
  // threads at once and must allow that.
  core::for_each_piece(pieces.size(), [&](std::size_t k) {
    if (k == 0) {
      pieces[k] = deflate_piece(before, false);
    } else if (k == pieces.size() - 1) {
      pieces[k] = deflate_piece(after, true);
    } else {
      std::string text;
      // Piece 0 is the leading text, so piece 2 starts at row 4096.
      const std::size_t first = (k - 1) * ROWS_PER_PIECE;
      for (std::size_t i = first; i < std::min(rows, first + ROWS_PER_PIECE); ++i) row(i, text);
      pieces[k] = deflate_piece(text, false);
    }
  });
  return pieces;
}

// The archive again, each entry with its local header rewritten from the central record
// (sizes in place, no data descriptor) and `entry` replaced by the deflated pieces.
std::string rebuild(const std::vector<Entry>& entries, std::string_view name,
                    const std::vector<Piece>& pieces) {
  std::uint32_t crc = 0;
  std::size_t size = 0;
  std::size_t compressed = 0;
  for (const Piece& piece : pieces) {
    // Gives the checksum of the joined text without reading it again; the pieces must be taken in
    // text order.
    crc =
        static_cast<std::uint32_t>(crc32_combine(crc, piece.crc, static_cast<z_off_t>(piece.size)));
    size += piece.size;
    compressed += piece.deflated.size();
  }
  // The size fields are 32 bits wide and no ZIP64 records are written.
  if (size > 0xFFFFFFFFu || compressed > 0xFFFFFFFFu) throw Misfit{};
  std::string out;
  std::size_t total = compressed + 65536;
  for (const Entry& entry : entries) total += entry.data.size() + 2 * entry.record.size();
  out.reserve(total);
  std::vector<std::uint32_t> offsets;
  for (const Entry& entry : entries) {
    const bool replaced = entry.name == name;
    offsets.push_back(static_cast<std::uint32_t>(out.size()));
    put32(out, LOCAL_SIGNATURE);
    out.append(entry.record.substr(6, 2));  // version needed
    // Bit 3 announces a data descriptor after the data. None is written, so the bit is cleared
    // here and in the directory alike.
    put16(out, static_cast<std::uint16_t>(entry.flags & ~0x0008u));
    put16(out, entry.method);
    out.append(entry.record.substr(12, 4));  // time and date
    put32(out, replaced ? crc : entry.crc);
    put32(out, replaced ? static_cast<std::uint32_t>(compressed) : entry.compressed_size);
    put32(out, replaced ? static_cast<std::uint32_t>(size) : entry.size);
    put16(out, static_cast<std::uint16_t>(entry.name.size()));
    // No local extra field is written, while the central record keeps its own.
    put16(out, 0);
    out += entry.name;
    if (replaced) {
      for (const Piece& piece : pieces) out += piece.deflated;
    } else {
      out.append(entry.data);
    }
  }
  const std::size_t directory = out.size();
  for (std::size_t k = 0; k < entries.size(); ++k) {
    const Entry& entry = entries[k];
    const bool replaced = entry.name == name;
    put32(out, CENTRAL_SIGNATURE);
    out.append(entry.record.substr(4, 4));  // versions
    put16(out, static_cast<std::uint16_t>(entry.flags & ~0x0008u));
    put16(out, entry.method);
    out.append(entry.record.substr(12, 4));
    put32(out, replaced ? crc : entry.crc);
    put32(out, replaced ? static_cast<std::uint32_t>(compressed) : entry.compressed_size);
    put32(out, replaced ? static_cast<std::uint32_t>(size) : entry.size);
    out.append(entry.record.substr(28, 14));  // name, extra, comment lengths, disk, attributes
    // The local header's offset sits at bytes 42 to 45 of the record and is replaced because
    // entries may have moved; the bytes from 46 on are copied unchanged.
    put32(out, offsets[k]);
    out.append(entry.record.substr(46));
  }
  const std::size_t directory_size = out.size() - directory;
  put32(out, END_SIGNATURE);
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<std::uint16_t>(entries.size()));
  put16(out, static_cast<std::uint16_t>(entries.size()));
  put32(out, static_cast<std::uint32_t>(directory_size));
  put32(out, static_cast<std::uint32_t>(directory));
  put16(out, 0);
  return out;
}

}  // namespace

// `row` is checked against the writer's text for both end rows before anything is deflated, so a
// difference in style or number format there yields nullopt rather than a mixed sheet.
std::optional<std::string> splice_sheet_rows(std::string_view archive, std::string_view entry,
                                             std::size_t count, const RowXml& row) {
  if (count < 3) return std::nullopt;
  try {
    const std::vector<Entry> entries = read_entries(archive);
    const auto sheet = std::find_if(entries.begin(), entries.end(),
                                    [&](const Entry& e) { return e.name == entry; });
    if (sheet == entries.end()) return std::nullopt;
    const std::string xml = inflate_entry(*sheet);
    // The header row, the first data row as `row` writes it, then the last one likewise.
    const std::size_t header_end = xml.find("</row>");
    if (header_end == std::string::npos) return std::nullopt;
    std::string first;
    row(0, first);
    // The insertion point: 6 is the length of "</row>", so this is just past the first data row.
    const std::size_t rows_at = header_end + 6 + first.size();
    if (xml.compare(header_end + 6, first.size(), first) != 0) return std::nullopt;
    std::string last;
    row(count - 1, last);
    // This comparison must follow the one above, whose success proves that rows_at lies within the
    // text; compare throws for a position past the end.
    if (xml.compare(rows_at, last.size(), last) != 0 ||
        xml.compare(rows_at + last.size(), 11, "</sheetData") != 0)
      return std::nullopt;
    const std::string_view text(xml);
    // With count 5 the sheet holds rows 0 and 4, so 3 rows are asked for and i + 1 maps 0..2 to
    // 1..3.
    const std::vector<Piece> pieces =
        deflate_sheet(text.substr(0, rows_at), text.substr(rows_at), count - 2,
                      [&](std::size_t i, std::string& out) { row(i + 1, out); });
    return rebuild(entries, entry, pieces);
  } catch (const Misfit&) {
    return std::nullopt;
  }
}

}  // namespace reports

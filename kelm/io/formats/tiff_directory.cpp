// The reader of a TIFF file's first directory (tiff_directory.h): the
// header, the entry count and the entries, each within the file, and the
// values of the named tags, in the entry or at the offset it holds.
#include "kelm/io/formats/tiff_directory.h"

#include <sys/types.h>

#include "kelm/core/byte_order.h"
#include "kelm/io/formats/format_detail.h"

namespace kelm_library {
namespace kelm {
namespace formats {
namespace tiff_codec {

namespace {

const Tag named[] = {Tag::image_width,  Tag::image_length,      Tag::bits_per_sample,
                     Tag::compression,  Tag::photometric,       Tag::strip_offsets,
                     Tag::orientation,  Tag::samples_per_pixel, Tag::rows_per_strip,
                     Tag::strip_byte_counts, Tag::planar_configuration, Tag::predictor,
                     Tag::tile_width,   Tag::tile_length,       Tag::tile_offsets,
                     Tag::tile_byte_counts,  Tag::extra_samples, Tag::sample_format};

// Bytes of one value of the integer field types (BYTE, SHORT, LONG,
// LONG8); 0 for the others.
unsigned int integer_width(unsigned int type) {
  switch (type) {
    case byte_field: return 1;
    case short_field: return 2;
    case long_field: return 4;
    case long8_field: return 8;
    default: return 0;
  }
}

bool read_at(std::FILE* f, std::uint64_t at, unsigned char* bytes, std::size_t n) {
  return at < (1ULL << 62) && !fseeko(f, static_cast<off_t>(at), SEEK_SET) && std::fread(bytes, 1, n, f) == n;
}

}  // namespace

int Directory::index_of(unsigned int tag) {
  static_assert(sizeof(named) / sizeof(named[0]) == tag_count, "one entry per named tag");
  for (unsigned int k = 0; k < tag_count; ++k)
    if (static_cast<unsigned int>(named[k]) == tag) return static_cast<int>(k);
  return -1;
}

std::int64_t Directory::one(Tag t, std::int64_t absent) const {
  const Entry& e = entry(t);
  if (!e.is_present) return absent;
  return e.values.empty() || e.values[0] > 0x7FFFFFFFFFFFFFFFull ? -1 : static_cast<std::int64_t>(e.values[0]);
}

bool Directory::all(Tag t, std::uint64_t v, std::uint64_t absent) const {
  const Entry& e = entry(t);
  if (!e.is_present) return v == absent;
  if (e.values.empty()) return false;
  for (const std::uint64_t x : e.values)
    if (x != v) return false;
  return true;
}

// The byte order, the version (42 classic, 43 big) and the offset of the
// first directory.
bool Directory::read_header(std::FILE* f, std::uint64_t& at) {
  unsigned char head[16];
  const std::size_t got = file_size_ < 16 ? static_cast<std::size_t>(file_size_) : 16;
  if (got < 8 || !read_at(f, 0, head, got)) return false;
  if (!((head[0] == 'I' && head[1] == 'I') || (head[0] == 'M' && head[1] == 'M'))) return false;
  is_big_endian_ = head[0] == 'M';
  const unsigned int version = byte_order::get16(head + 2, is_big_endian_);
  if (version == 42) {
    at = byte_order::get32(head + 4, is_big_endian_);
    return true;
  }
  // Big TIFF: 8-byte offsets, and the bytes 8, 0 after the version.
  if (version != 43 || got < 16 || byte_order::get16(head + 4, is_big_endian_) != 8) return false;
  is_big_tiff_ = true;
  at = byte_order::get64(head + 8, is_big_endian_);
  return true;
}

// One entry of a named tag: its values, when of an integer type, read in the
// entry or at the offset it holds. budget: the values that may still be
// kept (the file's bytes bound them, whatever the entries claim).
bool Directory::read_entry(std::FILE* f, const unsigned char* e, std::uint64_t& budget) {
  const int k = index_of(byte_order::get16(e, is_big_endian_));
  if (k < 0 || entries_[k].is_present) return true;
  Entry& entry = entries_[k];
  entry.is_present = true;
  const unsigned int width = integer_width(byte_order::get16(e + 2, is_big_endian_));
  const std::uint64_t n = is_big_tiff_ ? byte_order::get64(e + 4, is_big_endian_)
                                       : byte_order::get32(e + 4, is_big_endian_);
  if (!width || !n) return true;
  if (n > file_size_ / width || n > budget) return false;
  budget -= n;
  const unsigned char* const field = e + (is_big_tiff_ ? 12 : 8);
  const std::uint64_t bytes = n * width;
  std::vector<unsigned char> outside;
  const unsigned char* p = field;
  if (bytes > (is_big_tiff_ ? 8u : 4u)) {
    const std::uint64_t at = is_big_tiff_ ? byte_order::get64(field, is_big_endian_)
                                          : byte_order::get32(field, is_big_endian_);
    if (at > file_size_ || bytes > file_size_ - at) return false;
    outside.resize(static_cast<std::size_t>(bytes));
    if (!read_at(f, at, outside.data(), outside.size())) return false;
    p = outside.data();
  }
  entry.values.resize(static_cast<std::size_t>(n));
  for (std::size_t i = 0; i < entry.values.size(); ++i)
    entry.values[i] = byte_order::get(p + width * i, width, is_big_endian_);
  return true;
}

bool Directory::read(std::FILE* f) {
  *this = Directory();
  if (fseeko(f, 0, SEEK_SET)) return false;
  const std::int64_t size = detail::remaining_bytes(f);
  if (size < 0) return false;
  file_size_ = static_cast<std::uint64_t>(size);
  std::uint64_t at = 0;
  if (!read_header(f, at)) return false;
  const unsigned int count_size = is_big_tiff_ ? 8 : 2, entry_size = is_big_tiff_ ? 20 : 12;
  unsigned char count_bytes[8];
  if (at > file_size_ || file_size_ - at < count_size || !read_at(f, at, count_bytes, count_size)) return false;
  const std::uint64_t count = is_big_tiff_ ? byte_order::get64(count_bytes, is_big_endian_)
                                           : byte_order::get16(count_bytes, is_big_endian_);
  if (count > (file_size_ - at - count_size) / entry_size) return false;
  std::vector<unsigned char> entries(static_cast<std::size_t>(count * entry_size));
  if (!entries.empty() && !read_at(f, at + count_size, entries.data(), entries.size())) return false;
  // Values kept for all tags: at most one per two bytes of the file, and
  // those that stand in the entries.
  std::uint64_t budget = file_size_ / 2 + 8 * tag_count;
  for (std::uint64_t k = 0; k < count; ++k)
    if (!read_entry(f, entries.data() + entry_size * k, budget)) return false;
  return true;
}

}  // namespace tiff_codec
}  // namespace formats
}  // namespace kelm
}  // namespace kelm_library

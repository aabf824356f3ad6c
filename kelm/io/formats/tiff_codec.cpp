// The reader of plain TIFF files (tiff_codec.h): the first directory
// (tiff_directory.h), its layout checked against what this reader takes,
// every strip checked against the file before anything is allocated, then
// the strips read (uncompressed ones in blocks of rows, the others whole and
// decompressed, tiff_strips.h) into a float image.
#include "kelm/io/formats/tiff_codec.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "kelm/core/byte_order.h"
#include "kelm/io/formats/format_detail.h"
#include "kelm/io/formats/tiff_directory.h"
#include "kelm/io/formats/tiff_strips.h"

namespace kelm_library {
namespace kelm {
namespace formats {
namespace tiff_codec {

namespace {

struct File_closer {
  std::FILE* f;
  ~File_closer() {
    if (f) std::fclose(f);
  }
};

// The image as the directory describes it.
struct Layout {
  unsigned int width = 0, height = 0, channels = 0, bytes = 0;  // bytes: of one sample
  std::int64_t format = unsigned_samples, compression = no_compression, predictor = no_predictor;
  uint64 strip_rows = 0, strips = 0, row_bytes = 0;
};

// What this reader takes: strips uncompressed or of a compression it
// undoes, the horizontal predictor for integers only; no tiles, planes
// apart or orientation but top-left; grey (black is zero) or RGB, alpha
// beyond the colours; samples all alike, integers of 8, 16 or 32 bits or
// floats of 32; one strip offset and byte count for each strip.
bool plain_layout(const Directory& d, Layout& l) {
  const std::int64_t w = d.one(Tag::image_width, 0), h = d.one(Tag::image_length, 0),
                     spp = d.one(Tag::samples_per_pixel, 1), photometric = d.one(Tag::photometric, -1),
                     bits = d.one(Tag::bits_per_sample, 1), format = d.one(Tag::sample_format, unsigned_samples);
  if (w <= 0 || h <= 0 || w > 0xFFFFFFFF || h > 0xFFFFFFFF || spp < 1 || spp > 4) return false;
  l.compression = d.one(Tag::compression, no_compression);
  l.predictor = d.one(Tag::predictor, no_predictor);
  if (!largest_ratio(l.compression) || d.one(Tag::planar_configuration, contiguous) != contiguous ||
      d.one(Tag::orientation, top_left) != top_left || d.has(Tag::tile_width) || d.has(Tag::tile_offsets))
    return false;
  const std::int64_t colours = photometric == min_is_black ? 1 : photometric == rgb ? 3 : 0;
  if (!colours || (spp != colours && spp != colours + 1)) return false;
  if (bits <= 0 || !d.all(Tag::bits_per_sample, static_cast<std::uint64_t>(bits), 1) || format <= 0 ||
      !d.all(Tag::sample_format, static_cast<std::uint64_t>(format), unsigned_samples))
    return false;
  const bool is_integer = (format == unsigned_samples || format == signed_samples) &&
                          (bits == 8 || bits == 16 || bits == 32);
  if (!is_integer && !(format == float_samples && bits == 32)) return false;
  if (l.predictor != no_predictor && !(l.predictor == horizontal_predictor && is_integer)) return false;
  const std::int64_t rows_per_strip = d.one(Tag::rows_per_strip, 0xFFFFFFFF);
  if (rows_per_strip <= 0) return false;
  uint64 values = 0;
  if (!detail::checked_values(static_cast<uint64>(w), static_cast<uint64>(h), 1, static_cast<uint64>(spp), values))
    return false;
  l.width = static_cast<unsigned int>(w);
  l.height = static_cast<unsigned int>(h);
  l.channels = static_cast<unsigned int>(spp);
  l.bytes = static_cast<unsigned int>(bits / 8);
  l.format = format;
  l.row_bytes = static_cast<uint64>(l.width) * l.channels * l.bytes;
  l.strip_rows = static_cast<uint64>(rows_per_strip) < l.height ? static_cast<uint64>(rows_per_strip) : l.height;
  l.strips = (l.height + l.strip_rows - 1) / l.strip_rows;
  return d.values(Tag::strip_offsets).size() == l.strips && d.values(Tag::strip_byte_counts).size() == l.strips;
}

uint64 rows_of_strip(const Layout& l, uint64 s) {
  const uint64 y0 = s * l.strip_rows;
  return l.height - y0 < l.strip_rows ? l.height - y0 : l.strip_rows;
}

// Does every strip lie within the file, with the bytes its rows need, or
// as many compressed bytes as can give them? (So that the image allocated
// is backed by the file's data.)
bool strips_in_file(const Directory& d, const Layout& l) {
  const std::vector<std::uint64_t>& offsets = d.values(Tag::strip_offsets);
  const std::vector<std::uint64_t>& counts = d.values(Tag::strip_byte_counts);
  const uint64 ratio = largest_ratio(l.compression);
  for (uint64 s = 0; s < l.strips; ++s) {
    const uint64 length = l.row_bytes * rows_of_strip(l, s), at = offsets[static_cast<std::size_t>(s)],
                 count = counts[static_cast<std::size_t>(s)];
    const uint64 stored = l.compression == no_compression ? length : count;
    if (count < (length + ratio - 1) / ratio || at > d.file_size() || stored > d.file_size() - at) return false;
  }
  return true;
}

// A sample of type S at p in the file's byte order.
template<typename S> inline S sample_at(const unsigned char* p, bool is_big) {
  typedef typename std::conditional<
      sizeof(S) == 1, std::uint8_t,
      typename std::conditional<sizeof(S) == 2, std::uint16_t, std::uint32_t>::type>::type Bits;
  const Bits u = static_cast<Bits>(byte_order::get(p, sizeof(S), is_big));
  S v;
  std::memcpy(&v, &u, sizeof(S));
  return v;
}

// Rows of interleaved samples into the planes of the image (out: the first
// row's place in the first plane).
template<typename S>
void decode_rows(const unsigned char* src, uint64 rows, const Layout& l, bool is_big, float* out, uint64 plane) {
  for (uint64 r = 0; r < rows; ++r) {
    const unsigned char* const row = src + l.row_bytes * r;
    for (unsigned int c = 0; c < l.channels; ++c) {
      float* const o = out + l.width * r + plane * c;
      for (unsigned int x = 0; x < l.width; ++x)
        o[x] = static_cast<float>(sample_at<S>(row + (static_cast<uint64>(x) * l.channels + c) * sizeof(S), is_big));
    }
  }
}

typedef void (*Decoder)(const unsigned char*, uint64, const Layout&, bool, float*, uint64);
Decoder decoder_of(const Layout& l) {
  if (l.format == float_samples) return &decode_rows<float>;
  const bool is_signed = l.format == signed_samples;
  if (l.bytes == 1) return is_signed ? &decode_rows<std::int8_t> : &decode_rows<std::uint8_t>;
  if (l.bytes == 2) return is_signed ? &decode_rows<std::int16_t> : &decode_rows<std::uint16_t>;
  return is_signed ? &decode_rows<std::int32_t> : &decode_rows<std::uint32_t>;
}

// Rows of the file's samples (the predictor undone) into the image.
void put_rows(unsigned char* src, uint64 y0, uint64 n, const Directory& d, const Layout& l, Kelm<float>& res) {
  if (l.predictor == horizontal_predictor) undo_predictor(src, n, l.row_bytes, l.channels, l.bytes, d.is_big_endian());
  decoder_of(l)(src, n, l, d.is_big_endian(), res.data + y0 * l.width, static_cast<uint64>(l.width) * l.height);
}

// Uncompressed strips, in blocks of rows of about 1 MB.
bool read_plain_strips(std::FILE* f, const Directory& d, const Layout& l, Kelm<float>& res) {
  const uint64 block_rows = l.row_bytes >= (1u << 20) ? 1 : (1u << 20) / l.row_bytes;
  const uint64 buffer_rows = block_rows < l.strip_rows ? block_rows : l.strip_rows;
  std::vector<unsigned char> buffer(static_cast<std::size_t>(l.row_bytes * buffer_rows));
  for (uint64 s = 0; s < l.strips; ++s) {
    const uint64 rows = rows_of_strip(l, s);
    if (fseeko(f, static_cast<off_t>(d.values(Tag::strip_offsets)[static_cast<std::size_t>(s)]), SEEK_SET))
      return false;
    for (uint64 r = 0; r < rows; r += block_rows) {
      const uint64 n = rows - r < block_rows ? rows - r : block_rows;
      const std::size_t length = static_cast<std::size_t>(l.row_bytes * n);
      if (std::fread(buffer.data(), 1, length, f) != length) return false;
      put_rows(buffer.data(), s * l.strip_rows + r, n, d, l, res);
    }
  }
  return true;
}

// Compressed strips, each read and decompressed whole.
bool read_compressed_strips(std::FILE* f, const Directory& d, const Layout& l, Kelm<float>& res) {
  std::vector<unsigned char> packed, rows(static_cast<std::size_t>(l.row_bytes * l.strip_rows));
  for (uint64 s = 0; s < l.strips; ++s) {
    const uint64 n = rows_of_strip(l, s);
    const std::size_t k = static_cast<std::size_t>(s);
    packed.resize(static_cast<std::size_t>(d.values(Tag::strip_byte_counts)[k]));
    if (fseeko(f, static_cast<off_t>(d.values(Tag::strip_offsets)[k]), SEEK_SET) ||
        std::fread(packed.data(), 1, packed.size(), f) != packed.size() ||
        !decompress(l.compression, packed.data(), packed.size(), rows.data(),
                    static_cast<std::size_t>(l.row_bytes * n)))
      return false;
    put_rows(rows.data(), s * l.strip_rows, n, d, l, res);
  }
  return true;
}

}  // namespace

bool read_plain(std::FILE* f, Kelm<float>& img) {
  Directory d;
  Layout l;
  if (!d.read(f) || !plain_layout(d, l) || !strips_in_file(d, l)) return false;
  Kelm<float> res(l.width, l.height, 1, l.channels);
  if (!(l.compression == no_compression ? read_plain_strips(f, d, l, res) : read_compressed_strips(f, d, l, res)))
    return false;
  res.move_to(img);
  return true;
}

bool read_plain(const char* filename, Kelm<float>& img) {
  File_closer in{std::fopen(filename, "rb")};
  struct stat st;
  return in.f && !fstat(fileno(in.f), &st) && S_ISREG(st.st_mode) && read_plain(in.f, img);
}

bool has_float_samples(std::FILE* f) {
  Directory d;
  return d.read(f) && d.one(Tag::sample_format, unsigned_samples) == float_samples;
}

}  // namespace tiff_codec
}  // namespace formats
}  // namespace kelm
}  // namespace kelm_library

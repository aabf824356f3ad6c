// The reader of plain TIFF files (tiff_codec.h): the first directory
// (tiff_directory.h), its layout checked against what this reader takes,
// every block (strip or tile, of all channels or of one plane) checked
// against the file before anything is allocated, then the blocks read
// (uncompressed ones in runs of rows, the others whole and decompressed,
// tiff_strips.h) into a float image.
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

// The image as the directory describes it, cut into blocks: strips (as wide
// as the image, the last one cut to its rows) or tiles (all of one size,
// padded beyond the image), holding all channels side by side or, planes
// apart, one channel each (the blocks of channel 0 first).
struct Layout {
  unsigned int width = 0, height = 0, channels = 0, bytes = 0;  // bytes: of one sample
  std::int64_t format = unsigned_samples, compression = no_compression, predictor = no_predictor;
  bool is_tiled = false;
  unsigned int block_channels = 0;
  uint64 block_width = 0, block_height = 0, across = 0, down = 0, blocks = 0, block_row_bytes = 0;
};

// One block's place in the image and the rows it stores.
struct Block {
  uint64 x0, y0, channel, rows, columns, stored_rows;
};

Block block_at(const Layout& l, uint64 k) {
  const uint64 per_plane = l.across * l.down, i = k % per_plane;
  Block b;
  b.channel = k / per_plane;
  b.x0 = (i % l.across) * l.block_width;
  b.y0 = (i / l.across) * l.block_height;
  b.rows = l.height - b.y0 < l.block_height ? l.height - b.y0 : l.block_height;
  b.columns = l.width - b.x0 < l.block_width ? l.width - b.x0 : l.block_width;
  b.stored_rows = l.is_tiled ? l.block_height : b.rows;
  return b;
}

const std::vector<std::uint64_t>& offsets_of(const Directory& d, const Layout& l) {
  return d.values(l.is_tiled ? Tag::tile_offsets : Tag::strip_offsets);
}
const std::vector<std::uint64_t>& counts_of(const Directory& d, const Layout& l) {
  return d.values(l.is_tiled ? Tag::tile_byte_counts : Tag::strip_byte_counts);
}

// The samples and their layout that this reader takes: uncompressed or of
// a compression it undoes, the horizontal predictor for integers only;
// orientation top-left; grey (black is zero) or RGB, alpha beyond the
// colours; samples all alike, integers of 8, 16 or 32 bits or floats of 32.
bool sample_layout(const Directory& d, Layout& l) {
  const std::int64_t w = d.one(Tag::image_width, 0), h = d.one(Tag::image_length, 0),
                     spp = d.one(Tag::samples_per_pixel, 1), photometric = d.one(Tag::photometric, -1),
                     bits = d.one(Tag::bits_per_sample, 1), format = d.one(Tag::sample_format, unsigned_samples);
  if (w <= 0 || h <= 0 || w > 0xFFFFFFFF || h > 0xFFFFFFFF || spp < 1 || spp > 4) return false;
  l.compression = d.one(Tag::compression, no_compression);
  l.predictor = d.one(Tag::predictor, no_predictor);
  if (!largest_ratio(l.compression) || d.one(Tag::orientation, top_left) != top_left) return false;
  const std::int64_t colours = photometric == min_is_black ? 1 : photometric == rgb ? 3 : 0;
  if (!colours || (spp != colours && spp != colours + 1)) return false;
  if (bits <= 0 || !d.all(Tag::bits_per_sample, static_cast<std::uint64_t>(bits), 1) || format <= 0 ||
      !d.all(Tag::sample_format, static_cast<std::uint64_t>(format), unsigned_samples))
    return false;
  const bool is_integer = (format == unsigned_samples || format == signed_samples) &&
                          (bits == 8 || bits == 16 || bits == 32);
  if (!is_integer && !(format == float_samples && bits == 32)) return false;
  if (l.predictor != no_predictor && !(l.predictor == horizontal_predictor && is_integer)) return false;
  uint64 values = 0;
  if (!detail::checked_values(static_cast<uint64>(w), static_cast<uint64>(h), 1, static_cast<uint64>(spp), values))
    return false;
  l.width = static_cast<unsigned int>(w);
  l.height = static_cast<unsigned int>(h);
  l.channels = static_cast<unsigned int>(spp);
  l.bytes = static_cast<unsigned int>(bits / 8);
  l.format = format;
  return true;
}

// The blocks: strips or tiles, channels side by side or planes apart; one
// offset and one byte count for each.
bool block_layout(const Directory& d, Layout& l) {
  const std::int64_t planar = d.one(Tag::planar_configuration, contiguous);
  if (planar != contiguous && planar != planes_apart) return false;
  l.is_tiled = d.has(Tag::tile_width) || d.has(Tag::tile_length) || d.has(Tag::tile_offsets);
  if (l.is_tiled) {
    const std::int64_t tw = d.one(Tag::tile_width, 0), th = d.one(Tag::tile_length, 0);
    if (tw <= 0 || th <= 0 || tw > 0xFFFFFFFF || th > 0xFFFFFFFF) return false;
    l.block_width = static_cast<uint64>(tw);
    l.block_height = static_cast<uint64>(th);
  } else {
    const std::int64_t rows_per_strip = d.one(Tag::rows_per_strip, 0xFFFFFFFF);
    if (rows_per_strip <= 0) return false;
    l.block_width = l.width;
    l.block_height = static_cast<uint64>(rows_per_strip) < l.height ? static_cast<uint64>(rows_per_strip) : l.height;
  }
  l.block_channels = planar == contiguous ? l.channels : 1;
  l.block_row_bytes = l.block_width * l.block_channels * l.bytes;
  l.across = (l.width + l.block_width - 1) / l.block_width;
  l.down = (l.height + l.block_height - 1) / l.block_height;
  const unsigned __int128 blocks = static_cast<unsigned __int128>(l.across) * l.down * (l.channels / l.block_channels);
  const std::size_t count = offsets_of(d, l).size();
  if (blocks != count || counts_of(d, l).size() != count) return false;
  l.blocks = count;
  return true;
}

// Does every block lie within the file, with the bytes its rows need, or
// as many compressed bytes as can give them, and can the whole file give
// all blocks (which may share their bytes)? So that the image allocated is
// backed by the file's data.
bool blocks_in_file(const Directory& d, const Layout& l) {
  const std::vector<std::uint64_t>& offsets = offsets_of(d, l);
  const std::vector<std::uint64_t>& counts = counts_of(d, l);
  const unsigned __int128 ratio = largest_ratio(l.compression), most = d.file_size() * ratio;
  unsigned __int128 total = 0;
  for (uint64 k = 0; k < l.blocks; ++k) {
    const unsigned __int128 length =
        static_cast<unsigned __int128>(l.block_row_bytes) * block_at(l, k).stored_rows;
    const uint64 at = offsets[static_cast<std::size_t>(k)], count = counts[static_cast<std::size_t>(k)];
    total += length;
    if (total > most || count * ratio < length || at > d.file_size()) return false;
    const uint64 stored = l.compression == no_compression ? static_cast<uint64>(length) : count;
    if (stored > d.file_size() - at) return false;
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

// Rows of a block, its channels side by side, into the planes of the image.
template<typename S>
void decode_rows(const unsigned char* src, uint64 rows, const Layout& l, const Block& b, bool is_big,
                 Kelm<float>& res) {
  const uint64 plane = static_cast<uint64>(l.width) * l.height;
  for (uint64 r = 0; r < rows; ++r) {
    const unsigned char* const row = src + l.block_row_bytes * r;
    for (unsigned int c = 0; c < l.block_channels; ++c) {
      float* const o = res.data + b.x0 + l.width * (b.y0 + r) + plane * (b.channel + c);
      for (uint64 x = 0; x < b.columns; ++x)
        o[x] = static_cast<float>(sample_at<S>(row + (x * l.block_channels + c) * sizeof(S), is_big));
    }
  }
}

typedef void (*Decoder)(const unsigned char*, uint64, const Layout&, const Block&, bool, Kelm<float>&);
Decoder decoder_of(const Layout& l) {
  if (l.format == float_samples) return &decode_rows<float>;
  const bool is_signed = l.format == signed_samples;
  if (l.bytes == 1) return is_signed ? &decode_rows<std::int8_t> : &decode_rows<std::uint8_t>;
  if (l.bytes == 2) return is_signed ? &decode_rows<std::int16_t> : &decode_rows<std::uint16_t>;
  return is_signed ? &decode_rows<std::int32_t> : &decode_rows<std::uint32_t>;
}

// Rows of the file's samples (the predictor undone), the first of them row
// `first` of the block, into the image.
void put_rows(unsigned char* src, uint64 first, uint64 n, const Directory& d, const Layout& l, Block b,
              Kelm<float>& res) {
  if (l.predictor == horizontal_predictor)
    undo_predictor(src, n, l.block_row_bytes, l.block_channels, l.bytes, d.is_big_endian());
  b.y0 += first;
  decoder_of(l)(src, n, l, b, d.is_big_endian(), res);
}

// Uncompressed blocks, in runs of rows of about 1 MB; the rows of tiles
// below the image are not read.
bool read_plain_blocks(std::FILE* f, const Directory& d, const Layout& l, Kelm<float>& res) {
  const uint64 run = l.block_row_bytes >= (1u << 20) ? 1 : (1u << 20) / l.block_row_bytes;
  const uint64 buffer_rows = run < l.block_height ? run : l.block_height;
  std::vector<unsigned char> buffer(static_cast<std::size_t>(l.block_row_bytes * buffer_rows));
  for (uint64 k = 0; k < l.blocks; ++k) {
    const Block b = block_at(l, k);
    if (fseeko(f, static_cast<off_t>(offsets_of(d, l)[static_cast<std::size_t>(k)]), SEEK_SET)) return false;
    for (uint64 r = 0; r < b.rows; r += run) {
      const uint64 n = b.rows - r < run ? b.rows - r : run;
      const std::size_t length = static_cast<std::size_t>(l.block_row_bytes * n);
      if (std::fread(buffer.data(), 1, length, f) != length) return false;
      put_rows(buffer.data(), r, n, d, l, b, res);
    }
  }
  return true;
}

// Compressed blocks, each read and decompressed whole.
bool read_compressed_blocks(std::FILE* f, const Directory& d, const Layout& l, Kelm<float>& res) {
  std::vector<unsigned char> packed, rows(static_cast<std::size_t>(l.block_row_bytes * l.block_height));
  for (uint64 k = 0; k < l.blocks; ++k) {
    const Block b = block_at(l, k);
    const std::size_t i = static_cast<std::size_t>(k);
    packed.resize(static_cast<std::size_t>(counts_of(d, l)[i]));
    if (fseeko(f, static_cast<off_t>(offsets_of(d, l)[i]), SEEK_SET) ||
        std::fread(packed.data(), 1, packed.size(), f) != packed.size() ||
        !decompress(l.compression, packed.data(), packed.size(), rows.data(),
                    static_cast<std::size_t>(l.block_row_bytes * b.stored_rows)))
      return false;
    put_rows(rows.data(), 0, b.rows, d, l, b, res);
  }
  return true;
}

}  // namespace

bool read_plain(std::FILE* f, Kelm<float>& img) {
  Directory d;
  Layout l;
  if (!d.read(f) || !sample_layout(d, l) || !block_layout(d, l) || !blocks_in_file(d, l)) return false;
  Kelm<float> res(l.width, l.height, 1, l.channels);
  if (!(l.compression == no_compression ? read_plain_blocks(f, d, l, res) : read_compressed_blocks(f, d, l, res)))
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

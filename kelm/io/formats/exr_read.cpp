// The library's OpenEXR reader (exr_codec.h), in stages: the file's bytes,
// the header (exr_header.cpp), the chunks that the offset table points at,
// each checked against the file before anything is allocated, then each
// chunk decoded (exr_unpack.cpp, exr_piz.cpp) into its rectangle of the
// image's planes.
#include <algorithm>
#include <cstdio>

#include "kelm/io/formats/exr_detail.h"
#include "kelm/io/formats/format_detail.h"

namespace kelm_library {
namespace kelm {
namespace formats {
namespace exr_codec {

namespace {

using namespace detail;

// A chunk found through the offset table: its rectangle and its stored
// bytes in the file.
struct Chunk {
  Block block;
  std::size_t data;
  std::uint32_t length;
};

// How the data window is cut into blocks: scan-line chunks of the whole
// width, or tiles; columns x rows of them.
struct Grid {
  std::uint32_t width, height;  // of the image
  std::uint32_t block_width, block_height;
  std::uint64_t columns, rows;
};

unsigned int lines_per_chunk(int compression) {
  switch (compression) {
    case zip_compression:
    case pxr24_compression: return 16;
    case piz_compression:
    case b44_compression:
    case b44a_compression:
    case dwaa_compression: return 32;
    case dwab_compression: return 256;
    default: return 1;
  }
}

bool grid_of(const Header& header, unsigned int spectrum, Grid& grid, std::string& reason) {
  const std::int64_t w = static_cast<std::int64_t>(header.window[2]) - header.window[0] + 1,
                     h = static_cast<std::int64_t>(header.window[3]) - header.window[1] + 1;
  uint64 values = 0;
  if (w <= 0 || h <= 0 || w > 0x7FFFFFFF || h > 0x7FFFFFFF ||
      !kelm::formats::detail::checked_values(static_cast<uint64>(w), static_cast<uint64>(h), 1, spectrum, values)) {
    reason = "invalid data window";
    return false;
  }
  grid.width = static_cast<std::uint32_t>(w);
  grid.height = static_cast<std::uint32_t>(h);
  grid.block_width = header.is_tiled ? header.tile_width : grid.width;
  grid.block_height = header.is_tiled ? header.tile_height : lines_per_chunk(header.compression);
  grid.columns = (static_cast<std::uint64_t>(grid.width) + grid.block_width - 1) / grid.block_width;
  grid.rows = (static_cast<std::uint64_t>(grid.height) + grid.block_height - 1) / grid.block_height;
  return true;
}

// The index in the grid of the chunk at offset (its first line, or its
// tile's place at level 0), or -1.
std::int64_t chunk_index(const Header& header, const Grid& grid, const unsigned char* chunk) {
  if (!header.is_tiled) {
    const std::int64_t y = static_cast<std::int32_t>(get32(chunk)) - static_cast<std::int64_t>(header.window[1]);
    return y >= 0 && y < grid.height && y % grid.block_height == 0 ? y / grid.block_height : -1;
  }
  const std::int64_t x = static_cast<std::int32_t>(get32(chunk)), y = static_cast<std::int32_t>(get32(chunk + 4));
  const bool is_level_0 = !get32(chunk + 8) && !get32(chunk + 12);
  if (!is_level_0 || x < 0 || y < 0 || static_cast<std::uint64_t>(x) >= grid.columns ||
      static_cast<std::uint64_t>(y) >= grid.rows)
    return -1;
  return y * static_cast<std::int64_t>(grid.columns) + x;
}

// Every chunk of the grid, each once, within the file and apart from the
// others; when its raw bytes are known (sized), within what its stored
// bytes can give.
bool locate_chunks(const unsigned char* bytes, std::size_t size, const Header& header, const Grid& grid, bool sized,
                   std::vector<Chunk>& chunks, std::string& reason) {
  const std::uint64_t n = grid.columns * grid.rows, head = header.is_tiled ? 20 : 8;
  if (header.table > size || n > (size - header.table) / 8) {
    reason = "truncated offset table";
    return false;
  }
  chunks.assign(static_cast<std::size_t>(n), Chunk{});
  std::vector<bool> done(static_cast<std::size_t>(n), false);
  for (std::size_t k = 0; k < n; ++k) {
    const std::uint64_t offset = get64(bytes + header.table + 8 * k);
    if (offset > size || size - offset < head) {
      reason = "chunk offset beyond the file";
      return false;
    }
    const std::int64_t index = chunk_index(header, grid, bytes + offset);
    const std::uint32_t length = get32(bytes + offset + head - 4);
    if (index < 0 || done[static_cast<std::size_t>(index)]) {
      reason = "damaged chunk";
      return false;
    }
    if (length > size - offset - head) {
      reason = "truncated chunk";
      return false;
    }
    done[static_cast<std::size_t>(index)] = true;
    const std::uint32_t x = static_cast<std::uint32_t>(index % grid.columns) * grid.block_width,
                        y = static_cast<std::uint32_t>(index / grid.columns) * grid.block_height;
    const Block block = {x, y, std::min(grid.block_width, grid.width - x), std::min(grid.block_height, grid.height - y)};
    if (sized && raw_size(header, block) > most_raw_bytes(header.compression, length)) {
      reason = "chunk too short for its pixels";
      return false;
    }
    chunks[static_cast<std::size_t>(index)] = {block, static_cast<std::size_t>(offset + head), length};
  }
  // No two chunks share bytes.
  std::vector<const Chunk*> by_place;
  for (const Chunk& c : chunks) by_place.push_back(&c);
  std::sort(by_place.begin(), by_place.end(), [](const Chunk* a, const Chunk* b) { return a->data < b->data; });
  for (std::size_t k = 1; k < by_place.size(); ++k)
    if (by_place[k]->data - head < by_place[k - 1]->data + by_place[k - 1]->length) {
      reason = "overlapping chunks";
      return false;
    }
  return true;
}

float half_to_float(std::uint16_t h) {
  const std::uint32_t sign = static_cast<std::uint32_t>(h & 0x8000) << 16;
  std::uint32_t exponent = (h >> 10) & 31, mantissa = h & 1023u, bits;
  if (exponent == 31) {
    bits = sign | 0x7F800000u | mantissa << 13;
  } else if (exponent) {
    bits = sign | (exponent + 112) << 23 | mantissa << 13;
  } else if (mantissa) {
    // A subnormal half: normalised in the float.
    exponent = 113;
    while (!(mantissa & 1024)) {
      mantissa <<= 1;
      --exponent;
    }
    bits = sign | exponent << 23 | (mantissa & 1023u) << 13;
  } else {
    bits = sign;
  }
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// The raw bytes of a block into its rectangle of each channel's plane.
void scatter(const Header& header, const std::vector<unsigned int>& planes, const Block& block,
             const unsigned char* data, Kelm<float>& res) {
  const uint64 plane = static_cast<uint64>(res.width) * res.height;
  for (std::uint32_t line = 0; line < block.height; ++line)
    for (std::size_t k = 0; k < header.channels.size(); ++k) {
      const Channel& c = header.channels[k];
      float* const out = res.data + planes[k] * plane + static_cast<uint64>(block.y + line) * res.width + block.x;
      for (std::uint32_t x = 0; x < block.width; ++x, data += c.bytes()) {
        if (c.type == half_channel) out[x] = half_to_float(static_cast<std::uint16_t>(data[0] | data[1] << 8));
        else if (c.type == uint_channel) out[x] = static_cast<float>(get32(data));
        else std::memcpy(out + x, data, 4);
      }
    }
}

bool decode_chunks(const unsigned char* bytes, const Header& header, const Grid& grid, const std::vector<Chunk>& chunks,
                   Kelm<float>& res, std::string& reason) {
  const std::vector<std::size_t> order = channel_order(header);
  std::vector<unsigned int> planes(order.size());
  for (std::size_t k = 0; k < order.size(); ++k) planes[order[k]] = static_cast<unsigned int>(k);
  res.assign(grid.width, grid.height, 1, static_cast<unsigned int>(order.size()));
  Scratch scratch;
  std::vector<unsigned char> raw;
  for (const Chunk& c : chunks) {
    raw.resize(static_cast<std::size_t>(raw_size(header, c.block)));
    if (!unpack(header, c.block, bytes + c.data, c.length, raw.data(), scratch, reason)) return false;
    scatter(header, planes, c.block, raw.data(), res);
  }
  return true;
}

}  // namespace

Status read(const unsigned char* bytes, std::size_t size, Kelm<float>& img, std::string& reason,
            std::vector<unsigned int>* planes) {
  Header header;
  Status status = read_header(bytes, size, header, reason);
  if (status != exr_ok) return status;
  std::vector<unsigned int> converter_planes;
  status = reader_of(header, converter_planes, reason);
  if (status != exr_ok && status != exr_other) return status;
  // A file for the converters is checked as far as its chunks too: a cut or
  // damaged one is refused, not read with its pixels missing.
  Grid grid;
  std::vector<Chunk> chunks;
  if (!grid_of(header, static_cast<unsigned int>(header.channels.size()), grid, reason) ||
      !locate_chunks(bytes, size, header, grid, status == exr_ok, chunks, reason))
    return exr_invalid;
  if (status == exr_other) {
    if (planes) *planes = converter_planes;
    return exr_other;
  }
  Kelm<float> res;
  if (!decode_chunks(bytes, header, grid, chunks, res, reason)) return exr_invalid;
  res.move_to(img);
  return exr_ok;
}

Status read(const char* filename, Kelm<float>& img, std::string& reason, std::vector<unsigned int>* planes) {
  std::vector<unsigned char> file;
  std::FILE* const f = std::fopen(filename, "rb");
  if (!f) {
    reason = "cannot be opened";
    return exr_invalid;
  }
  unsigned char buffer[1 << 16];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0) file.insert(file.end(), buffer, buffer + n);
  std::fclose(f);
  return read(file.data(), file.size(), img, reason, planes);
}

}  // namespace exr_codec
}  // namespace formats
}  // namespace kelm
}  // namespace kelm_library

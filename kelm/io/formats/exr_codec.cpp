// The library's own OpenEXR writer (exr_codec.h): the header's attributes,
// the table of chunk offsets, and the chunks of scan lines, each channel's
// values of a line after another in the order of their names, compressed by
// zlib after the byte reordering and the differences of OpenEXR's ZIP.
#include "kelm/io/formats/exr_codec.h"

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "kelm/core/exception.h"
#include "kelm/core/files.h"
#include "kelm/io/formats/exr_detail.h"
#include "kelm/io/output_file.h"

namespace kelm_library {
namespace kelm {
namespace formats {
namespace exr_codec {

namespace {

using detail::float_channel;
using detail::zip_compression;

void put32(std::vector<unsigned char>& b, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) b.push_back(static_cast<unsigned char>(v >> (8 * k)));
}
void put64(std::vector<unsigned char>& b, std::uint64_t v) {
  for (int k = 0; k < 8; ++k) b.push_back(static_cast<unsigned char>(v >> (8 * k)));
}
void put_text(std::vector<unsigned char>& b, const char* s) { b.insert(b.end(), s, s + std::strlen(s) + 1); }
void put_attribute(std::vector<unsigned char>& b, const char* name, const char* type,
                   const std::vector<unsigned char>& value) {
  put_text(b, name);
  put_text(b, type);
  put32(b, static_cast<std::uint32_t>(value.size()));
  b.insert(b.end(), value.begin(), value.end());
}
std::uint32_t float_bits(float v) {
  std::uint32_t u;
  std::memcpy(&u, &v, 4);
  return u;
}

// ZIP and RLE keep the bytes reordered (those of even places first) and as
// differences of each byte from the one before, plus 128.
void reorder_and_difference(const unsigned char* in, std::size_t n, unsigned char* out) {
  const std::size_t half = (n + 1) / 2;
  for (std::size_t i = 0; i < n; ++i) out[(i & 1) ? half + i / 2 : i / 2] = in[i];
  unsigned int previous = out[0];
  for (std::size_t i = 1; i < n; ++i) {
    const unsigned int v = out[i];
    out[i] = static_cast<unsigned char>(v - previous + 128);
    previous = v;
  }
}

// The channels in the order of their names, and the plane of each, by
// the count of channels written.
const char* const names[4][4] = {{"Y"}, {"A", "Y"}, {"B", "G", "R"}, {"A", "B", "G", "R"}};
const unsigned int planes[4][4] = {{0}, {1, 0}, {2, 1, 0}, {3, 2, 1, 0}};
const unsigned int lines = 16;  // of a ZIP chunk

std::vector<unsigned char> header_bytes(unsigned int channels, unsigned int w, unsigned int h) {
  std::vector<unsigned char> head = {0x76, 0x2f, 0x31, 0x01, 2, 0, 0, 0}, value;
  for (unsigned int c = 0; c < channels; ++c) {
    put_text(value, names[channels - 1][c]);
    put32(value, float_channel);
    put32(value, 0);  // linear flag and reserved bytes
    put32(value, 1);
    put32(value, 1);
  }
  value.push_back(0);
  put_attribute(head, "channels", "chlist", value);
  put_attribute(head, "compression", "compression", {zip_compression});
  value.clear();
  for (const std::uint32_t v : {0u, 0u, w - 1, h - 1}) put32(value, v);
  put_attribute(head, "dataWindow", "box2i", value);
  put_attribute(head, "displayWindow", "box2i", value);
  put_attribute(head, "lineOrder", "lineOrder", {0});
  value.clear();
  put32(value, float_bits(1));
  put_attribute(head, "pixelAspectRatio", "float", value);
  value.clear();
  put32(value, 0);
  put32(value, 0);
  put_attribute(head, "screenWindowCenter", "v2f", value);
  value.clear();
  put32(value, float_bits(1));
  put_attribute(head, "screenWindowWidth", "float", value);
  head.push_back(0);
  return head;
}

// Chunk k with its y and size, compressed on its own into packed (of the
// compression's bound), through raw and ordered (of a whole chunk's bytes).
void pack_chunk(const Kelm<float>& img, unsigned int channels, unsigned int k, std::vector<unsigned char>& raw,
                std::vector<unsigned char>& ordered, std::vector<unsigned char>& packed) {
  const unsigned int w = img.width, h = img.height, y0 = k * lines, n = h - y0 < lines ? h - y0 : lines;
  const uint64 plane = static_cast<uint64>(w) * h;
  unsigned char* p = raw.data();
  for (unsigned int y = y0; y < y0 + n; ++y)
    for (unsigned int c = 0; c < channels; ++c) {
      const float* const src = img.data + planes[channels - 1][c] * plane + static_cast<uint64>(y) * w;
      std::memcpy(p, src, 4 * static_cast<std::size_t>(w));
      p += 4 * static_cast<std::size_t>(w);
    }
  const std::size_t size = static_cast<std::size_t>(p - raw.data());
  reorder_and_difference(raw.data(), size, ordered.data());
  uLongf packed_size = static_cast<uLongf>(packed.size() - 8);
  const bool is_packed = compress2(packed.data() + 8, &packed_size, ordered.data(), static_cast<uLong>(size), 4) ==
                             Z_OK && packed_size < size;
  // A chunk that compression does not shorten is kept as it is.
  if (!is_packed) {
    std::memcpy(packed.data() + 8, raw.data(), size);
    packed_size = static_cast<uLongf>(size);
  }
  for (int b = 0; b < 4; ++b) {
    packed[b] = static_cast<unsigned char>(y0 >> (8 * b));
    packed[4 + b] = static_cast<unsigned char>(static_cast<std::uint32_t>(packed_size) >> (8 * b));
  }
  packed.resize(8 + static_cast<std::size_t>(packed_size));  // shorter: no allocation
}

// The chunks in batches compressed by several threads, each batch handed
// to put in order. Every buffer is made here: the threads allocate nothing.
template<typename Put> void pack_chunks(const Kelm<float>& img, unsigned int channels, unsigned int chunks, Put put) {
  const unsigned int cores = std::thread::hardware_concurrency(),
                     threads = cores < 2 || chunks < 8 ? 1 : cores > 8 ? 8 : cores, batch = 4 * threads;
  const std::size_t chunk_bytes = static_cast<std::size_t>(static_cast<uint64>(img.width) * channels * 4 * lines),
                    bound = compressBound(static_cast<uLong>(chunk_bytes)) + 8;
  std::vector<std::vector<unsigned char>> raws(threads, std::vector<unsigned char>(chunk_bytes)),
      ordereds(threads, std::vector<unsigned char>(chunk_bytes)), packs(batch);
  for (unsigned int k0 = 0; k0 < chunks; k0 += batch) {
    const unsigned int n = chunks - k0 < batch ? chunks - k0 : batch;
    for (unsigned int j = 0; j < n; ++j) packs[j].resize(bound);
    const auto work = [&](unsigned int t) {
      for (unsigned int j = t; j < n; j += threads) pack_chunk(img, channels, k0 + j, raws[t], ordereds[t], packs[j]);
    };
    std::vector<std::thread> pool;
    for (unsigned int t = 1; t < threads; ++t) pool.emplace_back(work, t);
    work(0);
    for (std::thread& t : pool) t.join();
    for (unsigned int j = 0; j < n; ++j) put(packs[j]);
  }
}

}  // namespace

void write(const Kelm<float>& img, const char* filename) {
  const unsigned int channels = img.spectrum < 4 ? img.spectrum : 4, chunks = (img.height + lines - 1) / lines;
  const std::vector<unsigned char> head = header_bytes(channels, img.width, img.height);
  // The chunks, then the table of their offsets before them (a stream that
  // cannot seek gets the table first, the chunks kept until then).
  std::vector<unsigned char> body, table(8 * static_cast<std::size_t>(chunks), 0);
  std::vector<std::uint64_t> offsets;
  Output_file out(nullptr, filename, "wb");
  kelm::fwrite(head.data(), head.size(), out.stream());
  const bool can_seek = ftello(out.stream()) >= 0;
  if (can_seek) kelm::fwrite(table.data(), table.size(), out.stream());
  std::uint64_t at = head.size() + table.size();
  pack_chunks(img, channels, chunks, [&](const std::vector<unsigned char>& packed) {
    offsets.push_back(at);
    at += packed.size();
    if (can_seek) kelm::fwrite(packed.data(), packed.size(), out.stream());
    else body.insert(body.end(), packed.begin(), packed.end());
  });
  table.clear();
  for (const std::uint64_t o : offsets) put64(table, o);
  if (can_seek) {
    if (fseeko(out.stream(), static_cast<off_t>(head.size()), SEEK_SET))
      throw KelmIOException("kelm::fwrite(): Failed to write file.");
    kelm::fwrite(table.data(), table.size(), out.stream());
  } else {
    kelm::fwrite(table.data(), table.size(), out.stream());
    kelm::fwrite(body.data(), body.size(), out.stream());
  }
  out.commit();
}

}  // namespace exr_codec
}  // namespace formats
}  // namespace kelm
}  // namespace kelm_library

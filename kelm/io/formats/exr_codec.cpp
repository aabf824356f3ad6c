// The library's own OpenEXR writer and reader (exr_codec.h): the header's
// attributes, the table of chunk offsets, and the chunks of scan lines,
// each channel's values of a line after another in the order of their
// names, compressed by zlib after the byte reordering and the differences
// that OpenEXR's ZIP and RLE compressions apply.
#include "kelm/core/byte_order.h"
#include "kelm/io/formats/exr_codec.h"

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "kelm/core/exception.h"
#include "kelm/core/files.h"
#include "kelm/io/formats/format_detail.h"
#include "kelm/io/output_file.h"

namespace kelm_library {
namespace kelm {
namespace formats {
namespace exr_codec {

namespace {

// Channel types and compressions of the format.
enum : int { uint_channel = 0, half_channel = 1, float_channel = 2 };
// Kept in rising order up to zip_compression, because read() hands every number above that one to
// the converters.
enum : int { no_compression = 0, rle_compression = 1, zips_compression = 2, zip_compression = 3 };

// Shifts take the bytes lowest first whatever the host's byte order, so get32() reads back the
// same value.
void put32(std::vector<unsigned char>& b, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) b.push_back(static_cast<unsigned char>(v >> (8 * k)));
}
void put64(std::vector<unsigned char>& b, std::uint64_t v) {
  for (int k = 0; k < 8; ++k) b.push_back(static_cast<unsigned char>(v >> (8 * k)));
}
// The + 1 copies the terminating zero too, which is how the reader finds the end of a name.
void put_text(std::vector<unsigned char>& b, const char* s) { b.insert(b.end(), s, s + std::strlen(s) + 1); }
// The value's size stands before the value, so a reader can step over an attribute it does not
// know.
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

std::uint32_t get32(const unsigned char* p) { return byte_order::le32(p); }
std::uint64_t get64(const unsigned char* p) { return byte_order::le64(p); }

// Rebuilds the bits of a float from those of a half. Exponents are biased by 15 in a half and by
// 127 in a float, hence the + 112: 0x3C00 has exponent 15, which becomes 127, and gives 1.0.
float half_to_float(std::uint16_t h) {
  const std::uint32_t sign = static_cast<std::uint32_t>(h & 0x8000) << 16;
  std::uint32_t exponent = (h >> 10) & 31, mantissa = h & 1023u, bits;
  if (exponent == 31) {
    // Infinity has a zero mantissa; a NaN keeps its mantissa bits, moved to the top of the
    // float's.
    bits = sign | 0x7F800000u | mantissa << 13;
  } else if (exponent) {
    bits = sign | (exponent + 112) << 23 | mantissa << 13;
  } else if (mantissa) {
    // A subnormal half: normalised in the float.
    exponent = 113;
    // Shifts until the implicit leading bit appears, lowering the exponent each time. For h = 1
    // that takes ten shifts, so the exponent ends at 103 and the value is 2^-24.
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

// ZIP and RLE keep the bytes reordered (those of even places first) and as
// differences of each byte from the one before, plus 128.
void reorder_and_difference(const unsigned char* in, std::size_t n, unsigned char* out) {
  // Rounded up, since an odd n has one more byte at even places: for n = 5, bytes 0, 2, 4 go to
  // places 0 to 2 and bytes 1, 3 to places 3 and 4.
  const std::size_t half = (n + 1) / 2;
  for (std::size_t i = 0; i < n; ++i) out[(i & 1) ? half + i / 2 : i / 2] = in[i];
  unsigned int previous = out[0];
  for (std::size_t i = 1; i < n; ++i) {
    // The value must be saved before out[i] is overwritten, as the next difference is taken from
    // the reordered byte and not from the stored one. Bytes 10, 12, 11 become 10, 130, 127. out[0]
    // is read before the loop, so n must be at least 1.
    const unsigned int v = out[i];
    out[i] = static_cast<unsigned char>(v - previous + 128);
    previous = v;
  }
}

// Undoes reorder_and_difference(). The sums are made in place, so the input buffer is destroyed;
// each step needs in[i - 1] already restored, as in 10 + 130 - 128 = 12.
void sum_and_interleave(unsigned char* in, std::size_t n, unsigned char* out) {
  for (std::size_t i = 1; i < n; ++i) in[i] = static_cast<unsigned char>(in[i - 1] + in[i] - 128);
  const std::size_t half = (n + 1) / 2;
  for (std::size_t i = 0; i < n; ++i) out[i] = in[(i & 1) ? half + i / 2 : i / 2];
}

// OpenEXR's run lengths: a negative count -n is followed by n bytes as
// they are, a count n >= 0 by one byte that stands n + 1 times.
bool unpack_runs(const unsigned char* in, std::size_t n, unsigned char* out, std::size_t size) {
  std::size_t o = 0;
  for (std::size_t i = 0; i < n;) {
    // The cast to signed char gives the count its sign: FE 41 42 is -2 and copies two bytes, while
    // 03 07 writes the byte 07 four times.
    const int count = static_cast<signed char>(in[i++]);
    if (count < 0) {
      const std::size_t k = static_cast<std::size_t>(-count);
      // Both ends are checked before the copy, so a damaged count can neither read past the input
      // nor write past the output.
      if (i + k > n || o + k > size) return false;
      std::memcpy(out + o, in + i, k);
      i += k;
      o += k;
    } else {
      const std::size_t k = static_cast<std::size_t>(count) + 1;
      if (i >= n || o + k > size) return false;
      std::memset(out + o, in[i++], k);
      o += k;
    }
  }
  // Output that ends early is refused as well, otherwise old bytes of the work buffer would pass
  // for pixels.
  return o == size;
}

}  // namespace

// Planes after the fourth are not written. The image must not be empty: channels - 1 indexes the
// tables below and w - 1 goes into the data window.
void write(const Kelm<float>& img, const char* filename) {
  const unsigned int channels = img.spectrum < 4 ? img.spectrum : 4, w = img.width, h = img.height;
  // The channels in the order of their names, and the plane of each.
  static const char* const names[4][4] = {{"Y"}, {"A", "Y"}, {"B", "G", "R"}, {"A", "B", "G", "R"}};
  // Must match the names above entry by entry: with three channels the file holds B, G, R, taken
  // from planes 2, 1, 0.
  static const unsigned int planes[4][4] = {{0}, {1, 0}, {2, 1, 0}, {3, 2, 1, 0}};
  std::vector<unsigned char> head = {0x76, 0x2f, 0x31, 0x01, 2, 0, 0, 0}, value;
  for (unsigned int c = 0; c < channels; ++c) {
    put_text(value, names[channels - 1][c]);
    put32(value, float_channel);
    put32(value, 0);  // linear flag and reserved bytes
    // The two sampling steps, x and y; 1 means a value for every pixel, the only case read()
    // decodes itself.
    put32(value, 1);
    put32(value, 1);
  }
  value.push_back(0);
  put_attribute(head, "channels", "chlist", value);
  put_attribute(head, "compression", "compression", {zip_compression});
  value.clear();
  // The corners are inclusive, hence the - 1: an image of 640 x 480 has the window 0, 0, 639, 479,
  // and read() adds the 1 back.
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
  // An empty name ends the header; the offset table must follow directly.
  head.push_back(0);

  // Rounded up, so the last chunk may be shorter: 40 lines make three chunks of 16, 16 and 8.
  const unsigned int lines = 16, chunks = (h + lines - 1) / lines;
  const uint64 plane = static_cast<uint64>(w) * h, line_bytes = static_cast<uint64>(w) * channels * 4;
  // Each chunk with its y and size, compressed on its own: batches of them
  // by several threads, written in order.
  const auto pack = [&](unsigned int k, std::vector<unsigned char>& raw, std::vector<unsigned char>& ordered,
                        std::vector<unsigned char>& packed) {
    const unsigned int y0 = k * lines, n = h - y0 < lines ? h - y0 : lines;
    unsigned char* p = raw.data();
    for (unsigned int y = y0; y < y0 + n; ++y)
      for (unsigned int c = 0; c < channels; ++c) {
        const float* const src = img.data + planes[channels - 1][c] * plane + static_cast<uint64>(y) * w;
        std::memcpy(p, src, 4 * static_cast<std::size_t>(w));
        p += 4 * static_cast<std::size_t>(w);
      }
    const std::size_t size = static_cast<std::size_t>(p - raw.data());
    reorder_and_difference(raw.data(), size, ordered.data());
    // The first 8 bytes are left for the chunk's y and size. On entry packed must have its full
    // size of bound bytes, because this is the room zlib is told it has.
    uLongf packed_size = static_cast<uLongf>(packed.size() - 8);
    const bool is_packed = compress2(packed.data() + 8, &packed_size, ordered.data(), static_cast<uLong>(size), 4) ==
                               Z_OK && packed_size < size;
    // A chunk that compression does not shorten is kept as it is.
    if (!is_packed) {
      // The raw bytes, not the reordered ones: a reader knows a stored chunk by its size being
      // equal to the unpacked size, and then undoes nothing. For the same reason a compressed
      // result of exactly that size is rejected above.
      std::memcpy(packed.data() + 8, raw.data(), size);
      packed_size = static_cast<uLongf>(size);
    }
    for (int b = 0; b < 4; ++b) {
      packed[b] = static_cast<unsigned char>(y0 >> (8 * b));
      packed[4 + b] = static_cast<unsigned char>(static_cast<std::uint32_t>(packed_size) >> (8 * b));
    }
    packed.resize(8 + static_cast<std::size_t>(packed_size));  // shorter: no allocation
  };
  // The chunks, then the table of their offsets before them.
  std::vector<unsigned char> body;
  std::vector<std::uint64_t> offsets;
  // Offsets count from the start of the file, so the first chunk lies after the header and 8 bytes
  // of table per chunk.
  const std::uint64_t first = head.size() + 8 * static_cast<std::uint64_t>(chunks);
  Output_file out(nullptr, filename, "wb");
  kelm::fwrite(head.data(), head.size(), out.stream());
  std::vector<unsigned char> table(8 * static_cast<std::size_t>(chunks), 0);
  // On a stream without a position, such as a pipe, the table cannot be filled in afterwards, so
  // the chunks are gathered in body until their offsets are known.
  const bool can_seek = ftello(out.stream()) >= 0;
  // Zeros hold the table's place, so that chunks can be written as soon as they are packed.
  if (can_seek) kelm::fwrite(table.data(), table.size(), out.stream());
  std::uint64_t at = first;
  // hardware_concurrency() may return 0, which counts as one core here. With 8 cores and enough
  // chunks, 8 threads share batches of 32 chunks, or 512 lines.
  const unsigned int cores = std::thread::hardware_concurrency(),
                     threads = cores < 2 || chunks < 8 ? 1 : cores > 8 ? 8 : cores, batch = 4 * threads;
  // Every buffer is made here: the threads allocate nothing.
  const std::size_t chunk_bytes = static_cast<std::size_t>(line_bytes * lines),
                    bound = compressBound(static_cast<uLong>(chunk_bytes)) + 8;
  // Scratch buffers belong to a thread, but packs belong to a chunk of the batch, since each
  // result must last until it is written in order.
  std::vector<std::vector<unsigned char>> raws(threads, std::vector<unsigned char>(chunk_bytes)),
      ordereds(threads, std::vector<unsigned char>(chunk_bytes)), packs(batch);
  for (unsigned int k0 = 0; k0 < chunks; k0 += batch) {
    const unsigned int n = chunks - k0 < batch ? chunks - k0 : batch;
    // pack() shrank these in the batch before; they need their full size again.
    for (unsigned int j = 0; j < n; ++j) packs[j].resize(bound);
    const auto work = [&](unsigned int t) {
      // Steps of threads keep the work apart: with 4 threads, thread 1 packs chunks 1, 5, 9 and 13
      // of the batch, and no two threads touch the same buffer.
      for (unsigned int j = t; j < n; j += threads) pack(k0 + j, raws[t], ordereds[t], packs[j]);
    };
    std::vector<std::thread> pool;
    for (unsigned int t = 1; t < threads; ++t) pool.emplace_back(work, t);
    work(0);
    // All threads must have ended before the packs are read below and resized for the next batch.
    for (std::thread& t : pool) t.join();
    for (unsigned int j = 0; j < n; ++j) {
      // Recorded before at moves on, so it is the place where this chunk begins.
      offsets.push_back(at);
      at += packs[j].size();
      if (can_seek) kelm::fwrite(packs[j].data(), packs[j].size(), out.stream());
      else body.insert(body.end(), packs[j].begin(), packs[j].end());
    }
  }
  table.clear();
  for (const std::uint64_t o : offsets) put64(table, o);
  if (can_seek) {
    // Back to the zeros after the header; the real table has the same length and covers them
    // exactly.
    if (fseeko(out.stream(), static_cast<off_t>(head.size()), SEEK_SET))
      throw KelmIOException("kelm::fwrite(): Failed to write file.");
    kelm::fwrite(table.data(), table.size(), out.stream());
  } else {
    kelm::fwrite(table.data(), table.size(), out.stream());
    kelm::fwrite(body.data(), body.size(), out.stream());
  }
  out.commit();
}

// Sets reason whenever it returns exr_invalid; exr_other leaves it alone and means that another
// reader may manage the file. img is changed only by the move at the end, so a refused file leaves
// it as it was.
Status read(const char* filename, Kelm<float>& img, std::string& reason) {
  std::vector<unsigned char> file;
  {
    std::FILE* const f = std::fopen(filename, "rb");
    if (!f) {
      reason = "cannot be opened";
      return exr_invalid;
    }
    unsigned char buffer[1 << 16];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0) file.insert(file.end(), buffer, buffer + n);
    std::fclose(f);
  }
  const std::size_t size = file.size();
  const unsigned char* const bytes = file.data();
  // 20000630 is 0x01312F76, the magic bytes 76 2F 31 01 read lowest first. The size test also
  // covers the version word read next.
  if (size < 8 || get32(bytes) != 20000630u) {
    reason = "not an OpenEXR file";
    return exr_invalid;
  }
  const std::uint32_t version = get32(bytes + 4);
  // Tiles (0x200), data that is not an image (0x800) and several parts
  // (0x1000) go to the converters.
  if ((version & 0xFF) != 2 || (version & 0x1A00)) return exr_other;
  // The attributes: the channels, the compression and the data window.
  struct Channel {
    std::string name;
    int type;
    int plane;  // -1: not read
  };
  // Kept in file order and including channels that are not read, because the pixel loop needs the
  // width of each to find the next.
  std::vector<Channel> list;
  int compression = -1;
  std::int32_t window[4] = {0, 0, -1, -1};
  bool has_window = false;
  std::size_t at = 8;
  const auto text = [&](std::string& s) {
    s.clear();
    while (at < size && bytes[at]) s += static_cast<char>(bytes[at++]);
    // Fails when the file ends before the terminating zero, or on a name of more than 255
    // characters.
    if (at >= size || s.size() > 255) return false;
    ++at;
    return true;
  };
  // Tells a header that ended properly from one where the loop broke off on truncated data.
  bool has_end = false;
  for (;;) {
    std::string name, type;
    if (at < size && !bytes[at]) {
      // The header ends with an empty name.
      ++at;
      has_end = true;
      break;
    }
    if (!text(name) || !text(type) || at + 4 > size) break;
    const std::uint32_t length = get32(bytes + at);
    at += 4;
    // Compared by subtraction, as at is known not to exceed size here.
    if (length > size - at) break;
    const unsigned char* const v = bytes + at;
    if (name == "channels" && type == "chlist") {
      for (std::size_t p = 0; p < length && v[p];) {
        std::string channel;
        while (p < length && v[p]) channel += static_cast<char>(v[p++]);
        // 17 is the name's terminating zero and the 16 bytes of type, flags and samplings after
        // it.
        if (p + 17 > length) {
          reason = "damaged channel list";
          return exr_invalid;
        }
        ++p;
        const std::uint32_t kind = get32(v + p), x_sampling = get32(v + p + 8), y_sampling = get32(v + p + 12);
        p += 16;
        if (kind > 2 || x_sampling != 1 || y_sampling != 1) return exr_other;
        list.push_back({channel, static_cast<int>(kind), -1});
      }
    } else if (name == "compression" && type == "compression" && length == 1) {
      compression = v[0];
    } else if (name == "dataWindow" && type == "box2i" && length == 16) {
      // Signed, since a data window may begin at negative coordinates.
      for (int k = 0; k < 4; ++k) window[k] = static_cast<std::int32_t>(get32(v + 4 * k));
      has_window = true;
    } else if (name == "tiles") {
      return exr_other;
    }
    // Goes by the declared length, whatever was read of the value, so unknown attributes are
    // passed over too.
    at += length;
  }
  if (!has_end || list.empty() || compression < 0 || !has_window) {
    reason = "damaged header";
    return exr_invalid;
  }
  if (compression > zip_compression) return exr_other;
  // The channels read: R, G, B (A), or Y (A).
  int r = -1, g = -1, b = -1, a = -1, y = -1;
  for (std::size_t k = 0; k < list.size(); ++k) {
    const std::string& n = list[k].name;
    if (n == "R") r = static_cast<int>(k);
    else if (n == "G") g = static_cast<int>(k);
    else if (n == "B") b = static_cast<int>(k);
    else if (n == "A") a = static_cast<int>(k);
    else if (n == "Y") y = static_cast<int>(k);
  }
  unsigned int spectrum = 0;
  // Colour needs all three channels and wins over a Y beside them, which then keeps plane -1. An
  // incomplete set, such as R alone, goes to the converters.
  if (r >= 0 && g >= 0 && b >= 0) {
    list[static_cast<std::size_t>(r)].plane = 0;
    list[static_cast<std::size_t>(g)].plane = 1;
    list[static_cast<std::size_t>(b)].plane = 2;
    spectrum = 3;
  } else if (y >= 0 && r < 0 && g < 0 && b < 0) {
    list[static_cast<std::size_t>(y)].plane = 0;
    spectrum = 1;
  } else {
    return exr_other;
  }
  // Alpha takes the plane after the colours: 3 after R, G, B, or 1 after Y.
  if (a >= 0) list[static_cast<std::size_t>(a)].plane = static_cast<int>(spectrum++);
  // In 64 bits, because the difference of two 32-bit corners can overflow 32 bits.
  const std::int64_t w64 = static_cast<std::int64_t>(window[2]) - window[0] + 1,
                     h64 = static_cast<std::int64_t>(window[3]) - window[1] + 1;
  uint64 values = 0;
  if (w64 <= 0 || h64 <= 0 || w64 > 0x7FFFFFFF || h64 > 0x7FFFFFFF ||
      !detail::checked_values(static_cast<uint64>(w64), static_cast<uint64>(h64), 1, spectrum, values)) {
    reason = "invalid data window";
    return exr_invalid;
  }
  const unsigned int w = static_cast<unsigned int>(w64), h = static_cast<unsigned int>(h64);
  const unsigned int lines = compression == zip_compression ? 16 : 1, chunks = (h + lines - 1) / lines;
  // Checked before the image is allocated, so a short file that declares a huge height is refused
  // cheaply.
  if (at + 8 * static_cast<std::uint64_t>(chunks) > size) {
    reason = "truncated offset table";
    return exr_invalid;
  }
  std::uint64_t line_bytes = 0;
  // Channels that are not read count too: 100 pixels of three half channels and one float take 100
  // * (6 + 4) = 1000 bytes.
  for (const Channel& c : list) line_bytes += static_cast<std::uint64_t>(w) * (c.type == half_channel ? 2 : 4);
  if (line_bytes * lines > (1ULL << 31)) {
    reason = "lines too long";
    return exr_invalid;
  }
  Kelm<float> res(w, h, 1, spectrum);
  const uint64 plane = static_cast<uint64>(w) * h;
  std::vector<unsigned char> raw(static_cast<std::size_t>(line_bytes * lines)), work(raw.size());
  std::vector<bool> done(chunks, false);
  for (unsigned int k = 0; k < chunks; ++k) {
    const std::uint64_t offset = get64(bytes + at + 8 * static_cast<std::size_t>(k));
    if (offset > size || size - offset < 8) {
      reason = "chunk offset beyond the file";
      return exr_invalid;
    }
    const unsigned char* const chunk = bytes + offset;
    const std::int64_t first = static_cast<std::int32_t>(get32(chunk)) - static_cast<std::int64_t>(window[1]);
    const std::uint32_t length = get32(chunk + 4);
    // Refusing repeated chunks also proves the image complete: as many different chunks as there
    // are places must fill every one, and res needs no clearing.
    if (first < 0 || first >= h || first % lines || length > size - offset - 8 || done[first / lines]) {
      reason = "damaged chunk";
      return exr_invalid;
    }
    done[first / lines] = true;
    const unsigned int y0 = static_cast<unsigned int>(first), n = h - y0 < lines ? h - y0 : lines;
    const std::size_t expected = static_cast<std::size_t>(line_bytes * n);
    const unsigned char* data = chunk + 8;
    if (length == expected) {
      // Stored as it is (compression would not have shortened it).
    } else if (compression == no_compression) {
      reason = "chunk of the wrong size";
      return exr_invalid;
    } else {
      bool is_ok;
      if (compression == rle_compression) {
        is_ok = unpack_runs(data, length, work.data(), expected);
      } else {
        uLongf out_size = static_cast<uLongf>(expected);
        // Fewer bytes than expected are an error as well, since the rest of work would be left
        // from an earlier chunk.
        is_ok = uncompress(work.data(), &out_size, data, length) == Z_OK && out_size == expected;
      }
      if (!is_ok) {
        reason = "damaged compressed data";
        return exr_invalid;
      }
      sum_and_interleave(work.data(), expected, raw.data());
      data = raw.data();
    }
    for (unsigned int line = 0; line < n; ++line)
      for (const Channel& c : list) {
        const std::size_t step = c.type == half_channel ? 2 : 4;
        if (c.plane >= 0) {
          float* const out = res.data + static_cast<uint64>(c.plane) * plane + static_cast<uint64>(y0 + line) * w;
          for (unsigned int x = 0; x < w; ++x) {
            // Values may lie at any byte address in the file, so they are put together from bytes
            // or copied, not read through a cast pointer.
            const unsigned char* const v = data + step * x;
            if (c.type == half_channel) out[x] = half_to_float(byte_order::le16(v));
            else if (c.type == uint_channel) out[x] = static_cast<float>(get32(v));
            else std::memcpy(out + x, v, 4);
          }
        }
        // Moves on for unread channels too, otherwise the next channel would be read from the
        // wrong place.
        data += step * w;
      }
  }
  res.move_to(img);
  return exr_ok;
}

}  // namespace exr_codec
}  // namespace formats
}  // namespace kelm
}  // namespace kelm_library

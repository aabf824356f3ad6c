// The reader of plain TIFF files (tiff_codec.h): the first directory of a
// classic TIFF in either byte order, its tags checked against what this
// reader takes, then the strips, each within the file, into a float image.
#include "kelm/io/formats/tiff_codec.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "kelm/io/formats/format_detail.h"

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

}  // namespace

bool read_plain(const char* filename, Kelm<float>& img) {
  File_closer in{std::fopen(filename, "rb")};
  if (!in.f) return false;
  struct stat st;
  if (fstat(fileno(in.f), &st) || !S_ISREG(st.st_mode)) return false;
  const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
  unsigned char head[8];
  if (std::fread(head, 1, 8, in.f) != 8) return false;
  const bool is_big_endian = head[0] == 'M';
  if (!((head[0] == 'I' && head[1] == 'I') || (head[0] == 'M' && head[1] == 'M'))) return false;
  const auto number = [&](const unsigned char* p, unsigned int n) {
    std::uint32_t v = 0;
    for (unsigned int k = 0; k < n; ++k) v |= static_cast<std::uint32_t>(p[is_big_endian ? n - 1 - k : k]) << (8 * k);
    return v;
  };
  if (number(head + 2, 2) != 42) return false;
  const std::uint32_t ifd = number(head + 4, 4);
  unsigned char count_bytes[2];
  if (ifd + 2ULL > size || fseeko(in.f, ifd, SEEK_SET) || std::fread(count_bytes, 1, 2, in.f) != 2) return false;
  const unsigned int count = number(count_bytes, 2);
  if (ifd + 2ULL + 12ULL * count > size) return false;
  std::vector<unsigned char> entries(12 * static_cast<std::size_t>(count));
  if (std::fread(entries.data(), 1, entries.size(), in.f) != entries.size()) return false;
  // The values of each tag (SHORT or LONG ones), read in the entry or at
  // the offset it holds.
  std::map<unsigned int, std::vector<std::uint32_t>> tags;
  for (unsigned int k = 0; k < count; ++k) {
    const unsigned char* const e = entries.data() + 12 * static_cast<std::size_t>(k);
    const unsigned int tag = number(e, 2), type = number(e + 2, 2);
    const std::uint32_t n = number(e + 4, 4);
    if (type != 3 && type != 4) {
      tags[tag];  // present, values not read
      continue;
    }
    const unsigned int width = type == 3 ? 2 : 4;
    if (n > (1u << 24) || static_cast<std::uint64_t>(n) * width > size) return false;
    std::vector<unsigned char> bytes(static_cast<std::size_t>(n) * width);
    if (bytes.size() <= 4) {
      std::memcpy(bytes.data(), e + 8, bytes.size());
    } else {
      const std::uint32_t at = number(e + 8, 4);
      if (at + static_cast<std::uint64_t>(bytes.size()) > size || fseeko(in.f, at, SEEK_SET) ||
          std::fread(bytes.data(), 1, bytes.size(), in.f) != bytes.size())
        return false;
    }
    std::vector<std::uint32_t>& values = tags[tag];
    for (std::uint32_t i = 0; i < n; ++i) values.push_back(number(bytes.data() + width * i, width));
  }
  const auto one = [&](unsigned int tag, std::uint32_t absent) -> std::int64_t {
    const auto t = tags.find(tag);
    if (t == tags.end()) return absent;
    return t->second.empty() ? -1 : t->second[0];
  };
  const auto all = [&](unsigned int tag, std::uint32_t value, std::uint32_t absent) {
    const auto t = tags.find(tag);
    if (t == tags.end()) return value == absent;
    if (t->second.empty()) return false;
    for (const std::uint32_t v : t->second)
      if (v != value) return false;
    return true;
  };
  const std::int64_t w = one(256, 0), h = one(257, 0), spp = one(277, 1), photometric = one(262, 99);
  const std::int64_t bits = one(258, 1), format = one(339, 1);
  // What this reader takes: no compression, predictor, tiles, planes apart
  // or orientation but top-left; grey (black is zero) or RGB; 8, 16 or
  // 32-bit samples, integers of 8 and 16 bits, floats of 32.
  if (w <= 0 || h <= 0 || spp < 1 || spp > 4 || one(259, 1) != 1 || one(317, 1) != 1 || one(284, 1) != 1 ||
      one(274, 1) != 1 || tags.count(322) || tags.count(324) || !(photometric == 1 || (photometric == 2 && spp >= 3)))
    return false;
  if (!all(258, static_cast<std::uint32_t>(bits), 1) || !all(339, static_cast<std::uint32_t>(format), 1)) return false;
  if (!((format == 1 && (bits == 8 || bits == 16)) || (format == 3 && bits == 32))) return false;
  // Channels beyond the colours are alpha only (grey and alpha, RGBA).
  if (spp != (photometric == 1 ? 1 : 3) && spp != (photometric == 1 ? 2 : 4)) return false;
  const auto offsets = tags.find(273), counts = tags.find(279);
  if (offsets == tags.end() || counts == tags.end() || offsets->second.size() != counts->second.size()) return false;
  const std::int64_t rows_per_strip = one(278, 0xFFFFFFFFu);
  if (rows_per_strip <= 0) return false;
  const unsigned int uw = static_cast<unsigned int>(w), uh = static_cast<unsigned int>(h),
                     channels = static_cast<unsigned int>(spp), sample = static_cast<unsigned int>(bits / 8);
  uint64 values = 0;
  if (!detail::checked_values(uw, uh, 1, channels, values)) return false;
  const uint64 row_bytes = static_cast<uint64>(uw) * channels * sample;
  const uint64 strip_rows = static_cast<uint64>(rows_per_strip) < uh ? static_cast<uint64>(rows_per_strip) : uh;
  const uint64 strips = (uh + strip_rows - 1) / strip_rows;
  if (offsets->second.size() != strips || row_bytes * strip_rows > (1ULL << 31)) return false;
  Kelm<float> res(uw, uh, 1, channels);
  const uint64 plane = static_cast<uint64>(uw) * uh;
  std::vector<unsigned char> buffer(static_cast<std::size_t>(row_bytes * strip_rows));
  const bool swaps = is_big_endian;
  for (uint64 s = 0; s < strips; ++s) {
    const uint64 y0 = s * strip_rows, n = uh - y0 < strip_rows ? uh - y0 : strip_rows;
    const std::size_t length = static_cast<std::size_t>(row_bytes * n);
    const std::uint32_t at = offsets->second[static_cast<std::size_t>(s)];
    if (counts->second[static_cast<std::size_t>(s)] < length || at + static_cast<std::uint64_t>(length) > size ||
        fseeko(in.f, at, SEEK_SET) || std::fread(buffer.data(), 1, length, in.f) != length)
      return false;
    for (uint64 r = 0; r < n; ++r) {
      const unsigned char* const row = buffer.data() + static_cast<std::size_t>(row_bytes * r);
      float* const out = res.data + (y0 + r) * uw;
      for (unsigned int c = 0; c < channels; ++c) {
        float* const o = out + c * plane;
        if (sample == 1) {
          for (unsigned int x = 0; x < uw; ++x) o[x] = row[static_cast<std::size_t>(x) * channels + c];
        } else if (sample == 2) {
          for (unsigned int x = 0; x < uw; ++x) {
            const unsigned char* const p = row + (static_cast<std::size_t>(x) * channels + c) * 2;
            o[x] = static_cast<float>(swaps ? (p[0] << 8 | p[1]) : (p[1] << 8 | p[0]));
          }
        } else {
          for (unsigned int x = 0; x < uw; ++x) {
            const unsigned char* const p = row + (static_cast<std::size_t>(x) * channels + c) * 4;
            const std::uint32_t u = swaps ? static_cast<std::uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]
                                          : static_cast<std::uint32_t>(p[3]) << 24 | p[2] << 16 | p[1] << 8 | p[0];
            std::memcpy(o + x, &u, 4);
          }
        }
      }
    }
  }
  res.move_to(img);
  return true;
}

}  // namespace tiff_codec
}  // namespace formats
}  // namespace kelm
}  // namespace kelm_library

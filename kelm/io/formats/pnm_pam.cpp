// PAM files as the converters hand their images over: the header's fields,
// then the samples, row by row.
#include "kelm/io/formats/pnm_pam.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kelm/io/formats/format_detail.h"

namespace kelm_library {
namespace kelm {
namespace formats {
namespace pam {

bool read_header(std::FILE* f, Header& h) {
  char line[256];
  if (!std::fgets(line, sizeof(line), f) || std::strncmp(line, "P7", 2)) return false;
  for (unsigned int n = 0; n < 64 && std::fgets(line, sizeof(line), f); ++n) {
    char word[64] = {}, value[128] = {};
    const int k = std::sscanf(line, "%63s %127s", word, value);
    if (k < 1 || word[0] == '#') continue;
    const std::string w(word);
    if (w == "ENDHDR") return h.width && h.height && h.depth && h.depth <= 5 && h.maxval && h.maxval <= 65535;
    if (k < 2) continue;
    char* end = nullptr;
    const unsigned long v = std::strtoul(value, &end, 10);
    const unsigned int u = v > 0xFFFFFFFFul ? 0 : static_cast<unsigned int>(v);
    if (w == "WIDTH") h.width = u;
    else if (w == "HEIGHT") h.height = u;
    else if (w == "DEPTH") h.depth = u;
    else if (w == "MAXVAL") h.maxval = u;
    else if (w == "TUPLTYPE") h.tupltype = value;
  }
  return false;
}

bool read_samples(std::FILE* f, const Header& h, unsigned int channels, Kelm<float>& img) {
  const uint64 plane = static_cast<uint64>(h.width) * h.height;
  if (h.tupltype == "BLACKANDWHITE_PACKED") {
    img.assign(h.width, h.height, 1, 1);
    std::vector<unsigned char> row((h.width + 7) / 8);
    for (unsigned int y = 0; y < h.height; ++y) {
      if (std::fread(row.data(), 1, row.size(), f) != row.size()) return false;
      float* const out = img.data + static_cast<uint64>(y) * h.width;
      for (unsigned int x = 0; x < h.width; ++x) out[x] = (row[x / 8] >> (7 - x % 8)) & 1 ? 0.0f : 255.0f;
    }
    return plane > 0;
  }
  const bool is_cmyk = h.tupltype.compare(0, 4, "CMYK") == 0 && h.depth >= 4;
  const unsigned int bytes = h.maxval > 255 ? 2 : 1;
  const std::uint64_t row = std::uint64_t(h.width) * h.depth * bytes;
  uint64 values = 0;
  if (!detail::checked_values(h.width, h.height, 1, h.depth, values)) return false;
  const double scale = (h.maxval > 255 ? 65535.0 : 255.0) / h.maxval;
  img.assign(h.width, h.height, 1, channels);
  // Rows read about 1 MB at a time.
  const unsigned int block = row >= (1u << 20) ? 1 : static_cast<unsigned int>((1u << 20) / row);
  std::vector<unsigned char> rows(static_cast<std::size_t>(row * block));
  // Sample to value: a table of every sample value.
  std::vector<float> table(std::size_t(h.maxval) + 1);
  for (unsigned int v = 0; v <= h.maxval; ++v)
    table[v] = h.maxval == 255 || h.maxval == 65535 ? float(v) : float(std::floor(v * scale + 0.5));
  for (unsigned int y = 0; y < h.height; ++y) {
    if (y % block == 0) {
      const unsigned int n = h.height - y < block ? h.height - y : block;
      const std::size_t size = static_cast<std::size_t>(row * n);
      if (std::fread(rows.data(), 1, size, f) != size) return false;
    }
    const unsigned char* const buffer = rows.data() + static_cast<std::size_t>(row * (y % block));
    float* const out = img.data + std::uint64_t(y) * h.width;
    const unsigned int d = h.depth;
    const auto sample = [&](unsigned int x, unsigned int c) -> unsigned int {
      const std::size_t at = (std::size_t(x) * d + c) * bytes;
      const unsigned int v = bytes == 2 ? (unsigned(buffer[at]) << 8) | buffer[at + 1] : buffer[at];
      return v > h.maxval ? h.maxval : v;
    };
    if (is_cmyk) {
      for (unsigned int x = 0; x < h.width; ++x) {
        const double k = 1.0 - double(sample(x, 3)) / h.maxval, top = h.maxval > 255 ? 65535.0 : 255.0;
        for (unsigned int c = 0; c < 3 && c < channels; ++c)
          out[c * plane + x] = float(std::floor(top * (1.0 - double(sample(x, c)) / h.maxval) * k + 0.5));
        if (channels > 3) out[3 * plane + x] = table[sample(x, 4)];
      }
      continue;
    }
    for (unsigned int c = 0; c < channels; ++c) {
      const unsigned int from = c;
      float* const o = out + c * plane;
      if (bytes == 1 && h.maxval == 255)
        for (unsigned int x = 0; x < h.width; ++x) o[x] = buffer[std::size_t(x) * d + from];
      else
        for (unsigned int x = 0; x < h.width; ++x) o[x] = table[sample(x, from)];
    }
  }
  return true;
}

}  // namespace pam
}  // namespace formats
}  // namespace kelm
}  // namespace kelm_library

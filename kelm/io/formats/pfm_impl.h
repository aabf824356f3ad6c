// PFM files: 32-bit floats, big-endian as the positive scale of the writer
// says, "Pf" for one channel and "PF" for three. The writer writes rows in
// memory order (the save dispatch hands it a copy mirrored along y); the
// reader puts the file's first row at the bottom. Included only by
// instantiation units.
#pragma once

#include <vector>

#include "kelm/core/files.h"
#include "kelm/core/mutex.h"
#include "kelm/io/formats/format_detail.h"
#include "kelm/io/formats/pnm_impl.h"
#include "kelm/io/native_detail.h"
#include "kelm/io/output_file.h"

namespace kelm_library {

// Converts between images held channel after channel and PFM files, whose colour samples are
// interleaved pixel by pixel. Saving writes a text header, then swapped floats through a bounded
// buffer, and commits the output last. Loading parses the header line by line, checks the
// announced size against the stream, and fills a local image that replaces this one only after the
// whole read succeeds. Depth is not stored, so a loaded image has one slice.
template<typename T>
const Kelm<T>& Kelm<T>::save_pfm(std::FILE* file, const char* filename) const {
  using namespace kelm::formats::detail;
  if (!file && !filename)
    throw KelmArgumentException(KELM_INSTANCE "save_pfm(): Specified filename is (null).", KELM_INSTANCE_ARGS);
  if (is_empty()) {
    kelm::fempty(file, filename);
    return *this;
  }
  if (depth > 1)
    kelm::print_warning(KELM_INSTANCE "save_pfm(): Instance is volumetric, only the first slice will be saved in "
                                      "file '%s'.",
                        KELM_INSTANCE_ARGS, label(filename));
  if (spectrum > 3)
    kelm::print_warning(KELM_INSTANCE "save_pfm(): image instance is multispectral, only the three first channels "
                                      "will be saved in file '%s'.",
                        KELM_INSTANCE_ARGS, label(filename));
  kelm::Output_file out(file, filename, "wb");
  std::FILE* const f = out.stream();
  // Two channels are also written as colour, since the format has no two-channel form.
  const unsigned int nb = spectrum == 1 ? 1 : 3;
  std::fprintf(f, "P%c\n%u %u\n1.0\n", nb == 1 ? 'f' : 'F', width, height);
  // Channels lie a whole volume apart in memory even though one slice is saved. For 4x2 pixels and
  // depth 3, wh is 8 and plane is 24, so pixel 5 of the second channel is at 29.
  const uint64 wh = static_cast<uint64>(width) * height, plane = wh * depth;
  // The buffer is counted in samples and chunk in pixels; the division rounds down so that no
  // pixel is split between two writes. In colour the largest chunk is 349525 pixels, so 2000x1000
  // pixels take five full blocks and one of 252375.
  const uint64 buffer = nb * wh < 1048576 ? nb * wh : 1048576, chunk = buffer / nb;
  std::vector<std::uint32_t> b(static_cast<std::size_t>(buffer));
  const T* const c0 = data;
  const auto bits = [](const T& v) {
    const float x = static_cast<float>(v);
    std::uint32_t u;
    // Copies the bit pattern without converting it: 1.0 is 0x3F800000 and becomes 0x0000803F after
    // the swap.
    std::memcpy(&u, &x, 4);
    return swap32(u);
  };
  for (uint64 i0 = 0; i0 < wh; i0 += chunk) {
    const uint64 n = wh - i0 < chunk ? wh - i0 : chunk;
    for (uint64 i = 0; i < n; ++i) {
      if (nb == 1) {
        b[i] = bits(c0[i0 + i]);
      } else {
        b[3 * i] = bits(c0[i0 + i]);
        b[3 * i + 1] = bits(c0[i0 + i + plane]);
        // A missing third channel is filled with zero bits, which are 0.0 in either byte order.
        b[3 * i + 2] = spectrum > 2 ? bits(c0[i0 + i + 2 * plane]) : 0;
      }
    }
    kelm::fwrite(b.data(), static_cast<std::size_t>(nb * n), f);
  }
  out.commit();
  return *this;
}

template<typename T>
Kelm<T>& Kelm<T>::load_pfm(std::FILE* file, const char* filename) {
  using namespace kelm::formats::detail;
  using namespace kelm::formats::pnm_detail;
  if (!file && !filename)
    throw KelmArgumentException(KELM_INSTANCE "load_pfm(): Specified filename is (null).", KELM_INSTANCE_ARGS);
  std::FILE* const nfile = file ? file : kelm::fopen(filename, "rb");
  kelm::native_detail::Stream_guard guard(nfile, !file);
  std::vector<char> line(16384, 0);
  const unsigned int line_size = static_cast<unsigned int>(line.size());
  read_significant_line(nfile, line.data(), line_size, false);
  char type = 0;
  if (kelm::locked_sscanf(line.data(), " P%c", &type) != 1) {
    guard.close();
    throw KelmIOException(KELM_INSTANCE "load_pfm(): PFM header not found in file '%s'.", KELM_INSTANCE_ARGS,
                          label(filename));
  }
  read_significant_line(nfile, line.data(), line_size, true);
  int w = 0, h = 0;
  if (kelm::locked_sscanf(line.data(), " %d %d", &w, &h) != 2) {
    guard.close();
    throw KelmIOException(KELM_INSTANCE "load_pfm(): WIDTH and HEIGHT fields are undefined in file '%s'.",
                          KELM_INSTANCE_ARGS, label(filename));
  }
  // Sizes are parsed as signed so that a negative one is refused here; cast to unsigned, -1 would
  // become 4294967295.
  if (w < 0 || h < 0) {
    guard.close();
    throw KelmIOException(KELM_INSTANCE "load_pfm(): Invalid image dimensions (%d,%d) in file '%s'.",
                          KELM_INSTANCE_ARGS, w, h, label(filename));
  }
  read_significant_line(nfile, line.data(), line_size, true);
  double scale = 0;
  if (kelm::locked_sscanf(line.data(), "%lf", &scale) != 1) {
    // A missing scale is not fatal: 0 makes is_big false below, so the samples are read without a
    // swap.
    scale = 0;
    kelm::print_warning(KELM_INSTANCE "load_pfm(): SCALE field is undefined in file '%s'.", KELM_INSTANCE_ARGS,
                        label(filename));
  }
  // This byte must be consumed before remaining_bytes is called, because the length check and the
  // pixel source both start after it.
  std::getc(nfile);
  // Any type letter other than F is read as one channel.
  const unsigned int nb = type == 'F' ? 3 : 1;
  const unsigned int uw = static_cast<unsigned int>(w), uh = static_cast<unsigned int>(h);
  uint64 n = 0;
  if (!checked_values(uw, uh, 1, nb, n)) {
    guard.close();
    throw KelmIOException(KELM_INSTANCE "load_pfm(): Image dimensions (%u,%u,1,%u) in file '%s' exceed the size "
                                        "limit.",
                          KELM_INSTANCE_ARGS, uw, uh, nb, label(filename));
  }
  Kelm<T> res;
  if (n) {
    const std::int64_t remaining = remaining_bytes(nfile);
    // A negative remaining means the length is unknown, and the test is left to the source below.
    // A 10x10 colour image needs 1200 bytes.
    if (remaining >= 0 && 4 * n > static_cast<uint64>(remaining)) {
      guard.close();
      throw KelmIOException(KELM_INSTANCE "load_pfm(): File '%s' holds less data than its header announces.",
                            KELM_INSTANCE_ARGS, label(filename));
    }
    Data_source source(nfile, remaining, 4 * n);
    if (!source.is_complete()) {
      guard.close();
      throw KelmIOException(KELM_INSTANCE "load_pfm(): File '%s' holds less data than its header announces.",
                            KELM_INSTANCE_ARGS, label(filename));
    }
    // Pixels are allocated only after the length checks, so a short file with large announced
    // sizes fails first.
    res.assign(uw, uh, 1, nb);
    const bool is_big = scale > 0;
    const uint64 row_values = static_cast<uint64>(nb) * uw, wh = static_cast<uint64>(uw) * uh;
    // The callback relies on blocks of whole rows. With 100 colour pixels a row is 1200 bytes, so
    // at 2400 gives r0 = 2, which lands on y = 7 in an image 10 rows high.
    const bool is_read = source.feed(4 * row_values, [&](const unsigned char* src, uint64 len, uint64 at) {
      const uint64 r0 = at / (4 * row_values), rows = len / (4 * row_values);
      for (uint64 r = 0; r < rows; ++r) {
        const uint64 y = uh - 1 - (r0 + r);  // the file's first row is the bottom one
        const unsigned char* const row = src + 4 * row_values * r;
        for (uint64 i = 0; i < row_values; ++i) {
          std::uint32_t u;
          std::memcpy(&u, row + 4 * i, 4);
          if (is_big) u = swap32(u);
          float v;
          std::memcpy(&v, &u, 4);
          // Sample 7 of a colour row belongs to x = 2, channel 1.
          const uint64 x = i / nb, c = i % nb;
          res.data[x + uw * y + wh * c] = static_cast<T>(v);
        }
      }
    });
    if (!is_read) {
      guard.close();
      throw KelmIOException(KELM_INSTANCE "load_pfm(): File '%s' holds less data than its header announces.",
                            KELM_INSTANCE_ARGS, label(filename));
    }
  }
  guard.close();
  res.move_to(*this);
  return *this;
}

}  // namespace kelm_library

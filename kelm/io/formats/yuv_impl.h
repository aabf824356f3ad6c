// Raw YUV video: headerless 8-bit frames, each its Y plane then its Cb and
// Cr planes, with 4:2:0, 4:2:2 or 4:4:4 chroma subsampling. The writers make
// one frame per image of a list (or per slice of an image), of the first
// image's size; the reader appends frames of a given size to a float list.
// Included only by instantiation units.
#pragma once

#include <cerrno>
#include <vector>

#include "kelm/core/files.h"
#include "kelm/io/formats/format_detail.h"
#include "kelm/io/formats/volume_detail.h"
#include "kelm/io/output_file.h"

namespace kelm_library {

namespace kelm {
namespace formats {
namespace yuv_detail {

inline bool is_chroma(unsigned int chroma) { return chroma == 420 || chroma == 422 || chroma == 444; }

// A frame of W x H x 1 x 3 bytes made of an image: its values cut to
// 0..255 (and truncated), anchored at the top-left corner, cut or padded
// with zeros, its first slice only; one channel repeated in all three, a
// missing third channel 0, channels past the third dropped.
template<typename T> Kelm<unsigned char> frame_of(const Kelm<T>& img, unsigned int W, unsigned int H) {
  Kelm<unsigned char> frame(W, H, 1, 3, 0);
  if (img.is_empty()) return frame;
  const unsigned int w = img.width < W ? img.width : W, h = img.height < H ? img.height : H;
  const uint64 plane = static_cast<uint64>(img.width) * img.height * img.depth, WH = static_cast<uint64>(W) * H;
  for (unsigned int c = 0; c < 3; ++c) {
    const unsigned int source = img.spectrum == 1 ? 0 : c;
    if (source >= img.spectrum) continue;
    const T* const channel = img.data + plane * source;
    unsigned char* const out = frame.data + WH * c;
    for (unsigned int y = 0; y < h; ++y) {
      const T* const row = channel + static_cast<uint64>(img.width) * y;
      unsigned char* const dst = out + static_cast<uint64>(W) * y;
      for (unsigned int x = 0; x < w; ++x) dst[x] = detail::sample8(row[x]);
    }
  }
  return frame;
}

// Moves forward by n bytes: a seek, or reading on a stream that cannot seek.
// False when the stream ends first (or n is beyond what a seek takes).
inline bool skip_forward(std::FILE* f, unsigned __int128 n) {
  if (!n) return true;
  if (n > static_cast<unsigned __int128>(INT64_MAX)) return false;
  errno = 0;
  if (!fseeko(f, static_cast<off_t>(n), SEEK_CUR)) return true;
  if (errno != ESPIPE) return false;
  char buffer[65536];
  while (n) {
    const std::size_t len = n < sizeof(buffer) ? static_cast<std::size_t>(n) : sizeof(buffer);
    if (std::fread(buffer, 1, len, f) != len) return false;
    n -= len;
  }
  return true;
}

}  // namespace yuv_detail
}  // namespace formats
}  // namespace kelm

template<typename T>
const KelmList<T>& KelmList<T>::save_yuv(std::FILE* file, const char* filename, unsigned int chroma_subsampling,
                                         bool is_rgb) const {
  using namespace kelm::formats::detail;
  using namespace kelm::formats::yuv_detail;
  if (!file && !filename)
    throw KelmArgumentException(KELM_LIST_INSTANCE "save_yuv(): Specified filename is (null).",
                                KELM_LIST_INSTANCE_ARGS);
  if (!is_chroma(chroma_subsampling))
    throw KelmArgumentException(KELM_LIST_INSTANCE "save_yuv(): Specified chroma subsampling %u is invalid, for file "
                                                   "'%s'.",
                                KELM_LIST_INSTANCE_ARGS, chroma_subsampling, label(filename));
  if (is_empty()) {
    kelm::fempty(file, filename);
    return *this;
  }
  // The first image gives the frame size: without one, nothing is written.
  const Kelm<T>& first = data[0];
  if (first.is_empty())
    throw KelmArgumentException(KELM_LIST_INSTANCE "save_yuv(): First image [0] is empty, for file '%s' (it gives "
                                                   "the frame size).",
                                KELM_LIST_INSTANCE_ARGS, label(filename));
  const unsigned int W = first.width + (chroma_subsampling != 444 && (first.width & 1) ? 1 : 0),
                     H = first.height + (chroma_subsampling == 420 && (first.height & 1) ? 1 : 0);
  const unsigned int CW = chroma_subsampling == 444 ? W : W / 2, CH = chroma_subsampling == 420 ? H / 2 : H;
  const uint64 WH = static_cast<uint64>(W) * H;
  kelm::Output_file out(file, filename, "wb");
  std::FILE* const f = out.stream();
  std::vector<unsigned char> chroma;
  for (unsigned int l = 0; l < width; ++l) {
    Kelm<unsigned char> frame = frame_of(data[l], W, H);
    if (is_rgb) frame.RGBtoYCbCr();
    if (chroma_subsampling == 444) {
      kelm::fwrite(frame.data, static_cast<std::size_t>(3 * WH), f);
      continue;
    }
    kelm::fwrite(frame.data, static_cast<std::size_t>(WH), f);
    // The chroma planes reduced by moving averages, x first, then y, each
    // pass truncated.
    chroma.resize(static_cast<std::size_t>(2ULL * CW * CH));
    for (unsigned int c = 1; c < 3; ++c) {
      const unsigned char* const plane = frame.data + WH * c;
      unsigned char* const dst = chroma.data() + static_cast<uint64>(CW) * CH * (c - 1);
      for (unsigned int j = 0; j < CH; ++j)
        for (unsigned int i = 0; i < CW; ++i) {
          const unsigned char* const p = plane + static_cast<uint64>(W) * (chroma_subsampling == 420 ? 2 * j : j) + 2 * i;
          const unsigned int top = (p[0] + p[1]) / 2;
          dst[static_cast<uint64>(CW) * j + i] =
              static_cast<unsigned char>(chroma_subsampling == 420 ? (top + (p[W] + p[W + 1]) / 2) / 2 : top);
        }
    }
    kelm::fwrite(chroma.data(), chroma.size(), f);
  }
  out.commit();
  return *this;
}

template<typename T>
const Kelm<T>& Kelm<T>::save_yuv(const char* filename, unsigned int chroma_subsampling, bool is_rgb) const {
  get_split('z', -1).save_yuv(nullptr, filename, chroma_subsampling, is_rgb);
  return *this;
}

template<typename T>
KelmList<T>& KelmList<T>::load_yuv(std::FILE* file, const char* filename, unsigned int size_x, unsigned int size_y,
                                   unsigned int chroma_subsampling, unsigned int first_frame, unsigned int last_frame,
                                   unsigned int step_frame, bool yuv2rgb) {
  using namespace kelm::formats::detail;
  using namespace kelm::formats::volume_detail;
  using namespace kelm::formats::yuv_detail;
  if (!file && !filename)
    throw KelmArgumentException(KELM_LIST_INSTANCE "load_yuv(): Specified filename is (null).",
                                KELM_LIST_INSTANCE_ARGS);
  const char* const name = label(filename);
  if (!is_chroma(chroma_subsampling))
    throw KelmArgumentException(KELM_LIST_INSTANCE "load_yuv(): Specified chroma subsampling '%u' is invalid, for "
                                                   "file '%s'.",
                                KELM_LIST_INSTANCE_ARGS, chroma_subsampling, name);
  uint64 n = 0;
  if (!size_x || !size_y || (chroma_subsampling != 444 && (size_x & 1)) || (chroma_subsampling == 420 && (size_y & 1)) ||
      !checked_values(size_x, size_y, 1, 3, n))
    throw KelmArgumentException(KELM_LIST_INSTANCE "load_yuv(): Specified dimensions (%u,%u) are invalid, for file "
                                                   "'%s'.",
                                KELM_LIST_INSTANCE_ARGS, size_x, size_y, name);
  if (first_frame > last_frame) {
    const unsigned int t = first_frame;
    first_frame = last_frame;
    last_frame = t;
  }
  const uint64 step = step_frame ? step_frame : 1;
  const unsigned int CW = chroma_subsampling == 444 ? size_x : size_x / 2,
                     CH = chroma_subsampling == 420 ? size_y / 2 : size_y;
  const uint64 WH = static_cast<uint64>(size_x) * size_y, chroma_bytes = 2ULL * CW * CH, S = WH + chroma_bytes;
  Owned_file owned;
  std::FILE* const f = file ? file : (owned.f = kelm::fopen(filename, "rb"));
  if (!skip_forward(f, static_cast<unsigned __int128>(first_frame) * S))
    throw KelmIOException(KELM_LIST_INSTANCE "load_yuv(): File '%s' doesn't contain frame number %u.",
                          KELM_LIST_INSTANCE_ARGS, name, first_frame);
  KelmList<T> frames;
  std::vector<unsigned char> luma, chroma;
  uint64 frame = first_frame;
  bool is_short = false;
  for (; frame <= last_frame; frame += step) {
    const uint64 got_luma = read_growing(f, WH, luma);
    const uint64 got_chroma = got_luma == WH ? read_growing(f, chroma_bytes, chroma) : 0;
    if (got_luma < WH || got_chroma < chroma_bytes) {
      if (got_luma + got_chroma)
        kelm::print_warning(KELM_LIST_INSTANCE "load_yuv(): File '%s' contains incomplete data or given image "
                                               "dimensions (%u,%u) are incorrect.",
                            KELM_LIST_INSTANCE_ARGS, name, size_x, size_y);
      is_short = true;
      break;
    }
    // Chroma brought to full size by replication.
    Kelm<unsigned char> img(size_x, size_y, 1, 3);
    std::memcpy(img.data, luma.data(), static_cast<std::size_t>(WH));
    for (unsigned int c = 1; c < 3; ++c) {
      const unsigned char* const plane = chroma.data() + static_cast<uint64>(CW) * CH * (c - 1);
      unsigned char* const out = img.data + WH * c;
      for (unsigned int y = 0; y < size_y; ++y) {
        const unsigned char* const row = plane + static_cast<uint64>(CW) * (chroma_subsampling == 420 ? y / 2 : y);
        unsigned char* const dst = out + static_cast<uint64>(size_x) * y;
        if (chroma_subsampling == 444) std::memcpy(dst, row, size_x);
        else
          for (unsigned int x = 0; x < size_x; ++x) dst[x] = row[x / 2];
      }
    }
    if (yuv2rgb) img.YCbCrtoRGB();
    frames.insert(img);
    if (step > 1 && !skip_forward(f, static_cast<unsigned __int128>(step - 1) * S)) {
      // The frames past the end of the stream are not there.
      frame += step;
      is_short = true;
      break;
    }
  }
  if (is_short) {
    const uint64 g = frame + step;
    if (last_frame != ~0U && g != last_frame)
      kelm::print_warning(KELM_LIST_INSTANCE "load_yuv(): Frame %d not reached since only %u frames were found in "
                                             "file '%s'.",
                          KELM_LIST_INSTANCE_ARGS, static_cast<int>(last_frame), static_cast<unsigned int>(g - 1),
                          name);
  }
  owned.close();
  frames.move_to(*this, width);
  return *this;
}

}  // namespace kelm_library

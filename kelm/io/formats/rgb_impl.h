// Raw RGB and RGBA files: the first slice as interleaved bytes, three or four
// per pixel, values cut to 0..255; no header. Included only by
// instantiation units.
#pragma once

#include "kelm/core/files.h"
#include "kelm/io/formats/format_detail.h"
#include "kelm/io/output_file.h"

namespace kelm_library {

namespace kelm {
namespace formats {
namespace rgb_detail {

// Writes the first slice of img as k bytes per pixel (3 or 4), channels
// mapped as the raw RGB and RGBA files map them.
template<typename T> void write_interleaved(const Kelm<T>& img, std::FILE* f, unsigned int k) {
  const uint64 wh = static_cast<uint64>(img.width) * img.height, plane = wh * img.depth;
  Kelm<unsigned char> bytes(k, img.width, img.height, 1);  // the library's error if it cannot be had
  unsigned char* const b = bytes.data;
  const T* const c0 = img.data;
  for (uint64 i = 0; i < wh; ++i) {
    const unsigned char r = detail::sample8(c0[i]);
    unsigned char* const p = b + k * i;
    if (img.spectrum == 1) {
      p[0] = p[1] = p[2] = r;
    } else {
      p[0] = r;
      p[1] = detail::sample8(c0[i + plane]);
      p[2] = img.spectrum > 2 ? detail::sample8(c0[i + 2 * plane]) : 0;
    }
    if (k == 4) p[3] = img.spectrum > 3 ? detail::sample8(c0[i + 3 * plane]) : 255;
  }
  kelm::fwrite(b, static_cast<std::size_t>(k * wh), f);
}

}  // namespace rgb_detail
}  // namespace formats
}  // namespace kelm

template<typename T>
const Kelm<T>& Kelm<T>::save_rgb(std::FILE* file, const char* filename) const {
  if (!file && !filename)
    throw KelmArgumentException(KELM_INSTANCE "save_rgb(): Specified filename is (null).", KELM_INSTANCE_ARGS);
  if (is_empty()) {
    kelm::fempty(file, filename);
    return *this;
  }
  if (spectrum != 3)
    kelm::print_warning(KELM_INSTANCE "save_rgb(): image instance has not exactly 3 channels, for file '%s'.",
                        KELM_INSTANCE_ARGS, kelm::formats::detail::label(filename));
  kelm::Output_file out(file, filename, "wb");
  kelm::formats::rgb_detail::write_interleaved(*this, out.stream(), 3);
  out.commit();
  return *this;
}

template<typename T>
const Kelm<T>& Kelm<T>::save_rgba(std::FILE* file, const char* filename) const {
  if (!file && !filename)
    throw KelmArgumentException(KELM_INSTANCE "save_rgba(): Specified filename is (null).", KELM_INSTANCE_ARGS);
  if (is_empty()) {
    kelm::fempty(file, filename);
    return *this;
  }
  if (spectrum != 4)
    kelm::print_warning(KELM_INSTANCE "save_rgba(): image instance has not exactly 4 channels, for file '%s'.",
                        KELM_INSTANCE_ARGS, kelm::formats::detail::label(filename));
  kelm::Output_file out(file, filename, "wb");
  kelm::formats::rgb_detail::write_interleaved(*this, out.stream(), 4);
  out.commit();
  return *this;
}

}  // namespace kelm_library

// OpenEXR by the library's own codec (exr_codec.h): the first slice as
// 32-bit floats, alpha kept. Included only by instantiation units.
#pragma once

#include <cstring>
#include <type_traits>

#include "kelm/core/files.h"
#include "kelm/io/formats/exr_codec.h"

namespace kelm_library {

// Hands the codec's write() a float image of one slice: the instance's own values when they
// already have that form, else a converted copy; an empty instance never reaches the codec.
template<typename T>
const Kelm<T>& Kelm<T>::save_exr(const char* filename) const {
  if (!filename)
    throw KelmArgumentException(KELM_INSTANCE "save_exr(): Specified filename is (null).", KELM_INSTANCE_ARGS);
  if (is_empty()) {
    kelm::fempty(nullptr, filename);
    return *this;
  }
  if (depth > 1)
    kelm::print_warning(KELM_INSTANCE "save_exr(): Instance is volumetric, only the first slice will be saved in "
                                      "file '%s'.",
                        KELM_INSTANCE_ARGS, filename);
  const unsigned int channels = spectrum < 4 ? spectrum : 4;
  // Widening width first keeps the product from overflowing 32 bits. A 4 x 3 x 2 image has plane
  // 12 and stride 24, so channel 1 starts at 24 in data but at 12 in slice.
  const uint64 plane = static_cast<uint64>(width) * height, stride = plane * depth;
  if constexpr (std::is_same<T, float>::value) {
    // At depth 1 stride equals plane, so the leading channels already lie as the writer needs
    // them.
    if (depth == 1) {
      kelm::formats::exr_codec::write(Kelm<float>(data, width, height, 1, channels, true), filename);
      return *this;
    }
  }
  Kelm<float> slice(width, height, 1, channels);
  for (unsigned int c = 0; c < channels; ++c)
    for (uint64 i = 0; i < plane; ++i) slice.data[c * plane + i] = static_cast<float>(data[c * stride + i]);
  kelm::formats::exr_codec::write(slice, filename);
  return *this;
}

}  // namespace kelm_library

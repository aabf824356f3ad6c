// Conversions between images of different pixel types: the converting
// constructors, assign and move_to. A converted image always owns its values.
// Included only by instantiation units.
#pragma once

#include <type_traits>

#include "kelm/core/convert_vectors.h"
#include "kelm/core/image_impl.h"

namespace kelm_library {

namespace kelm {
namespace image_detail {
// One pass over a contiguous buffer, value by value in index order; the
// pairs that the processor converts lane by lane with the same results go
// to the vector forms.
template<typename T, typename t> inline void convert_values(T* dst, const t* src, uint64 n) {
  // 8- and 16-bit integers, and int: the low bits of the 32-bit truncation.
  constexpr bool is_low_bits_target = std::is_integral<T>::value && !std::is_same<T, bool>::value &&
                                      (sizeof(T) <= 2 || (sizeof(T) == 4 && std::is_signed<T>::value));
  // Integers that floats and doubles hold exactly, and int.
  constexpr bool is_small_integer = std::is_integral<t>::value && !std::is_same<t, bool>::value &&
                                    (sizeof(t) <= 2 || (sizeof(t) == 4 && std::is_signed<t>::value));
  // The case is chosen at compile time, so each pair of types compiles to one branch. As an
  // example of the low bits, 300.7 for an unsigned 8-bit target truncates to 300 and keeps 300 -
  // 256 = 44. Targets of unsigned int, bool or 64-bit integers fail this test and take the loop at
  // the end.
  if constexpr (std::is_floating_point<t>::value && is_low_bits_target) {
    convert_vectors::to_low_bits(src, n, dst, sizeof(T));
  } else if constexpr ((std::is_same<T, float>::value || std::is_same<T, double>::value) && is_small_integer) {
    convert_vectors::integers_to(src, sizeof(t), std::is_signed<t>::value, n, dst);
  } else if constexpr (std::is_same<T, double>::value && std::is_same<t, float>::value) {
    convert_vectors::widen(src, n, dst);
  } else if constexpr (std::is_same<T, float>::value && std::is_same<t, double>::value) {
    convert_vectors::narrow(src, n, dst);
  } else {
    // Integer to integer pairs also end here, as do sources of bool, unsigned int or 64-bit
    // integers.
    for (uint64 i = 0; i < n; ++i) dst[i] = kelm::cast<T>(src[i]);
  }
}
}  // namespace image_detail
}  // namespace kelm

// An empty source gives an empty image, not an error.
template<typename T> template<typename t>
Kelm<T>::Kelm(const Kelm<t>& img) : width(0), height(0), depth(0), spectrum(0), is_shared(false), data(nullptr) {
  const uint64 n = img.size();
  if (!img.data || !n) return;
  allocate("Kelm", img.width, img.height, img.depth, img.spectrum);
  // The sizes are set only after allocate has returned: it fills in data alone, and on failure it
  // raises with all fields zeroed.
  width = img.width; height = img.height; depth = img.depth; spectrum = img.spectrum;
  kelm::image_detail::convert_values(data, img.data, n);
}

template<typename T> template<typename t>
Kelm<T>::Kelm(const Kelm<t>& img, bool shared)
    : width(0), height(0), depth(0), spectrum(0), is_shared(false), data(nullptr) {
  // The parameter is called shared because KELM_INSTANCE_ARGS reads the member is_shared, which a
  // parameter of that name would hide. The fields are already initialised here, so the message
  // shows zero sizes and a null buffer.
  if (shared)
    throw KelmArgumentException(KELM_INSTANCE "Kelm(): Invalid construction request of a shared instance from a "
                                              "Kelm<%s> image (%u,%u,%u,%u,%p) (pixel types are different).",
                                KELM_INSTANCE_ARGS, Kelm<t>::pixel_type(), img.width, img.height, img.depth,
                                img.spectrum, static_cast<const void*>(img.data));
  const uint64 n = img.size();
  if (!img.data || !n) return;
  allocate("Kelm", img.width, img.height, img.depth, img.spectrum);
  width = img.width; height = img.height; depth = img.depth; spectrum = img.spectrum;
  kelm::image_detail::convert_values(data, img.data, n);
}

template<typename T> template<typename t>
Kelm<T>::Kelm(const t* values, unsigned int size_x, unsigned int size_y, unsigned int size_z, unsigned int size_c,
              bool shared)
    : width(0), height(0), depth(0), spectrum(0), is_shared(false), data(nullptr) {
  if (shared)
    throw KelmArgumentException(KELM_INSTANCE "Kelm(): Invalid construction request of a (%u,%u,%u,%u) shared "
                                              "instance from a (%s*) buffer (pixel types are different).",
                                KELM_INSTANCE_ARGS, size_x, size_y, size_z, size_c, Kelm<t>::pixel_type());
  uint64 n = 0;
  if (!values) return;
  // On overflow checked_size returns false and leaves n at 0, so n alone cannot tell an empty
  // request from an oversized one. Four sizes of 65536 give 2^64 values: the request goes on to
  // allocate, which raises, and is not taken for an empty image.
  if (kelm::checked_size(size_x, size_y, size_z, size_c, n) && !n) return;
  allocate("Kelm", size_x, size_y, size_z, size_c);
  width = size_x; height = size_y; depth = size_z; spectrum = size_c;
  kelm::image_detail::convert_values(data, values, n);
}

template<typename T> template<typename t>
Kelm<T>& Kelm<T>::assign(const t* values, unsigned int size_x, unsigned int size_y, unsigned int size_z,
                         unsigned int size_c, bool shared) {
  if (shared)
    throw KelmArgumentException(KELM_INSTANCE "assign(): Invalid assignment request of shared instance from (%s*) "
                                              "buffer(pixel types are different).",
                                KELM_INSTANCE_ARGS, Kelm<t>::pixel_type());
  uint64 n = 0;
  const bool fits = kelm::checked_size(size_x, size_y, size_z, size_c, n);
  // As in the constructor, an overflowing request passes this test and is refused by the assign of
  // sizes below.
  if (!values || (fits && !n)) return assign();
  // Keeps the present buffer when the value count is unchanged, even a borrowed one; a shared
  // image refuses any other count.
  assign(size_x, size_y, size_z, size_c);
  kelm::image_detail::convert_values(data, values, n);
  return *this;
}

template<typename T> template<typename t>
Kelm<t>& Kelm<T>::move_to(Kelm<t>& img) {
  if (is_empty()) {
    img.assign();
  } else {
    // If img is shared, the values go into its borrowed buffer: a 4x3 image fits one of 6x2, as
    // both hold 12 values. Another count raises here, before this image has been emptied.
    img.assign(width, height, depth, spectrum);
    kelm::image_detail::convert_values(img.data, data, size());
  }
  // Frees the source buffer only now that its values are converted; a shared source merely lets go
  // of it.
  assign();
  return img;
}

}  // namespace kelm_library

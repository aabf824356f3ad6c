// Small value operations of Kelm<T>: byte-order reversal through a named
// type, fills, setting one value, evenly spaced sequences and the one-pass
// maximum and minimum. Included only by instantiation units.
#pragma once

#include <algorithm>
#include <cstring>

#include "kelm/core/byte_order.h"
#include "kelm/core/image_convert_impl.h"

namespace kelm_library {

namespace kelm {
namespace image_detail {

// Works on pixel values either in the image's own buffer or in a new image. The constructor and
// the byte reversal write in place, while the filling and value-setting members build a separate
// result and leave their source alone. Byte reversal picks a value type by name, then swaps
// directly when that type is the pixel type and otherwise goes through a converted temporary. The
// combined maximum and minimum search needs a non-empty image and returns a reference into the
// buffer.
template<typename V> inline void reverse_bytes(V* p, uint64 n) { byte_order::reverse_each(p, n, sizeof(V)); }

// Converts the values to V, reverses the bytes of each converted value and
// converts them back into img (which keeps its buffer).
template<typename T, typename V> inline void reverse_through(Kelm<T>& img) {
  if constexpr (std::is_same<T, V>::value) {
    reverse_bytes(img.data, img.size());
  } else {
    // For a float pixel 1.0 reversed as unsigned short, the temporary holds 1, the swap gives 256,
    // and the pixel becomes 256.0.
    Kelm<V> tmp(img);
    reverse_bytes(tmp.data, tmp.size());
    tmp.move_to(img);
  }
}

}  // namespace image_detail
}  // namespace kelm

// Delegating to the default constructor completes the object first, so the destructor still runs
// if the body throws. Too few values throw and surplus ones are ignored: a 2x2x1x1 image rejects
// three values and leaves a fifth unused.
template<typename T>
Kelm<T>::Kelm(unsigned int size_x, unsigned int size_y, unsigned int size_z, unsigned int size_c,
              std::initializer_list<double> values)
    : Kelm() {
  assign(size_x, size_y, size_z, size_c);
  const uint64 n = size();
  if (!n) return;
  if (values.size() < n) {
    const uint64 given = values.size();
    assign();
    throw KelmArgumentException(KELM_INSTANCE "Kelm(): Invalid number of values (%lu) for image (%u,%u,%u,%u).",
                                KELM_INSTANCE_ARGS, static_cast<unsigned long>(given), size_x, size_y, size_z,
                                size_c);
  }
  T* p = data;
  for (const double v : values) {
    // Tested before the write, so a longer list stops exactly at the end of the buffer.
    if (p == data + n) break;
    *p++ = kelm::cast<T>(v);
  }
}

template<typename T>
Kelm<T>& Kelm<T>::reverse_byte_order(const char* name) {
  if (is_empty()) return *this;
  using namespace kelm::image_detail;
  // A null name matches nothing and never reaches strcmp, which needs valid strings; such a call
  // ends in the last branch below.
  const auto is = [name](const char* a, const char* b = nullptr) {
    return name && (!std::strcmp(name, a) || (b && !std::strcmp(name, b)));
  };
  if (is("uchar", "unsigned char")) reverse_through<T, unsigned char>(*this);
  else if (is("char")) reverse_through<T, char>(*this);
  else if (is("ushort", "unsigned short")) reverse_through<T, unsigned short>(*this);
  else if (is("short")) reverse_through<T, short>(*this);
  else if (is("uint", "unsigned int")) reverse_through<T, unsigned int>(*this);
  else if (is("int")) reverse_through<T, int>(*this);
  else if (is("uint64", "unsigned int64")) reverse_through<T, uint64>(*this);
  else if (is("int64")) reverse_through<T, int64>(*this);
  else if (is("double")) reverse_through<T, double>(*this);
  else reverse_bytes(data, size());  // "float" and any other name: the image's own values
  return *this;
}

template<typename T>
Kelm<T> Kelm<T>::get_fill(const T& value) const {
  Kelm<T> res(width, height, depth, spectrum);
  if (res.data) {
    // Zero is all zero bytes for the pixel types, so memset can replace the element loop.
    if (value == T(0)) std::memset(static_cast<void*>(res.data), 0, static_cast<std::size_t>(res.size() * sizeof(T)));
    else std::fill(res.data, res.data + res.size(), value);
  }
  return res;
}

// With five pixels and values a, b, c, repeating gives a, b, c, a, b; without repeating, only the
// first three pixels change. If either image is empty, the result is a plain copy.
template<typename T>
Kelm<T> Kelm<T>::get_fill(const Kelm<T>& values, bool repeat_values) const {
  const uint64 siz = size(), vsiz = values.size();
  if (!data || !siz || !values.data || !vsiz) return Kelm<T>(*this, false);
  if (!repeat_values) {
    Kelm<T> res(*this, false);
    std::memmove(static_cast<void*>(res.data), values.data, static_cast<std::size_t>(std::min(siz, vsiz) * sizeof(T)));
    return res;
  }
  Kelm<T> res(width, height, depth, spectrum);
  // The last block is cut to what remains: with five pixels and three values, offset 3 copies only
  // two.
  for (uint64 off = 0; off < siz; off += vsiz)
    std::memcpy(static_cast<void*>(res.data + off), values.data,
                static_cast<std::size_t>(std::min(vsiz, siz - off) * sizeof(T)));
  return res;
}

// Coordinates outside the image are not an error; the copy is then returned unchanged.
template<typename T>
Kelm<T> Kelm<T>::get_set_value(int x, int y, int z, int c, double value) const {
  Kelm<T> res(*this, false);
  if (x >= 0 && y >= 0 && z >= 0 && c >= 0 && static_cast<unsigned int>(x) < width &&
      static_cast<unsigned int>(y) < height && static_cast<unsigned int>(z) < depth &&
      static_cast<unsigned int>(c) < spectrum)
    res(x, y, z, c) = kelm::cast<T>(value);
  return res;
}

// Returns a column of n values that includes both ends. Working in double lets an unsigned type
// descend: n = 3 from 10 to 0 gives 10, 5, 0.
template<typename T>
Kelm<T> Kelm<T>::linear_sequence(unsigned int n, T a, T b) {
  if (!n) return Kelm<T>();
  Kelm<T> res(1, n, 1, 1);
  // A single value would make the divisor n - 1 zero, so it is handled apart and yields a.
  if (n == 1) {
    res[0] = a;
    return res;
  }
  const double da = static_cast<double>(a), db = static_cast<double>(b), dn = static_cast<double>(n - 1);
  for (unsigned int i = 0; i < n; ++i) res[i] = kelm::cast<T>((static_cast<double>(i) * (db - da)) / dn + da);
  return res;
}

template<typename T>
T& Kelm<T>::max_min(T& min_value) {
  if (is_empty())
    throw KelmInstanceException(KELM_INSTANCE "max_min(): Empty instance.", KELM_INSTANCE_ARGS);
  T* ptr_max = data;
  T max_value = *ptr_max, min_val = max_value;
  for (T *p = data + 1, *const pe = data + size(); p < pe; ++p) {
    const T v = *p;
    // The strict comparison keeps the first of equal maxima: for 3, 7, 7, 1 the returned reference
    // is to index 1 and the minimum is 1.
    if (v > max_value) { max_value = v; ptr_max = p; }
    if (v < min_val) min_val = v;
  }
  min_value = min_val;
  return *ptr_max;
}

// The cast is sound because the scan writes no pixels, and the result goes out as a const
// reference.
template<typename T>
const T& Kelm<T>::max_min(T& min_value) const {
  return const_cast<Kelm<T>*>(this)->max_min(min_value);
}

}  // namespace kelm_library

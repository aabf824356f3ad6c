// Member definitions of Kelm<T>: allocation, constructors, assignment, moves,
// destruction and the static empty images. Included only by instantiation
// units.
#pragma once

#include <cstring>
#include <new>

#include "kelm/core/buffer_keeper.h"
#include "kelm/core/image.h"
#include "kelm/core/large_buffers.h"
#include "kelm/core/memory.h"

namespace kelm_library {

namespace kelm {
namespace image_detail {

// Addresses as integers, so that buffers of unrelated arrays can be compared.
template<typename T> inline std::uintptr_t address(const T* p) { return reinterpret_cast<std::uintptr_t>(p); }

// Does [values, values+n) lie outside [data, data+count)? A source that ends
// exactly where the buffer begins counts as overlapping.
template<typename T> inline bool is_outside(const T* values, uint64 n, const T* data, uint64 count) {
  return address(values) >= address(data) + count * sizeof(T) || address(values) + n * sizeof(T) < address(data);
}

// Byte size of n values, saturated so that the size text of a refused request
// can still be written.
template<typename T> inline std::size_t byte_size(uint64 n) {
  return n > static_cast<uint64>(SIZE_MAX) / sizeof(T) ? SIZE_MAX : static_cast<std::size_t>(n * sizeof(T));
}

// The steps of assign(sizes) before any new buffer, shared with the
// containers of records that keep their values (nuxa/parallel_records.cpp):
// an empty request empties the image, one of as many values as it holds only
// takes the new sizes (both complete the request: true); a shared image
// refuses any other. n receives the number of values requested.
template<typename T>
bool assign_without_new_buffer(Kelm<T>& img, unsigned int size_x, unsigned int size_y, unsigned int size_z,
                               unsigned int size_c, uint64& n) {
  const bool fits = checked_size(size_x, size_y, size_z, size_c, n);
  if (fits && !n) {
    img.assign();
    return true;
  }
  if (fits && n == img.size() && img.data) {
    img.width = size_x; img.height = size_y; img.depth = size_z; img.spectrum = size_c;
    return true;
  }
  if (img.is_shared)
    throw KelmArgumentException(
        KELM_INSTANCE "assign(): Invalid assignement request of shared instance from specified image (%u,%u,%u,%u).",
        img.width, img.height, img.depth, img.spectrum, static_cast<const void*>(img.data), shared_word(img.is_shared),
        Kelm<T>::pixel_type(), size_x, size_y, size_z, size_c);
  return false;
}

}  // namespace image_detail
}  // namespace kelm

template<typename T>
void Kelm<T>::allocate(const char* operation, unsigned int size_x, unsigned int size_y, unsigned int size_z,
                       unsigned int size_c) {
  uint64 n = 0;
  const bool fits = kelm::checked_size(size_x, size_y, size_z, size_c, n);
  // Requests that no allocator can satisfy, or that exceed the memory the
  // process can get, fail without asking it.
  if (fits && n <= static_cast<uint64>(PTRDIFF_MAX) / sizeof(T) && kelm::fits_in_memory(n * sizeof(T))) {
    data = new (std::nothrow) T[static_cast<std::size_t>(n)];
    if (data) {
      kelm::prefer_huge_pages(data, static_cast<std::size_t>(n * sizeof(T)));
      return;
    }
  }
  width = height = depth = spectrum = 0;
  is_shared = false;
  data = nullptr;
  throw KelmInstanceException(KELM_INSTANCE "%s(): Failed to allocate memory (%s) for image (%u,%u,%u,%u).",
                              KELM_INSTANCE_ARGS, operation,
                              kelm::strbuffersize(fits ? kelm::image_detail::byte_size<T>(n) : SIZE_MAX), size_x,
                              size_y, size_z, size_c);
}

//--- Constructors -------------------------------------------------------------

template<typename T>
Kelm<T>::Kelm(unsigned int size_x, unsigned int size_y, unsigned int size_z, unsigned int size_c)
    : width(0), height(0), depth(0), spectrum(0), is_shared(false), data(nullptr) {
  if (!size_x || !size_y || !size_z || !size_c) return;
  allocate("Kelm", size_x, size_y, size_z, size_c);
  width = size_x; height = size_y; depth = size_z; spectrum = size_c;
}

template<typename T>
Kelm<T>::Kelm(unsigned int size_x, unsigned int size_y, unsigned int size_z, unsigned int size_c, const T& value)
    : Kelm(size_x, size_y, size_z, size_c) {
  if (!data) return;
  const uint64 n = size();
  if (sizeof(T) == 1) {
    unsigned char byte;
    std::memcpy(&byte, &value, 1);
    std::memset(static_cast<void*>(data), byte, static_cast<std::size_t>(n));
  } else if (value == T(0)) {
    std::memset(static_cast<void*>(data), 0, static_cast<std::size_t>(n * sizeof(T)));
  } else {
    for (T *p = data, *const pe = data + n; p < pe; ++p) *p = value;
  }
}

template<typename T>
Kelm<T>::Kelm(const T* values, unsigned int size_x, unsigned int size_y, unsigned int size_z, unsigned int size_c,
              bool shared)
    : width(0), height(0), depth(0), spectrum(0), is_shared(false), data(nullptr) {
  if (!values || !size_x || !size_y || !size_z || !size_c) return;
  if (shared) {
    width = size_x; height = size_y; depth = size_z; spectrum = size_c;
    is_shared = true;
    data = const_cast<T*>(values);
    return;
  }
  allocate("Kelm", size_x, size_y, size_z, size_c);
  width = size_x; height = size_y; depth = size_z; spectrum = size_c;
  std::memcpy(static_cast<void*>(data), values, static_cast<std::size_t>(size() * sizeof(T)));
}

template<typename T>
Kelm<T>::Kelm(const Kelm<T>& img) : Kelm(img.data, img.width, img.height, img.depth, img.spectrum, img.is_shared) {}

template<typename T>
Kelm<T>::Kelm(const Kelm<T>& img, bool shared) : Kelm(img.data, img.width, img.height, img.depth, img.spectrum, shared) {}

template<typename T>
Kelm<T>::~Kelm() {
  if (!is_shared) kelm::image_detail::release_buffer(data, size());
}

//--- Assignment ---------------------------------------------------------------

template<typename T>
Kelm<T>& Kelm<T>::assign() {
  if (!is_shared) kelm::image_detail::release_buffer(data, size());
  width = height = depth = spectrum = 0;
  is_shared = false;
  data = nullptr;
  return *this;
}

template<typename T>
Kelm<T>& Kelm<T>::assign(unsigned int size_x, unsigned int size_y, unsigned int size_z, unsigned int size_c) {
  uint64 n = 0;
  if (kelm::image_detail::assign_without_new_buffer(*this, size_x, size_y, size_z, size_c, n)) return *this;
  kelm::image_detail::release_buffer(data, size());
  data = nullptr;
  width = height = depth = spectrum = 0;
  allocate("assign", size_x, size_y, size_z, size_c);
  width = size_x; height = size_y; depth = size_z; spectrum = size_c;
  return *this;
}

template<typename T>
Kelm<T>& Kelm<T>::assign(const T* values, unsigned int size_x, unsigned int size_y, unsigned int size_z,
                         unsigned int size_c) {
  uint64 n = 0;
  if (!kelm::checked_size(size_x, size_y, size_z, size_c, n)) return assign(size_x, size_y, size_z, size_c);
  if (!values || !n) return assign();
  const uint64 cur = size();
  if (values == data && n == cur) return assign(size_x, size_y, size_z, size_c);
  if (is_shared || kelm::image_detail::is_outside(values, n, data, data ? cur : 0)) {
    assign(size_x, size_y, size_z, size_c);
    if (is_shared)
      std::memmove(static_cast<void*>(data), values, static_cast<std::size_t>(n * sizeof(T)));
    else
      std::memcpy(static_cast<void*>(data), values, static_cast<std::size_t>(n * sizeof(T)));
    return *this;
  }
  // The values overlap this image's own buffer: copy them into a new one.
  T* const old = data;
  data = nullptr;
  try {
    allocate("assign", size_x, size_y, size_z, size_c);
  } catch (...) {
    kelm::image_detail::release_buffer(old, cur);
    throw;
  }
  std::memcpy(static_cast<void*>(data), values, static_cast<std::size_t>(n * sizeof(T)));
  kelm::image_detail::release_buffer(old, cur);
  width = size_x; height = size_y; depth = size_z; spectrum = size_c;
  return *this;
}

template<typename T>
Kelm<T>& Kelm<T>::assign(const T* values, unsigned int size_x, unsigned int size_y, unsigned int size_z,
                         unsigned int size_c, bool shared) {
  uint64 n = 0;
  if (!kelm::checked_size(size_x, size_y, size_z, size_c, n)) return assign(size_x, size_y, size_z, size_c);
  if (!values || !n) return assign();
  if (!shared) {
    if (is_shared) {  // detach without touching the borrowed memory
      width = height = depth = spectrum = 0;
      is_shared = false;
      data = nullptr;
    }
    return assign(values, size_x, size_y, size_z, size_c);
  }
  if (!is_shared && data) {
    // Sharing a range of its own buffer would leave that buffer without an
    // owner: refused.
    if (!kelm::image_detail::is_outside(values, n, data, size()))
      throw KelmArgumentException(KELM_INSTANCE "assign(): Shared image instance has overlapping memory.",
                                  KELM_INSTANCE_ARGS);
    kelm::image_detail::release_buffer(data, size());
  }
  width = size_x; height = size_y; depth = size_z; spectrum = size_c;
  is_shared = true;
  data = const_cast<T*>(values);
  return *this;
}

//--- Moves and static images -----------------------------------------------------

template<typename T>
Kelm<T>& Kelm<T>::move_to(Kelm<T>& img) {
  if (&img == this) return img;
  if (is_shared || img.is_shared) {
    img.assign(data, width, height, depth, spectrum);
    if (!is_shared) kelm::image_detail::release_buffer(data, size());
  } else {
    swap(img);
    kelm::image_detail::release_buffer(data, size());
  }
  width = height = depth = spectrum = 0;
  is_shared = false;
  data = nullptr;
  return img;
}

template<typename T>
Kelm<T>& Kelm<T>::empty() {
  static Kelm<T> img;
  return img.assign();
}

template<typename T>
const Kelm<T>& Kelm<T>::const_empty() {
  static const Kelm<T> img;
  return img;
}

}  // namespace kelm_library

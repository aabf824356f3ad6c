// The image container Kelm<T>: a plain record of four sizes, a shared flag and
// a planar buffer, for the eleven pixel types (and void* records). This header
// declares; the member definitions live in implementation headers that only
// the instantiation units include.
#pragma once

#include <initializer_list>

#include "kelm/core/convert.h"
#include "kelm/core/exception.h"
#include "kelm/core/types.h"

// Prefix of every message about an image: sizes, buffer, sharing, type word.
#define KELM_INSTANCE "[instance(%u,%u,%u,%u,%p,%sshared)] Kelm<%s>::"
#define KELM_INSTANCE_ARGS \
  width, height, depth, spectrum, static_cast<const void*>(data), ::kelm_library::kelm::shared_word(is_shared), pixel_type()

namespace kelm_library {

namespace kelm {
// Element count of the four sizes; false when the product does not fit in
// 64 bits.
inline bool checked_size(unsigned int w, unsigned int h, unsigned int d, unsigned int s, uint64& n) {
  unsigned __int128 p = static_cast<unsigned __int128>(w) * h;
  p *= d;
  if (p >> 64) return false;
  p *= s;
  if (p >> 64) return false;
  n = static_cast<uint64>(p);
  return true;
}
}  // namespace kelm

template<typename T>
struct Kelm {
  // Fields, in this order; value (x,y,z,c) lies at x + width*(y + height*(z + depth*c)).
  unsigned int width, height, depth, spectrum;
  bool is_shared;
  T* data;

  typedef T value_type;
  static const char* pixel_type() { return kelm::type<T>::string(); }

  //--- Construction and destruction ---------------------------------------
  Kelm() : width(0), height(0), depth(0), spectrum(0), is_shared(false), data(nullptr) {}
  Kelm(unsigned int size_x, unsigned int size_y, unsigned int size_z, unsigned int size_c);
  Kelm(unsigned int size_x, unsigned int size_y, unsigned int size_z, unsigned int size_c, const T& value);
  Kelm(const T* values, unsigned int size_x, unsigned int size_y, unsigned int size_z, unsigned int size_c,
       bool is_shared);
  Kelm(const Kelm<T>& img);
  Kelm(const Kelm<T>& img, bool is_shared);
  // The buffer changes hands; a shared source gives a shared image.
  Kelm(Kelm<T>&& img) noexcept
      : width(img.width), height(img.height), depth(img.depth), spectrum(img.spectrum),
        is_shared(img.is_shared), data(img.data) {
    img.width = img.height = img.depth = img.spectrum = 0;
    img.is_shared = false;
    img.data = nullptr;
  }
  // Float images only: values from a number, a value list or a math expression.
  Kelm(unsigned int size_x, unsigned int size_y, unsigned int size_z, unsigned int size_c, const char* values,
       bool repeat_values);
  // Float images only: exactly width*height*depth*spectrum listed values
  // (fewer is refused).
  Kelm(unsigned int size_x, unsigned int size_y, unsigned int size_z, unsigned int size_c,
       std::initializer_list<double> values);
  // Converting constructors: the result owns converted values; sharing a
  // buffer of another pixel type is refused.
  template<typename t> Kelm(const Kelm<t>& img);
  template<typename t> Kelm(const Kelm<t>& img, bool is_shared);
  template<typename t> Kelm(const t* values, unsigned int size_x, unsigned int size_y, unsigned int size_z,
                            unsigned int size_c, bool is_shared);
  ~Kelm();

  // Copy assignment copies the values (into the borrowed buffer of a shared
  // image, whose value count cannot change).
  Kelm<T>& operator=(const Kelm<T>& img) {
    return assign(img.data, img.width, img.height, img.depth, img.spectrum);
  }
  Kelm<T>& operator=(Kelm<T>&& img) {
    if (&img != this) img.move_to(*this);
    return *this;
  }

  //--- Assignment --------------------------------------------------------
  Kelm<T>& assign();
  Kelm<T>& assign(unsigned int size_x, unsigned int size_y, unsigned int size_z, unsigned int size_c);
  Kelm<T>& assign(const T* values, unsigned int size_x, unsigned int size_y, unsigned int size_z,
                  unsigned int size_c);
  Kelm<T>& assign(const T* values, unsigned int size_x, unsigned int size_y, unsigned int size_z,
                  unsigned int size_c, bool is_shared);
  template<typename t> Kelm<T>& assign(const t* values, unsigned int size_x, unsigned int size_y,
                                       unsigned int size_z, unsigned int size_c, bool is_shared);

  // Hands the contents to img (same type: buffers exchanged, copied when
  // either image is shared; other type: converted values) and empties this.
  Kelm<T>& move_to(Kelm<T>& img);
  template<typename t> Kelm<t>& move_to(Kelm<t>& img);

  // Exchanges the six fields of two images.
  Kelm<T>& swap(Kelm<T>& img) noexcept {
    Kelm<T> tmp;
    tmp.width = width; tmp.height = height; tmp.depth = depth; tmp.spectrum = spectrum;
    tmp.is_shared = is_shared; tmp.data = data;
    width = img.width; height = img.height; depth = img.depth; spectrum = img.spectrum;
    is_shared = img.is_shared; data = img.data;
    img.width = tmp.width; img.height = tmp.height; img.depth = tmp.depth; img.spectrum = tmp.spectrum;
    img.is_shared = tmp.is_shared; img.data = tmp.data;
    tmp.is_shared = true;  // nothing to free
    tmp.data = nullptr;
    return img;
  }

  static Kelm<T>& empty();
  static const Kelm<T>& const_empty();

  //--- Accessors ---------------------------------------------------------
  uint64 size() const { return static_cast<uint64>(width) * height * depth * spectrum; }
  bool is_empty() const { return !data || !width || !height || !depth || !spectrum; }
  uint64 offset(unsigned int x, unsigned int y = 0, unsigned int z = 0, unsigned int c = 0) const {
    return x + static_cast<uint64>(width) * (y + static_cast<uint64>(height) * (z + static_cast<uint64>(depth) * c));
  }
  T& operator()(unsigned int x, unsigned int y = 0, unsigned int z = 0, unsigned int c = 0) {
    return data[offset(x, y, z, c)];
  }
  const T& operator()(unsigned int x, unsigned int y = 0, unsigned int z = 0, unsigned int c = 0) const {
    return data[offset(x, y, z, c)];
  }
  T* ptr(unsigned int x = 0, unsigned int y = 0, unsigned int z = 0, unsigned int c = 0) {
    return data + offset(x, y, z, c);
  }
  const T* ptr(unsigned int x = 0, unsigned int y = 0, unsigned int z = 0, unsigned int c = 0) const {
    return data + offset(x, y, z, c);
  }
  T& operator[](uint64 off) { return data[off]; }
  const T& operator[](uint64 off) const { return data[off]; }
  T* begin() { return data; }
  T* end() { return data + size(); }
  const T* begin() const { return data; }
  const T* end() const { return data + size(); }
  // Do the value ranges of the two buffers overlap in memory?
  template<typename t> bool is_overlapped(const Kelm<t>& img) const {
    const std::uintptr_t a0 = reinterpret_cast<std::uintptr_t>(data), a1 = a0 + size() * sizeof(T);
    const std::uintptr_t b0 = reinterpret_cast<std::uintptr_t>(img.data), b1 = b0 + img.size() * sizeof(t);
    return a0 < b1 && b0 < a1;
  }

  //--- Shared views (the parent must outlive them) --------------------------
  Kelm<T> get_shared_points(unsigned int x0, unsigned int x1, unsigned int y0 = 0, unsigned int z0 = 0,
                            unsigned int c0 = 0);
  const Kelm<T> get_shared_points(unsigned int x0, unsigned int x1, unsigned int y0 = 0, unsigned int z0 = 0,
                                  unsigned int c0 = 0) const;
  Kelm<T> get_shared_rows(unsigned int y0, unsigned int y1, unsigned int z0 = 0, unsigned int c0 = 0);
  const Kelm<T> get_shared_rows(unsigned int y0, unsigned int y1, unsigned int z0 = 0,
                                unsigned int c0 = 0) const;
  Kelm<T> get_shared_slices(unsigned int z0, unsigned int z1, unsigned int c0 = 0);
  const Kelm<T> get_shared_slices(unsigned int z0, unsigned int z1, unsigned int c0 = 0) const;
  Kelm<T> get_shared_channels(unsigned int c0, unsigned int c1);
  const Kelm<T> get_shared_channels(unsigned int c0, unsigned int c1) const;
  Kelm<T> get_shared() { return Kelm<T>(*this, true); }

  //--- Small value operations ------------------------------------------------
  // (The pointwise operators, operator+= among them, are members of the
  // kelm/ops family.)
  // Reverses the byte order of each value as seen through the named type.
  Kelm<T>& reverse_byte_order(const char* pixel_type_name);
  Kelm<T> get_fill(const T& value) const;
  Kelm<T> get_fill(const Kelm<T>& values, bool repeat_values) const;
  Kelm<T> get_set_value(int x, int y, int z, int c, double value) const;
  static Kelm<T> linear_sequence(unsigned int n, T a, T b);
  // Reference to the (first) maximum; writes the minimum into min_value.
  T& max_min(T& min_value);
  const T& max_min(T& min_value) const;

  // Float images only: fills every value from a number, a value list or a
  // math expression; sizes are left alone.
  Kelm<T>& fill_from_expression(const char* expression, bool repeat_values, bool allow_expression,
                                const KelmList<T>* list_inputs, KelmList<T>* list_outputs,
                                const char* calling_function, const Kelm<T>* img_input);

  // Members of the other families of the library. Each family declares its
  // members of Kelm<T> in a file of its own folder (declarations only, no
  // includes), included here.
#include "kelm/core/image_family_members.h"

 private:
  // Allocation of n values for the named operation; on failure the image is
  // emptied and KelmInstanceException is raised with the requested sizes.
  void allocate(const char* operation, unsigned int size_x, unsigned int size_y, unsigned int size_z,
                unsigned int size_c);
  template<typename t> friend struct Kelm;
};

// Defined for float images only.
template<>
Kelm<float>::Kelm(unsigned int size_x, unsigned int size_y, unsigned int size_z, unsigned int size_c,
                  const char* values, bool repeat_values);
template<>
Kelm<float>& Kelm<float>::fill_from_expression(const char* expression, bool repeat_values, bool allow_expression,
                                               const KelmList<float>* list_inputs, KelmList<float>* list_outputs,
                                               const char* calling_function, const Kelm<float>* img_input);

#define KELM_EXTERN_IMAGE(T) extern template struct Kelm<T>;
KELM_FOR_EACH_PIXEL_TYPE(KELM_EXTERN_IMAGE)
KELM_EXTERN_IMAGE(void*)
#undef KELM_EXTERN_IMAGE

}  // namespace kelm_library

// Radix-2 fast Fourier transform of Kelm<T> complex pairs (real and
// imaginary images), in place, along one axis or along z, y and x in turn,
// and its list forms. The twiddle factors come from a recurrence that
// restarts at (1, 0) in every block; lines are independent, so several of
// them are combined at once: whole strips of contiguous lines for the y and
// z axes, batches of rows for the x axis. Included only by instantiation
// units.
#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <type_traits>

#include "kelm/core/abort.h"
#include "kelm/core/image.h"
#include "kelm/core/list.h"
#include "kelm/core/simd.h"

namespace kelm_library {

namespace kelm {
namespace fft_detail {

// Four lanes of the vector layer's base form.
typedef simd::vfloat4 v4sf;
inline v4sf load4(const float* p) { return simd::lanes<v4sf>::load(p); }
inline void store4(float* p, const v4sf& v) { simd::lanes<v4sf>::store(p, v); }

inline bool is_power_of_two(uint64 n) { return n && !(n & (n - 1)); }

// Cosine and sine of the angle step of the stage of block length L.
inline void stage_rotation(uint64 L, bool invert, float& c, float& d) {
  const float theta = static_cast<float>((invert ? 1.0 : -1.0) * 6.283185307179586 / static_cast<double>(L));
  c = std::cos(theta);
  d = std::sin(theta);
}

// w = w * (c, d).
inline void rotate(float& wr, float& wi, float c, float d) {
  const float r = c * wr - d * wi, i = wi * c + wr * d;
  wr = r;
  wi = i;
}

// One butterfly: t = w * v; v = u - t; u = u + t.
inline void butterfly(float& ur, float& ui, float& vr, float& vi, float wr, float wi) {
  const float tr = wr * vr - wi * vi, ti = vr * wi + vi * wr;
  vr = ur - tr;
  vi = ui - ti;
  ur = ur + tr;
  ui = ui + ti;
}

// The same butterfly for n consecutive lanes with one twiddle.
inline void butterfly_lanes(float* ur, float* ui, float* vr, float* vi, float wr, float wi, uint64 n) {
  uint64 k = 0;
  const v4sf wr4 = { wr, wr, wr, wr }, wi4 = { wi, wi, wi, wi };
  for (; k + 4 <= n; k += 4) {
    const v4sf a = load4(ur + k), b = load4(ui + k), x = load4(vr + k), y = load4(vi + k);
    const v4sf tr = wr4 * x - wi4 * y, ti = x * wi4 + y * wr4;
    store4(vr + k, a - tr);
    store4(vi + k, b - ti);
    store4(ur + k, a + tr);
    store4(ui + k, b + ti);
  }
  for (; k < n; ++k) butterfly(ur[k], ui[k], vr[k], vi[k], wr, wi);
}

// n consecutive butterflies, each with its own twiddle.
inline void butterfly_twiddles(float* ur, float* ui, float* vr, float* vi, const float* wr, const float* wi,
                               uint64 n) {
  uint64 k = 0;
  for (; k + 4 <= n; k += 4) {
    const v4sf a = load4(ur + k), b = load4(ui + k), x = load4(vr + k), y = load4(vi + k);
    const v4sf w1 = load4(wr + k), w2 = load4(wi + k);
    const v4sf tr = w1 * x - w2 * y, ti = x * w2 + y * w1;
    store4(vr + k, a - tr);
    store4(vi + k, b - ti);
    store4(ur + k, a + tr);
    store4(ui + k, b + ti);
  }
  for (; k < n; ++k) butterfly(ur[k], ui[k], vr[k], vi[k], wr[k], wi[k]);
}

// Long lines take seconds: the abort flag is read every 2^16 positions of
// the bit reversal and of each stage.
const uint64 abort_positions = 0xFFFF;
inline void test_abort_at(const uint64 position, const std::atomic<bool>& abort_flag) {
  if (!(position & abort_positions) && abort_flag.load(std::memory_order_relaxed)) throw KelmAbortException();
}

// Next value of a counter that runs through the bit-reversed indices of n.
inline uint64 reversed_increment(uint64 r, uint64 n) {
  uint64 bit = n >> 1;
  while (bit && (r & bit)) {
    r ^= bit;
    bit >>= 1;
  }
  return r | bit;
}

// Lines of n values, value j of lane k at j*stride + k, for lanes lanes
// (stride >= lanes): the bit reversal and all the stages.
inline void transform_lanes(float* re, float* im, uint64 n, uint64 stride, uint64 lanes, bool invert,
                            const std::atomic<bool>& abort_flag) {
  for (uint64 j = 0, r = 0; j < n; ++j, r = reversed_increment(r, n)) {
    test_abort_at(j, abort_flag);
    if (j < r) {
      float *a = re + j * stride, *b = re + r * stride, *c = im + j * stride, *d = im + r * stride;
      for (uint64 k = 0; k < lanes; ++k) {
        std::swap(a[k], b[k]);
        std::swap(c[k], d[k]);
      }
    }
  }
  for (uint64 L = 2; L <= n; L <<= 1) {
    float c, d;
    stage_rotation(L, invert, c, d);
    const uint64 h = L / 2;
    for (uint64 b = 0; b < n; b += L) {
      float wr = 1, wi = 0;
      for (uint64 j = 0; j < h; ++j) {
        test_abort_at(b + j, abort_flag);
        const uint64 p = (b + j) * stride, q = (b + j + h) * stride;
        butterfly_lanes(re + p, im + p, re + q, im + q, wr, wi, lanes);
        rotate(wr, wi, c, d);
      }
    }
  }
}

// Lines along y or z: count groups of n*stride values, each holding stride
// lines of n values whose values lie stride apart. The lines of a group are
// transformed in strips of neighbouring lanes.
inline void transform_strided(float* re, float* im, uint64 n, uint64 stride, uint64 count, bool invert,
                              const std::atomic<bool>& abort_flag) {
  const uint64 strip = 64;
  for (uint64 g = 0; g < count; ++g)
    for (uint64 s = 0; s < stride; s += strip) {
      const uint64 off = g * n * stride + s;
      transform_lanes(re + off, im + off, n, stride, std::min(strip, stride - s), invert, abort_flag);
    }
}

// Lines along x: count rows of n contiguous values, transformed in batches
// of rows that share each block's twiddles.
inline void transform_rows(float* re, float* im, uint64 n, uint64 count, bool invert,
                           const std::atomic<bool>& abort_flag) {
  const uint64 batch = 16, chunk = 256;
  float twr[chunk], twi[chunk];
  for (uint64 r0 = 0; r0 < count; r0 += batch) {
    const uint64 nr = std::min(batch, count - r0);
    float *const bre = re + r0 * n, *const bim = im + r0 * n;
    for (uint64 l = 0; l < nr; ++l) {
      float *const lr = bre + l * n, *const li = bim + l * n;
      for (uint64 j = 0, r = 0; j < n; ++j, r = reversed_increment(r, n)) {
        test_abort_at(j, abort_flag);
        if (j < r) {
          std::swap(lr[j], lr[r]);
          std::swap(li[j], li[r]);
        }
      }
    }
    for (uint64 L = 2; L <= n; L <<= 1) {
      float c, d;
      stage_rotation(L, invert, c, d);
      const uint64 h = L / 2;
      if (h < 4) {
        for (uint64 l = 0; l < nr; ++l) {
          float *const lr = bre + l * n, *const li = bim + l * n;
          for (uint64 b = 0; b < n; b += L) {
            test_abort_at(b, abort_flag);
            float wr = 1, wi = 0;
            for (uint64 j = 0; j < h; ++j) {
              butterfly(lr[b + j], li[b + j], lr[b + j + h], li[b + j + h], wr, wi);
              rotate(wr, wi, c, d);
            }
          }
        }
        continue;
      }
      for (uint64 b = 0; b < n; b += L) {
        float wr = 1, wi = 0;
        for (uint64 j0 = 0; j0 < h; j0 += chunk) {
          test_abort_at(b + j0, abort_flag);
          const uint64 m = std::min(chunk, h - j0);
          for (uint64 j = 0; j < m; ++j) {
            twr[j] = wr;
            twi[j] = wi;
            rotate(wr, wi, c, d);
          }
          for (uint64 l = 0; l < nr; ++l) {
            const uint64 p = l * n + b + j0, q = p + h;
            butterfly_twiddles(bre + p, bim + p, bre + q, bim + q, twr, twi, m);
          }
        }
      }
    }
  }
}

template<typename T> void divide_all(Kelm<T>& img, uint64 n) {
  const T v = static_cast<T>(n);
  for (T *p = img.data, *const pe = img.data + img.size(); p < pe; ++p) *p = *p / v;
}

// The transform along one axis (already lowered and checked); the sizes of
// both images are equal and the axis length a power of two.
template<typename T> void transform(Kelm<T>& real, Kelm<T>& imag, char axis, bool invert) {
  static_assert(std::is_same<T, float>::value, "the transform is defined on float images");
  const uint64 W = real.width, H = real.height, D = real.depth, S = real.spectrum;
  const std::atomic<bool>& abort_flag = kelm::abort_flag();
  uint64 n = 1;
  switch (axis) {
    case 'x':
      n = W;
      if (n > 1) transform_rows(real.data, imag.data, n, H * D * S, invert, abort_flag);
      break;
    case 'y':
      n = H;
      if (n > 1) transform_strided(real.data, imag.data, n, W, D * S, invert, abort_flag);
      break;
    default:
      n = D;
      if (n > 1) transform_strided(real.data, imag.data, n, W * H, S, invert, abort_flag);
  }
  if (invert && n > 1) {
    divide_all(real, n);
    divide_all(imag, n);
  }
}

// The size of the image along the axis, after the power-of-two check.
template<typename T> void check_axis_length(const Kelm<T>& real, char axis) {
  const unsigned int n = axis == 'x' ? real.width : axis == 'y' ? real.height : real.depth;
  if (n == 1 || is_power_of_two(n)) return;
  const char* const name = axis == 'x' ? "X" : axis == 'y' ? "Y" : "Z";
  throw KelmInstanceException("KelmList<%s>::FFT(): Specified real and imaginary parts (%u,%u,%u,%u) have non 2^N "
                              "dimension along the %s-axis.",
                              Kelm<T>::pixel_type(), real.width, real.height, real.depth, real.spectrum, name);
}

template<typename T> bool same_sizes(const Kelm<T>& a, const Kelm<T>& b) {
  return a.width == b.width && a.height == b.height && a.depth == b.depth && a.spectrum == b.spectrum;
}

// An empty imaginary part becomes zeros of the real part's sizes.
template<typename T> void prepare_imaginary(const Kelm<T>& real, Kelm<T>& imag) {
  if (!imag.is_empty()) return;
  imag.assign(real.width, real.height, real.depth, real.spectrum);
  std::memset(static_cast<void*>(imag.data), 0, static_cast<std::size_t>(imag.size() * sizeof(T)));
}

}  // namespace fft_detail
}  // namespace kelm

template<typename T>
void Kelm<T>::FFT(Kelm<T>& real, Kelm<T>& imag, char axis, bool invert) {
  using namespace kelm::fft_detail;
  if (real.is_empty()) throw KelmInstanceException("Kelm<%s>::FFT(): Specified real part is empty.", pixel_type());
  if (!imag.is_empty() && !same_sizes(real, imag))
    throw KelmInstanceException("Kelm<%s>::FFT(): Specified real part (%u,%u,%u,%u,%p) and imaginary part "
                                "(%u,%u,%u,%u,%p) have different dimensions.",
                                pixel_type(), real.width, real.height, real.depth, real.spectrum,
                                static_cast<const void*>(real.data), imag.width, imag.height, imag.depth,
                                imag.spectrum, static_cast<const void*>(imag.data));
  const char a = axis >= 'A' && axis <= 'Z' ? static_cast<char>(axis - 'A' + 'a') : axis;
  if (a != 'x' && a != 'y' && a != 'z')
    throw KelmArgumentException("KelmList<%s>::FFT(): Invalid specified axis '%c' for real and imaginary parts "
                                "(%u,%u,%u,%u) (should be { x | y | z }).",
                                pixel_type(), axis, real.width, real.height, real.depth, real.spectrum);
  check_axis_length(real, a);
  prepare_imaginary(real, imag);
  transform(real, imag, a, invert);
}

template<typename T>
void Kelm<T>::FFT(Kelm<T>& real, Kelm<T>& imag, bool invert) {
  using namespace kelm::fft_detail;
  if (real.is_empty()) throw KelmInstanceException("KelmList<%s>::FFT(): Empty specified real part.", pixel_type());
  if (!imag.is_empty() && !same_sizes(real, imag))
    throw KelmInstanceException("KelmList<%s>::FFT(): Specified real part (%u,%u,%u,%u,%p) and imaginary part "
                                "(%u,%u,%u,%u,%p) have different dimensions.",
                                pixel_type(), real.width, real.height, real.depth, real.spectrum,
                                static_cast<const void*>(real.data), imag.width, imag.height, imag.depth,
                                imag.spectrum, static_cast<const void*>(imag.data));
  // Every axis is checked before the first one is transformed.
  if (real.depth > 1) check_axis_length(real, 'z');
  if (real.height > 1) check_axis_length(real, 'y');
  if (real.width > 1) check_axis_length(real, 'x');
  prepare_imaginary(real, imag);
  if (real.depth > 1) transform(real, imag, 'z', invert);
  if (real.height > 1) transform(real, imag, 'y', invert);
  if (real.width > 1) transform(real, imag, 'x', invert);
}

namespace kelm {
namespace fft_detail {

// The list forms: a list of one image gets an empty imaginary part, which
// is removed again when the transform fails.
template<typename T, typename F> KelmList<T>& list_transform(KelmList<T>& list, F f) {
  if (list.is_empty()) return list;
  if (list.width > 2)
    print_warning(KELM_LIST_INSTANCE "FFT(): Instance has more than 2 images", list.width, list.allocated_width,
                  static_cast<const void*>(list.data), KelmList<T>::pixel_type());
  const bool is_inserted = list.width == 1;
  if (is_inserted) list.insert(Kelm<T>(), 1);
  try {
    f(list[0], list[1]);
  } catch (...) {
    if (is_inserted) list.remove(1);
    throw;
  }
  return list;
}

}  // namespace fft_detail
}  // namespace kelm

template<typename T>
KelmList<T>& KelmList<T>::FFT(char axis, bool invert) {
  return kelm::fft_detail::list_transform(*this, [axis, invert](Kelm<T>& real, Kelm<T>& imag) {
    Kelm<T>::FFT(real, imag, axis, invert);
  });
}

template<typename T>
KelmList<T>& KelmList<T>::FFT(bool invert) {
  return kelm::fft_detail::list_transform(
      *this, [invert](Kelm<T>& real, Kelm<T>& imag) { Kelm<T>::FFT(real, imag, invert); });
}

}  // namespace kelm_library

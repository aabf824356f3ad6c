// Value distributions of Kelm<T>: the histogram of the values in a range,
// histogram equalization and quantization into levels. Included only by
// instantiation units.
#pragma once

#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "kelm/core/image.h"

namespace kelm_library {

namespace kelm {
namespace histogram_detail {

// The lookup of the equalization for whole blocks of four float values, p
// advanced past them: the same operations as the value loop, two values per
// instruction (the truncation to 32 bits gives the most negative integer
// for NaN and out-of-range quotients, as kelm::cast does).
template<typename T>
inline void lookup_blocks(T*& p, T* const pe, const T lo, const double scale, const double drange, const T* const lut,
                          const unsigned int nb_levels) {
#if defined(__SSE2__)
  if constexpr (std::is_same<T, float>::value) {
    const __m128 vlo = _mm_set1_ps(lo);
    const __m128d vs = _mm_set1_pd(scale), vr = _mm_set1_pd(drange);
    alignas(16) int ks[4];
    for (; pe - p >= 4; p += 4) {
      const __m128 x = _mm_sub_ps(_mm_loadu_ps(p), vlo);
      const __m128i k0 = _mm_cvttpd_epi32(_mm_div_pd(_mm_mul_pd(_mm_cvtps_pd(x), vs), vr));
      const __m128i k1 = _mm_cvttpd_epi32(_mm_div_pd(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(x, x)), vs), vr));
      _mm_store_si128(reinterpret_cast<__m128i*>(ks), _mm_unpacklo_epi64(k0, k1));
      for (unsigned int j = 0; j < 4; ++j)
        if (ks[j] >= 0 && static_cast<unsigned int>(ks[j]) < nb_levels) p[j] = lut[ks[j]];
    }
  }
#endif
  kelm::ignore_value(p, pe);
  kelm::ignore_value(lo, scale);
  kelm::ignore_value(drange, lut);
  kelm::ignore_value(nb_levels);
}

}  // namespace histogram_detail
}  // namespace kelm

template<typename T>
Kelm<uint64> Kelm<T>::get_histogram(unsigned int nb_levels, const T& min_value, const T& max_value) const {
  if (!nb_levels || is_empty()) return Kelm<uint64>();
  const T lo = min_value < max_value ? min_value : max_value, hi = min_value < max_value ? max_value : min_value;
  Kelm<uint64> res(nb_levels, 1, 1, 1, uint64(0));
  uint64* const counts = res.data;
  const unsigned int top = nb_levels - 1;
  const double dlo = static_cast<double>(lo), range = static_cast<double>(hi) - dlo,
               dnb = static_cast<double>(nb_levels);
  for (const T *p = data, *const pe = data + size(); p < pe; ++p) {
    const T v = *p;
    if (!(v >= lo && v <= hi)) continue;  // outside, or NaN
    unsigned int level = top;
    if (v != hi) {
      const double q = ((static_cast<double>(v) - dlo) * dnb) / range;
      // Below hi the quotient is below nb_levels unless rounding reaches it:
      // such a value belongs to the top level too.
      if (q < dnb) level = static_cast<unsigned int>(q);
    }
    ++counts[level];
  }
  return res;
}

template<typename T>
Kelm<T>& Kelm<T>::equalize(unsigned int nb_levels, const T& min_value, const T& max_value) {
  if (!nb_levels || is_empty()) return *this;
  const T lo = max_value > min_value ? min_value : max_value, hi = max_value > min_value ? max_value : min_value;
  if (lo == hi) return *this;  // every lookup quotient is infinite or NaN
  Kelm<uint64> hist = get_histogram(nb_levels, lo, hi);
  uint64* const h = hist.data;
  for (unsigned int k = 1; k < nb_levels; ++k) h[k] += h[k - 1];
  const uint64 total = h[nb_levels - 1];
  // The new value of every level, formed once.
  const T range = hi - lo, ftotal = total ? static_cast<T>(total) : T(1);
  Kelm<T> lut(nb_levels, 1, 1, 1);
  for (unsigned int k = 0; k < nb_levels; ++k) lut[k] = lo + (range * static_cast<T>(h[k])) / ftotal;
  const double drange = static_cast<double>(range), scale = static_cast<double>(nb_levels - 1);
  const T* const l = lut.data;
  T* p = data;
  T* const pe = data + size();
  kelm::histogram_detail::lookup_blocks(p, pe, lo, scale, drange, l, nb_levels);
  for (; p < pe; ++p) {
    const int k = kelm::cast<int>((static_cast<double>(static_cast<T>(*p - lo)) * scale) / drange);
    if (k >= 0 && static_cast<unsigned int>(k) < nb_levels) *p = l[k];
  }
  return *this;
}

template<typename T>
Kelm<T>& Kelm<T>::quantize(unsigned int nb_levels, bool keep_range) {
  if (!nb_levels)
    throw KelmArgumentException(KELM_INSTANCE "quantize(): Invalid quantization request with 0 values.",
                                KELM_INSTANCE_ARGS);
  if (is_empty()) return *this;
  T m = 0;
  const T M = max_min(m), range = M - m;
  if (!(range > 0)) return *this;
  const T levels = static_cast<T>(nb_levels);
  const unsigned int top = nb_levels - 1;
  for (T* p = data + size(); p > data;) {
    --p;
    unsigned int q = kelm::cast<unsigned int>(((*p - m) * levels) / range);
    if (q > top) q = top;
    *p = keep_range ? m + (static_cast<T>(q) * range) / levels : static_cast<T>(q);
  }
  return *this;
}

}  // namespace kelm_library

// Value distributions of Kelm<T>: the histogram of the values in a range,
// histogram equalization and quantization into levels. Included only by
// instantiation units.
#pragma once

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && !defined(__clang__)
#include <immintrin.h>
#define KELM_HISTOGRAM_AVX2 1
#endif

#include "kelm/core/image.h"
#include "kelm/filters/simd.h"

namespace kelm_library {

namespace kelm {
namespace histogram_detail {

// Levels and lookup indices of float values, four at a time. The quotient
// is estimated in single precision, a product by the reciprocal of the
// divisor: three roundings in single precision, so for quotients up to
// nb_levels + 1 in magnitude the estimate lies within
// 3.01 * 2^-24 * (nb_levels + 1) of the double-precision quotient, and
// both truncate to the same integer unless the estimate is within
// tol = (nb_levels + 1) * 2^-22 of a nonzero integer (0 needs no care:
// truncation sends both sides of it to 0). Blocks holding such a value
// take the double-precision formula, so the results are those of the value
// loops. Estimates beyond nb_levels + 1 in magnitude give an index out of
// range, as the quotient does.
const unsigned int block_levels = 1u << 16;

#if defined(__SSE2__)
// Mask of the lanes of estimates q whose truncations at q - tol and q + tol
// differ: those within tol of a nonzero integer (no others but some of a
// magnitude beyond nb_levels + 1, which then take the exact path too). k:
// the truncations, those of q in the other lanes.
inline int near_integer(const __m128 q, const __m128 tol, __m128i& k) {
  k = _mm_cvttps_epi32(_mm_add_ps(q, tol));
  return _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(k, _mm_cvttps_epi32(_mm_sub_ps(q, tol))))) ^ 15;
}
#endif

// Levels up to which the blocks count into four interleaved tables on the
// stack (neighbouring values then never wait on the same counter), one
// more slot each for the values outside [lo, hi]. Each table takes at most
// block_chunk counts before they are added to the result.
const unsigned int table_levels = 1024;
const std::uint64_t block_chunk = std::uint64_t(1) << 24;

#if defined(KELM_HISTOGRAM_AVX2)
// The same eight values at a time, for processors with AVX2: near_integer
// (the lanes as a vector mask), the counting of whole blocks of eight (into
// tables of table_levels + 1 slots) and the lookup.
__attribute__((target("avx2"))) inline __m256 near_lanes8(const __m256 q, const __m256 tol, __m256i& k) {
  k = _mm256_cvttps_epi32(_mm256_add_ps(q, tol));
  const __m256 same = _mm256_castsi256_ps(_mm256_cmpeq_epi32(k, _mm256_cvttps_epi32(_mm256_sub_ps(q, tol))));
  return _mm256_andnot_ps(same, _mm256_castsi256_ps(_mm256_set1_epi32(-1)));
}

// The eight 32-bit lanes of k in general registers, two per register: read
// back from memory after a vector store, they would wait for the store.
struct lanes8 {
  std::uint64_t pair[4];
  unsigned int operator[](unsigned int j) const { return static_cast<std::uint32_t>(pair[j / 2] >> (j % 2 * 32)); }
};
__attribute__((target("avx2"))) inline lanes8 lanes_of(const __m256i k) {
  const __m128i lo = _mm256_castsi256_si128(k), hi = _mm256_extracti128_si256(k, 1);
  return { { static_cast<std::uint64_t>(_mm_cvtsi128_si64(lo)), static_cast<std::uint64_t>(_mm_extract_epi64(lo, 1)),
             static_cast<std::uint64_t>(_mm_cvtsi128_si64(hi)),
             static_cast<std::uint64_t>(_mm_extract_epi64(hi, 1)) } };
}

__attribute__((target("avx2"))) inline const float* count_blocks8(const float* p, const float* const pe, const float lo,
                                                          const float hi, const float scale, const double dlo,
                                                          const double dnb, const double range,
                                                          std::uint32_t (*tables)[table_levels + 1],
                                                          const unsigned int nb_levels) {
  const unsigned int top = nb_levels - 1;
  const __m256 vlo = _mm256_set1_ps(lo), vhi = _mm256_set1_ps(hi), vs = _mm256_set1_ps(scale),
               tol = _mm256_set1_ps(static_cast<float>(nb_levels + 1) / (1 << 22));
  const __m256i vtop = _mm256_set1_epi32(static_cast<int>(top)),
                voutside = _mm256_set1_epi32(static_cast<int>(nb_levels));
  const __m256d vdlo = _mm256_set1_pd(dlo), vdnb = _mm256_set1_pd(dnb), vrange = _mm256_set1_pd(range);
  for (; pe - p >= 8; p += 8) {
    const __m256 v = _mm256_loadu_ps(p);
    const __m256 inside = _mm256_and_ps(_mm256_cmp_ps(v, vlo, _CMP_GE_OQ), _mm256_cmp_ps(v, vhi, _CMP_LE_OQ)),
                 at_hi = _mm256_cmp_ps(v, vhi, _CMP_EQ_OQ);
    // Lanes within tol of a level edge take the double-precision formula,
    // eight at a time; q >= nb_levels truncates above top, so the minimum
    // with top is the level.
    __m256i k;
    const __m256 nearv =
        _mm256_and_ps(near_lanes8(_mm256_mul_ps(_mm256_sub_ps(v, vlo), vs), tol, k), _mm256_andnot_ps(at_hi, inside));
    if (_mm256_movemask_ps(nearv)) {
      const __m256d d0 = _mm256_cvtps_pd(_mm256_castps256_ps128(v)), d1 = _mm256_cvtps_pd(_mm256_extractf128_ps(v, 1));
      const __m128i e0 = _mm256_cvttpd_epi32(_mm256_div_pd(_mm256_mul_pd(_mm256_sub_pd(d0, vdlo), vdnb), vrange)),
                    e1 = _mm256_cvttpd_epi32(_mm256_div_pd(_mm256_mul_pd(_mm256_sub_pd(d1, vdlo), vdnb), vrange));
      k = _mm256_blendv_epi8(k, _mm256_min_epu32(_mm256_set_m128i(e1, e0), vtop), _mm256_castps_si256(nearv));
    }
    k = _mm256_blendv_epi8(k, vtop, _mm256_castps_si256(at_hi));
    k = _mm256_blendv_epi8(voutside, k, _mm256_castps_si256(inside));
    const lanes8 levels = lanes_of(k);
    ++tables[0][levels[0]];
    ++tables[1][levels[1]];
    ++tables[2][levels[2]];
    ++tables[3][levels[3]];
    ++tables[0][levels[4]];
    ++tables[1][levels[5]];
    ++tables[2][levels[6]];
    ++tables[3][levels[7]];
  }
  return p;
}

__attribute__((target("avx2"))) inline void lookup_blocks8(float*& pos, float* const pe, const float lo,
                                                           const float fscale, const double scale,
                                                           const double drange, const float* const lut,
                                                           const unsigned int nb_levels) {
  const __m256 vlo = _mm256_set1_ps(lo), vfs = _mm256_set1_ps(fscale),
               tol = _mm256_set1_ps(static_cast<float>(nb_levels + 1) / (1 << 22));
  const __m256d vs = _mm256_set1_pd(scale), vr = _mm256_set1_pd(drange);
  const __m256i minus_one = _mm256_set1_epi32(-1), vnb = _mm256_set1_epi32(static_cast<int>(nb_levels));
  float* p = pos;
  for (; pe - p >= 8; p += 8) {
    const __m256 v = _mm256_loadu_ps(p), x = _mm256_sub_ps(v, vlo);
    __m256i k;
    if (_mm256_movemask_ps(near_lanes8(_mm256_mul_ps(x, vfs), tol, k))) {
      const __m128i k0 =
          _mm256_cvttpd_epi32(_mm256_div_pd(_mm256_mul_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(x)), vs), vr));
      const __m128i k1 =
          _mm256_cvttpd_epi32(_mm256_div_pd(_mm256_mul_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(x, 1)), vs), vr));
      k = _mm256_set_m128i(k1, k0);
    }
    // Lanes of an index outside [0, nb_levels) keep their value (and read
    // level 0). The levels are read one by one: a gather is slower.
    const __m256i in_range = _mm256_and_si256(_mm256_cmpgt_epi32(k, minus_one), _mm256_cmpgt_epi32(vnb, k));
    const lanes8 ks = lanes_of(_mm256_and_si256(k, in_range));
    const __m256 looked_up =
        _mm256_set_ps(lut[ks[7]], lut[ks[6]], lut[ks[5]], lut[ks[4]], lut[ks[3]], lut[ks[2]], lut[ks[1]], lut[ks[0]]);
    _mm256_storeu_ps(p, _mm256_blendv_ps(v, looked_up, _mm256_castsi256_ps(in_range)));
  }
  pos = p;
}

// Does the processor run the AVX2 kernels (and are they not turned off)?
inline bool use_avx2() { return kelm::simd::has_avx2(); }
#endif

// Counts of the whole blocks of four values, pos advanced past them.
template<typename T>
inline void count_blocks(const T*& pos, const T* const pe, const T lo, const T hi, const double dlo, const double dnb,
                         const double range, uint64* const counts, const unsigned int nb_levels) {
#if defined(__SSE2__)
  if constexpr (std::is_same<T, float>::value) {
    const float frange = hi - lo, scale = static_cast<float>(dnb / range);
    if (nb_levels > table_levels || !(frange > 0 && frange <= FLT_MAX && scale > FLT_MIN && scale <= FLT_MAX))
      return;
    const unsigned int top = nb_levels - 1, slots = nb_levels + 1;
    const __m128 vlo = _mm_set1_ps(lo), vhi = _mm_set1_ps(hi), vs = _mm_set1_ps(scale),
                 tol = _mm_set1_ps(static_cast<float>(nb_levels + 1) / (1 << 22));
    const __m128i vtop = _mm_set1_epi32(static_cast<int>(top)), voutside = _mm_set1_epi32(static_cast<int>(nb_levels));
    std::uint32_t tables[4][table_levels + 1];
    alignas(16) unsigned int ks[4];
    // A local position: the vector stores could otherwise reach it.
    const T* p = pos;
    while (pe - p >= 4) {
      for (unsigned int t = 0; t < 4; ++t) std::fill(tables[t], tables[t] + slots, 0u);
      std::uint64_t blocks = std::min<std::uint64_t>(block_chunk, static_cast<std::uint64_t>(pe - p) / 4);
#if defined(KELM_HISTOGRAM_AVX2)
      if (use_avx2()) {
        const T* const chunk_end = p + 4 * blocks;
        p = count_blocks8(p, chunk_end, lo, hi, scale, dlo, dnb, range, tables, nb_levels);
        blocks = static_cast<std::uint64_t>(chunk_end - p) / 4;
      }
#endif
      for (std::uint64_t b = 0; b < blocks; ++b, p += 4) {
        const __m128 v = _mm_loadu_ps(p);
        const __m128 inside = _mm_and_ps(_mm_cmpge_ps(v, vlo), _mm_cmple_ps(v, vhi)), at_hi = _mm_cmpeq_ps(v, vhi);
        __m128i k;
        const int near = near_integer(_mm_mul_ps(_mm_sub_ps(v, vlo), vs), tol, k) &
                         _mm_movemask_ps(_mm_andnot_ps(at_hi, inside));
        const __m128i hi_mask = _mm_castps_si128(at_hi), in_mask = _mm_castps_si128(inside);
        k = _mm_or_si128(_mm_and_si128(hi_mask, vtop), _mm_andnot_si128(hi_mask, k));
        k = _mm_or_si128(_mm_and_si128(in_mask, k), _mm_andnot_si128(in_mask, voutside));
        _mm_store_si128(reinterpret_cast<__m128i*>(ks), k);
        if (near)
          for (unsigned int j = 0; j < 4; ++j)
            if (near >> j & 1) {
              const double q = ((static_cast<double>(p[j]) - dlo) * dnb) / range;
              ks[j] = q < dnb ? static_cast<unsigned int>(q) : top;
            }
        ++tables[0][ks[0]];
        ++tables[1][ks[1]];
        ++tables[2][ks[2]];
        ++tables[3][ks[3]];
      }
      for (unsigned int l = 0; l < nb_levels; ++l)
        counts[l] += std::uint64_t(tables[0][l]) + tables[1][l] + tables[2][l] + tables[3][l];
    }
    pos = p;
  }
#endif
  kelm::ignore_value(pos, pe);
  kelm::ignore_value(lo, hi);
  kelm::ignore_value(dlo, dnb);
  kelm::ignore_value(range, counts);
  kelm::ignore_value(nb_levels);
}

// The lookup of the equalization for whole blocks of four values, pos
// advanced past them.
template<typename T>
inline void lookup_blocks(T*& pos, T* const pe, const T lo, const double scale, const double drange, const T* const lut,
                          const unsigned int nb_levels) {
#if defined(__SSE2__)
  if constexpr (std::is_same<T, float>::value) {
    const float fscale = static_cast<float>(scale / drange);
    // A subnormal reciprocal would not hold its relative precision.
    if (nb_levels > block_levels || !(drange > 0 && drange <= FLT_MAX && fscale <= FLT_MAX) ||
        !(fscale >= FLT_MIN || scale == 0))
      return;
    const __m128 vlo = _mm_set1_ps(lo), vfs = _mm_set1_ps(fscale),
                 tol = _mm_set1_ps(static_cast<float>(nb_levels + 1) / (1 << 22));
    const __m128d vs = _mm_set1_pd(scale), vr = _mm_set1_pd(drange);
#if defined(KELM_HISTOGRAM_AVX2)
    if (use_avx2()) lookup_blocks8(pos, pe, lo, fscale, scale, drange, lut, nb_levels);
#endif
    T* p = pos;
    const __m128i minus_one = _mm_set1_epi32(-1), vnb = _mm_set1_epi32(static_cast<int>(nb_levels));
    alignas(16) int ks[4];
    alignas(16) float looked_up[4];
    for (; pe - p >= 4; p += 4) {
      const __m128 v = _mm_loadu_ps(p), x = _mm_sub_ps(v, vlo);
      __m128i k;
      if (near_integer(_mm_mul_ps(x, vfs), tol, k)) {
        // The value loop's operations, two values per instruction (the
        // truncation to 32 bits gives the most negative integer for NaN
        // and out-of-range quotients, as kelm::cast does).
        const __m128i k0 = _mm_cvttpd_epi32(_mm_div_pd(_mm_mul_pd(_mm_cvtps_pd(x), vs), vr));
        const __m128i k1 = _mm_cvttpd_epi32(_mm_div_pd(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(x, x)), vs), vr));
        k = _mm_unpacklo_epi64(k0, k1);
      }
      // Values of an index outside [0, nb_levels) stay; the others read
      // their level's value.
      const __m128i in_range = _mm_and_si128(_mm_cmpgt_epi32(k, minus_one), _mm_cmplt_epi32(k, vnb));
      _mm_store_si128(reinterpret_cast<__m128i*>(ks), _mm_and_si128(k, in_range));
      looked_up[0] = lut[ks[0]];
      looked_up[1] = lut[ks[1]];
      looked_up[2] = lut[ks[2]];
      looked_up[3] = lut[ks[3]];
      const __m128 m = _mm_castsi128_ps(in_range);
      _mm_storeu_ps(p, _mm_or_ps(_mm_and_ps(m, _mm_load_ps(looked_up)), _mm_andnot_ps(m, v)));
    }
    pos = p;
  }
#endif
  kelm::ignore_value(pos, pe);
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
  const T* p = data;
  const T* const pe = data + size();
  kelm::histogram_detail::count_blocks(p, pe, lo, hi, dlo, dnb, range, counts, nb_levels);
  for (; p < pe; ++p) {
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

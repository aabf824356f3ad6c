// Value distributions of Kelm<T>: the histogram of the values in a range,
// histogram equalization and quantization into levels. Included only by
// instantiation units.
#pragma once

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && !defined(__clang__)
#include <immintrin.h>
#define KELM_HISTOGRAM_AVX2 1
#endif

#include "kelm/core/image.h"
#include "kelm/core/simd.h"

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

// The lookup indices of the equalization, kept by the counting pass where
// they fit in a byte (nb_levels <= 256): idx[i] is the index of value i
// limited to top, bits[b] has bit j set where the index of value 8 b + j is
// in range. The second pass then reads the indices instead of the values.
// blocks: the number of whole blocks of eight indexed from the start, set
// by the counting.
struct index_sink {
  static const unsigned int max_levels = 256;
  float fscale = 0;
  // fscale is a power of two equal to scale / drange: the single-precision
  // product is then the exact quotient, and its truncation the index.
  bool exact = false;
  double scale = 0, drange = 0;
  std::unique_ptr<std::uint8_t[]> buffer;
  std::uint8_t* idx = nullptr;
  std::uint8_t* bits = nullptr;
  std::size_t blocks = 0;
};

#if defined(KELM_HISTOGRAM_AVX2)
// The same eight values at a time, for processors with AVX2: near_integer
// (as the mask of the lanes whose truncations agree, the others being near),
// the counting of whole blocks of eight (into tables of table_levels + 1
// slots) and the lookup.
__attribute__((target("avx2"))) inline __m256 same_lanes8(const __m256 q, const __m256 tol, __m256i& k) {
  k = _mm256_cvttps_epi32(_mm256_add_ps(q, tol));
  return _mm256_castsi256_ps(_mm256_cmpeq_epi32(k, _mm256_cvttps_epi32(_mm256_sub_ps(q, tol))));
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

// The lookup indices of the eight values whose differences from lo are x:
// the truncated estimate x * fscale, or where a lane lies near an index edge
// the value loop's operations in double precision (the truncation to 32
// bits gives the most negative integer for NaN and out-of-range quotients,
// as kelm::cast does).
__attribute__((target("avx2"), always_inline)) inline __m256i lookup_index8(const __m256 x, const __m256 vfs,
                                                                         const __m256 tol, const double& scale,
                                                                         const double& drange) {
  __m256i k;
  if (_mm256_movemask_ps(same_lanes8(_mm256_mul_ps(x, vfs), tol, k)) != 0xff) {
    const __m256d vs = _mm256_broadcast_sd(&scale), vr = _mm256_broadcast_sd(&drange);
    const __m128i k0 =
        _mm256_cvttpd_epi32(_mm256_div_pd(_mm256_mul_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(x)), vs), vr));
    const __m128i k1 =
        _mm256_cvttpd_epi32(_mm256_div_pd(_mm256_mul_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(x, 1)), vs), vr));
    k = _mm256_set_m128i(k1, k0);
  }
  return k;
}

// The constants of the counting kernel: those of the levels, and of the
// lookup indices where a sink takes them.
struct count_kernel8 {
  __m256 vlo, vhi, vs, tol, vcut, vfs;
  __m256i vtop, voutside;
  // Those of the exact formulas, which few blocks take, broadcast there (as
  // vectors they would take registers the loop needs).
  double dlo, dnb, range, lscale, lrange;
};

// What the counting does with the lookup indices: nothing, or keeping them,
// formed from the estimate of their quotients or from the exact product.
enum index_kind { index_none, index_estimated, index_exact };

// The levels of the block of eight values at p (nb_levels for those
// outside [lo, hi]); with indices, w gets their lookup indices limited to
// top as bytes (in its low eight), m the mask of those in range.
template<index_kind Index>
__attribute__((target("avx2"), always_inline)) inline __m256i block_levels8(const float* const p,
                                                                         const count_kernel8& c, __m128i& w,
                                                                         unsigned int& m) {
  const __m256 v = _mm256_loadu_ps(p), x = _mm256_sub_ps(v, c.vlo);
  if constexpr (Index != index_none) {
    // The lookup index, as lookup_blocks8 forms it.
    __m256i j;
    if constexpr (Index == index_exact)
      j = _mm256_cvttps_epi32(_mm256_mul_ps(x, c.vfs));
    else
      j = lookup_index8(x, c.vfs, c.tol, c.lscale, c.lrange);
    const __m256i jc = _mm256_min_epu32(j, c.vtop);
    m = static_cast<unsigned int>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(jc, j))));
    const __m128i h = _mm_packus_epi32(_mm256_castsi256_si128(jc), _mm256_extracti128_si256(jc, 1));
    w = _mm_packus_epi16(h, h);
  } else {
    kelm::ignore_value(w, m);
  }
  const __m256 inside = _mm256_and_ps(_mm256_cmp_ps(v, c.vlo, _CMP_GE_OQ), _mm256_cmp_ps(v, c.vhi, _CMP_LE_OQ));
  // Estimates from top + 1/2 up are the top level (hi among them: its
  // estimate is nb_levels within a few units in the last place), so they
  // are cut down to top + 1/2, which truncates to top on both sides of
  // tol. Lanes within tol of the other level edges take the
  // double-precision formula, eight at a time; q >= nb_levels truncates
  // above top, so the minimum with top is the level.
  __m256i k;
  const __m256 q = _mm256_min_ps(_mm256_mul_ps(x, c.vs), c.vcut);
  const __m256 nearv = _mm256_andnot_ps(same_lanes8(q, c.tol, k), inside);
  if (_mm256_movemask_ps(nearv)) {
    const __m256d vdlo = _mm256_broadcast_sd(&c.dlo), vdnb = _mm256_broadcast_sd(&c.dnb),
                  vrange = _mm256_broadcast_sd(&c.range);
    const __m256d d0 = _mm256_cvtps_pd(_mm256_castps256_ps128(v)), d1 = _mm256_cvtps_pd(_mm256_extractf128_ps(v, 1));
    const __m128i e0 = _mm256_cvttpd_epi32(_mm256_div_pd(_mm256_mul_pd(_mm256_sub_pd(d0, vdlo), vdnb), vrange)),
                  e1 = _mm256_cvttpd_epi32(_mm256_div_pd(_mm256_mul_pd(_mm256_sub_pd(d1, vdlo), vdnb), vrange));
    k = _mm256_blendv_epi8(k, _mm256_min_epu32(_mm256_set_m128i(e1, e0), c.vtop), _mm256_castps_si256(nearv));
  }
  return _mm256_blendv_epi8(c.voutside, k, _mm256_castps_si256(inside));
}

// The levels of the blocks wait in a ring of ring_blocks blocks before they
// are counted: a block's counter increments then follow the loads and
// arithmetic of later blocks, not its own, and the processor overlaps the
// two instead of waiting, block after block, for levels to reach the
// general registers.
const unsigned int ring_blocks = 8;

// Counts the levels of a block waiting in the ring, then puts the levels
// of the block at p in its place.
template<index_kind Index>
__attribute__((target("avx2"), always_inline)) inline void count_block8(const float* const p, const count_kernel8& c,
                                                                    std::uint32_t (*tables)[table_levels + 1],
                                                                    std::uint32_t* const slot, __m128i& w,
                                                                    unsigned int& m) {
  ++tables[0][slot[0]];
  ++tables[1][slot[1]];
  ++tables[2][slot[2]];
  ++tables[3][slot[3]];
  ++tables[0][slot[4]];
  ++tables[1][slot[5]];
  ++tables[2][slot[6]];
  ++tables[3][slot[7]];
  _mm256_store_si256(reinterpret_cast<__m256i*>(slot), block_levels8<Index>(p, c, w, m));
}

// Counts the whole blocks of eight values of [p, pe), returning the end of
// the last; with a sink, their lookup indices go there too, from the sink's
// position, which moves past them. The indices of four blocks are stored
// at once: stores are what this loop has most of.
template<index_kind Index>
__attribute__((target("avx2"))) inline const float* count_blocks8(const float* p, const float* const pe, const float lo,
                                                          const float hi, const float scale, const double dlo,
                                                          const double dnb, const double range,
                                                          std::uint32_t (*tables)[table_levels + 1],
                                                          const unsigned int nb_levels, index_sink* const sink) {
  const unsigned int top = nb_levels - 1;
  count_kernel8 c;
  c.vlo = _mm256_set1_ps(lo);
  c.vhi = _mm256_set1_ps(hi);
  c.vs = _mm256_set1_ps(scale);
  c.tol = _mm256_set1_ps(static_cast<float>(nb_levels + 1) / (1 << 22));
  c.vcut = _mm256_set1_ps(static_cast<float>(top) + 0.5f);
  c.vtop = _mm256_set1_epi32(static_cast<int>(top));
  c.voutside = _mm256_set1_epi32(static_cast<int>(nb_levels));
  c.dlo = dlo;
  c.dnb = dnb;
  c.range = range;
  // The ring starts full of the slot of the values outside, whose count
  // nobody reads: the first blocks then need no test.
  alignas(32) std::uint32_t ring[ring_blocks][8];
  std::fill(&ring[0][0], &ring[0][0] + 8 * ring_blocks, nb_levels);
  unsigned int r = 0;
  std::size_t blocks = static_cast<std::size_t>(pe - p) / 8;
  std::uint8_t *idx = nullptr, *bits = nullptr;
  if constexpr (Index != index_none) {
    idx = sink->idx + 8 * sink->blocks;
    bits = sink->bits + sink->blocks;
    sink->blocks += blocks;
    c.vfs = _mm256_set1_ps(sink->fscale);
    c.lscale = sink->scale;
    c.lrange = sink->drange;
    for (; blocks >= 4; blocks -= 4, p += 32, idx += 32, bits += 4, r = (r + 4) % ring_blocks) {
      __m128i w0, w1;
      unsigned int m0, m1, m2, m3;
      count_block8<Index>(p, c, tables, ring[r], w0, m0);
      count_block8<Index>(p + 8, c, tables, ring[r + 1], w1, m1);
      const __m128i w01 = _mm_unpacklo_epi64(w0, w1);
      count_block8<Index>(p + 16, c, tables, ring[r + 2], w0, m2);
      count_block8<Index>(p + 24, c, tables, ring[r + 3], w1, m3);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(idx), _mm256_set_m128i(_mm_unpacklo_epi64(w0, w1), w01));
      const std::uint32_t m = m0 | m1 << 8 | m2 << 16 | m3 << 24;
      std::memcpy(bits, &m, 4);
    }
  } else {
    c.vfs = _mm256_setzero_ps();
    c.lscale = c.lrange = 0;
  }
  for (; blocks; --blocks, p += 8, r = (r + 1) % ring_blocks) {
    __m128i w;
    unsigned int m;
    count_block8<Index>(p, c, tables, ring[r], w, m);
    if constexpr (Index != index_none) {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(idx), w);
      *bits++ = static_cast<std::uint8_t>(m);
      idx += 8;
    }
  }
  // The levels still waiting.
  for (const std::uint32_t* slot = &ring[0][0]; slot < &ring[0][0] + 8 * ring_blocks; slot += 4) {
    ++tables[0][slot[0]];
    ++tables[1][slot[1]];
    ++tables[2][slot[2]];
    ++tables[3][slot[3]];
  }
  return p;
}

__attribute__((target("avx2"))) inline void lookup_blocks8(float* const pb, float*& end, const float lo,
                                                           const float fscale, const double scale,
                                                           const double drange, const float* const lut,
                                                           const unsigned int nb_levels) {
  const __m256 vlo = _mm256_set1_ps(lo), vfs = _mm256_set1_ps(fscale),
               tol = _mm256_set1_ps(static_cast<float>(nb_levels + 1) / (1 << 22));
  const __m256i vtop = _mm256_set1_epi32(static_cast<int>(nb_levels - 1));
  float* p = end;
  for (std::size_t blocks = static_cast<std::size_t>(p - pb) / 8; blocks; --blocks) {
    p -= 8;
    const __m256 v = _mm256_loadu_ps(p), x = _mm256_sub_ps(v, vlo);
    const __m256i k = lookup_index8(x, vfs, tol, scale, drange);
    // Lanes of an index outside [0, nb_levels) (negative ones are above it
    // as unsigned) keep their value and read the top level. The levels are
    // read one by one: a gather is slower.
    const __m256i kc = _mm256_min_epu32(k, vtop), in_range = _mm256_cmpeq_epi32(kc, k);
    const lanes8 ks = lanes_of(kc);
    const __m256 looked_up =
        _mm256_set_ps(lut[ks[7]], lut[ks[6]], lut[ks[5]], lut[ks[4]], lut[ks[3]], lut[ks[2]], lut[ks[1]], lut[ks[0]]);
    _mm256_storeu_ps(p, _mm256_blendv_ps(v, looked_up, _mm256_castsi256_ps(in_range)));
  }
  end = p;
}

// The second pass with the indices of a sink: each value of its whole
// blocks becomes its level's value, unless its index is out of range. It
// walks from the last block down: the counting has just read (and
// written) the last ones, which are still in the caches.
__attribute__((target("avx2"))) inline void lookup_indexed8(float* p, const index_sink& sink, const float* const lut) {
  const __m256i lane_bit = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
  const std::uint8_t* idx = sink.idx + 8 * sink.blocks;
  const std::uint8_t* bits = sink.bits + sink.blocks;
  p += 8 * sink.blocks;
  for (std::size_t blocks = sink.blocks; blocks; --blocks) {
    p -= 8;
    idx -= 8;
    --bits;
    __m256 r = _mm256_set_ps(lut[idx[7]], lut[idx[6]], lut[idx[5]], lut[idx[4]], lut[idx[3]], lut[idx[2]], lut[idx[1]],
                             lut[idx[0]]);
    if (*bits != 0xff) {
      const __m256i in = _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(*bits), lane_bit), lane_bit);
      r = _mm256_blendv_ps(_mm256_loadu_ps(p), r, _mm256_castsi256_ps(in));
    }
    _mm256_storeu_ps(p, r);
  }
}

// Does the processor run the AVX2 kernels (and are they not turned off)?
inline bool use_avx2() { return kelm::simd::has_avx2(); }
#endif

// Counts of the whole blocks of four values, pos advanced past them.
template<typename T>
inline void count_blocks(const T*& pos, const T* const pe, const T lo, const T hi, const double dlo, const double dnb,
                         const double range, uint64* const counts, const unsigned int nb_levels,
                         index_sink* const sink) {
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
        if (!sink)
          p = count_blocks8<index_none>(p, chunk_end, lo, hi, scale, dlo, dnb, range, tables, nb_levels, sink);
        else if (sink->exact)
          p = count_blocks8<index_exact>(p, chunk_end, lo, hi, scale, dlo, dnb, range, tables, nb_levels, sink);
        else
          p = count_blocks8<index_estimated>(p, chunk_end, lo, hi, scale, dlo, dnb, range, tables, nb_levels, sink);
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
  kelm::ignore_value(nb_levels, sink);
}

// The single-precision estimate fscale of the lookup's scale / drange, when
// the blocks can use it (a subnormal reciprocal would not hold its relative
// precision).
inline bool lookup_estimate(const double scale, const double drange, const unsigned int nb_levels, float& fscale) {
  fscale = static_cast<float>(scale / drange);
  return nb_levels <= block_levels && drange > 0 && drange <= FLT_MAX && fscale <= FLT_MAX &&
         (fscale >= FLT_MIN || scale == 0);
}

// Sets up sink for the equalization of n values, where the indexed passes
// apply: float values, AVX2, levels that fit in a byte, and the memory for
// the indices, a byte and a bit per value (without it the equalization
// reads the values twice, as it does otherwise).
template<typename T>
inline bool prepare_sink(index_sink& sink, const std::size_t n, const double scale, const double drange,
                         const unsigned int nb_levels) {
#if defined(KELM_HISTOGRAM_AVX2)
  if constexpr (std::is_same<T, float>::value) {
    if (n < 8 || nb_levels > index_sink::max_levels || !use_avx2() ||
        !lookup_estimate(scale, drange, nb_levels, sink.fscale))
      return false;
    const std::size_t blocks = n / 8;
    sink.buffer.reset(new (std::nothrow) std::uint8_t[9 * blocks]);
    if (!sink.buffer) return false;
    sink.idx = sink.buffer.get();
    sink.bits = sink.idx + 8 * blocks;
    sink.scale = scale;
    sink.drange = drange;
    int e;
    sink.exact = std::frexp(sink.fscale, &e) == 0.5f && sink.fscale >= FLT_MIN &&
                 static_cast<double>(sink.fscale) * drange == scale;
    return true;
  }
#endif
  kelm::ignore_value(sink, n);
  kelm::ignore_value(scale, drange);
  kelm::ignore_value(nb_levels);
  return false;
}

// The second pass over the blocks a sink indexed, from the first value.
template<typename T>
inline void lookup_indexed(T* const data, const index_sink& sink, const T* const lut) {
#if defined(KELM_HISTOGRAM_AVX2)
  if constexpr (std::is_same<T, float>::value) {
    if (sink.blocks) lookup_indexed8(data, sink, lut);
    return;
  }
#endif
  kelm::ignore_value(data, sink);
  kelm::ignore_value(lut);
}

// Counts the values of [p, pe) in the nb_levels levels of [lo, hi], adding
// them to counts; the lookup indices go to sink where one is given.
template<typename T>
inline void count_levels(const T* p, const T* const pe, const T lo, const T hi, uint64* const counts,
                         const unsigned int nb_levels, index_sink* const sink) {
  const unsigned int top = nb_levels - 1;
  const double dlo = static_cast<double>(lo), range = static_cast<double>(hi) - dlo,
               dnb = static_cast<double>(nb_levels);
  count_blocks(p, pe, lo, hi, dlo, dnb, range, counts, nb_levels, sink);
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
}

// The lookup of the equalization for whole blocks of four values from the
// end of [pb, end) down, end moved back past them: the histogram has just
// read the values forward, so the last ones are still in the caches.
template<typename T>
inline void lookup_blocks(T* const pb, T*& end, const T lo, const double scale, const double drange, const T* const lut,
                          const unsigned int nb_levels) {
#if defined(__SSE2__)
  if constexpr (std::is_same<T, float>::value) {
    float fscale;
    if (!lookup_estimate(scale, drange, nb_levels, fscale)) return;
    const __m128 vlo = _mm_set1_ps(lo), vfs = _mm_set1_ps(fscale),
                 tol = _mm_set1_ps(static_cast<float>(nb_levels + 1) / (1 << 22));
    const __m128d vs = _mm_set1_pd(scale), vr = _mm_set1_pd(drange);
#if defined(KELM_HISTOGRAM_AVX2)
    if (use_avx2()) lookup_blocks8(pb, end, lo, fscale, scale, drange, lut, nb_levels);
#endif
    T* p = end;
    const __m128i minus_one = _mm_set1_epi32(-1), vnb = _mm_set1_epi32(static_cast<int>(nb_levels));
    alignas(16) int ks[4];
    alignas(16) float looked_up[4];
    while (p - pb >= 4) {
      p -= 4;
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
    end = p;
  }
#endif
  kelm::ignore_value(pb, end);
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
  kelm::histogram_detail::count_levels(data, data + size(), lo, hi, res.data, nb_levels, nullptr);
  return res;
}

template<typename T>
Kelm<T>& Kelm<T>::equalize(unsigned int nb_levels, const T& min_value, const T& max_value) {
  if (!nb_levels || is_empty()) return *this;
  const T lo = max_value > min_value ? min_value : max_value, hi = max_value > min_value ? max_value : min_value;
  if (lo == hi) return *this;  // every lookup quotient is infinite or NaN
  const T range = hi - lo;
  const double drange = static_cast<double>(range), scale = static_cast<double>(nb_levels - 1);
  // The histogram of the values before any change, with their lookup
  // indices where the sink takes them.
  Kelm<uint64> hist(nb_levels, 1, 1, 1, uint64(0));
  uint64* const h = hist.data;
  kelm::histogram_detail::index_sink sink;
  const bool indexed = kelm::histogram_detail::prepare_sink<T>(sink, size(), scale, drange, nb_levels);
  kelm::histogram_detail::count_levels(data, data + size(), lo, hi, h, nb_levels, indexed ? &sink : nullptr);
  for (unsigned int k = 1; k < nb_levels; ++k) h[k] += h[k - 1];
  const uint64 total = h[nb_levels - 1];
  // The new value of every level, formed once.
  const T ftotal = total ? static_cast<T>(total) : T(1);
  Kelm<T> lut(nb_levels, 1, 1, 1);
  for (unsigned int k = 0; k < nb_levels; ++k) lut[k] = lo + (range * static_cast<T>(h[k])) / ftotal;
  const T* const l = lut.data;
  T *first = data, *last = data + size();
  if (sink.blocks) {
    kelm::histogram_detail::lookup_indexed(data, sink, l);
    first += 8 * sink.blocks;
  } else {
    kelm::histogram_detail::lookup_blocks(data, last, lo, scale, drange, l, nb_levels);
  }
  for (T* p = first; p < last; ++p) {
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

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

#include "kelm/core/abort.h"
#include "kelm/core/image.h"
#include "kelm/core/simd.h"

KELM_SIMD_KERNELS

namespace kelm_library {

namespace kelm {
namespace histogram_detail {

// Levels and lookup indices of float values, a vector at a time. The
// quotient is estimated in single precision, a product by the reciprocal of
// the divisor: three roundings in single precision, so for quotients up to
// nb_levels + 1 in magnitude the estimate lies within
// 3.01 * 2^-24 * (nb_levels + 1) of the double-precision quotient, and
// both truncate to the same integer unless the estimate is within
// tol = (nb_levels + 1) * 2^-22 of a nonzero integer (0 needs no care:
// truncation sends both sides of it to 0). Vectors holding such a value
// take the double-precision formula, so the results are those of the value
// loops. Estimates beyond nb_levels + 1 in magnitude give an index out of
// range, as the quotient does. The kernels are written once over the float
// vector V of a form of the vector layer (kelm/core/simd.h).
const unsigned int block_levels = 1u << 16;

// Levels up to which the blocks count into four interleaved tables on the
// stack (neighbouring values then never wait on the same counter), one
// more slot each for the values outside [lo, hi]. Each table takes at most
// block_chunk counts before they are added to the result and the abort flag
// is polled.
const unsigned int table_levels = 1024;
const std::uint64_t block_chunk = std::uint64_t(1) << 18;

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

// The vector types of a form: V, its lanes of 32-bit integers (and masks)
// I and U, the doubles D of half its lanes; the counting works on blocks of
// eight values, K vectors.
template<typename V> struct form {
  typedef simd::lanes<V> A;
  typedef typename A::I I;
  typedef typename A::U U;
  typedef typename simd::wide<V>::type D;
  typedef simd::lanes<D> DA;
  static const unsigned int n = A::n, K = 8 / A::n, all = (1u << A::n) - 1;
};

// The unsigned minimum of integer lanes: negative ones are above any level.
template<typename V>
KELM_SIMD_INLINE typename form<V>::I min_unsigned(const typename form<V>::I& a, const typename form<V>::I& b) {
  typedef typename form<V>::U U;
  return (typename form<V>::I)simd::minimum((U)a, (U)b);
}

// The mask of the lanes of estimates q whose truncations at q - tol and
// q + tol agree; the others lie within tol of a nonzero integer (or beyond
// nb_levels + 1 in magnitude, which then take the exact path too). k: the
// truncations at q + tol, those of q in the agreeing lanes.
template<typename V>
KELM_SIMD_INLINE typename form<V>::I same_lanes(const V& q, const V& tol, typename form<V>::I& k) {
  k = simd::truncate(q + tol);
  return k == simd::truncate(q - tol);
}

// The lookup indices of the values whose differences from lo are x: the
// truncated estimate x * fscale, or where a lane lies near an index edge
// the value loop's operations in double precision (the truncation to 32
// bits gives the most negative integer for NaN and out-of-range quotients,
// as kelm::cast does).
template<typename V>
KELM_SIMD_INLINE typename form<V>::I lookup_index(const V& x, const V& vfs, const V& tol, const double& scale,
                                                  const double& drange) {
  typedef form<V> F;
  typename F::I k;
  if (simd::mask_bits(same_lanes(x * vfs, tol, k)) != F::all) {
    const typename F::D vs = F::DA::splat(scale), vr = F::DA::splat(drange);
    k = simd::truncate((simd::widen_low(x) * vs) / vr, (simd::widen_high(x) * vs) / vr);
  }
  return k;
}

// The constants of the counting kernel: those of the levels, and of the
// lookup indices where a sink takes them.
template<typename V> struct count_kernel {
  V vlo, vhi, vs, tol, vcut, vfs;
  typename form<V>::I vtop, voutside;
  // Those of the exact formulas, which few vectors take, broadcast there
  // (as vectors they would take registers the loop needs).
  double dlo, dnb, range, lscale, lrange;
};

// What the counting does with the lookup indices: nothing, or keeping them,
// formed from the estimate of their quotients or from the exact product.
enum index_kind { index_none, index_estimated, index_exact };

// The eight lookup indices of a block (at most 255) as its first 8 bytes.
KELM_SIMD_INLINE simd::vbytes block_bytes(const simd::vint4 (&j)[2]) { return simd::pack_bytes(j[0], j[1]); }
#if KELM_SIMD_HAS_AVX2
KELM_SIMD_INLINE simd::vbytes block_bytes(const simd::vint (&j)[1]) { return simd::pack_bytes(j[0]); }
#endif

// The levels of the block of eight values at p (nb_levels for those
// outside [lo, hi]); with indices, w gets their lookup indices limited to
// top as bytes (in its first eight), m the mask of those in range.
template<index_kind Index, typename V>
KELM_SIMD_INLINE void levels_of_block(const float* const p, const count_kernel<V>& c, typename form<V>::I* const levels,
                                   simd::vbytes& w, unsigned int& m) {
  typedef form<V> F;
  typedef typename F::I I;
  I j[F::K];
  if constexpr (Index != index_none) m = 0;
#pragma GCC unroll 2
  for (unsigned int h = 0; h < F::K; ++h) {
    const V v = F::A::load(p + h * F::n), x = v - c.vlo;
    if constexpr (Index != index_none) {
      // The lookup index, as lookup_value_blocks forms it.
      I e;
      if constexpr (Index == index_exact)
        e = simd::truncate(x * c.vfs);
      else
        e = lookup_index(x, c.vfs, c.tol, c.lscale, c.lrange);
      j[h] = min_unsigned<V>(e, c.vtop);
      m |= simd::mask_bits(j[h] == e) << (h * F::n);
    }
    const I inside = (v >= c.vlo) & (v <= c.vhi);
    // Estimates from top + 1/2 up are the top level (hi among them: its
    // estimate is nb_levels within a few units in the last place), so they
    // are cut down to top + 1/2, which truncates to top on both sides of
    // tol. Lanes within tol of the other level edges take the
    // double-precision formula; q >= nb_levels truncates above top, so the
    // minimum with top is the level.
    I k;
    const V q = simd::minimum(x * c.vs, c.vcut);
    const I nearv = ~same_lanes(q, c.tol, k) & inside;
    if (simd::mask_bits(nearv)) {
      const typename F::D vdlo = F::DA::splat(c.dlo), vdnb = F::DA::splat(c.dnb), vrange = F::DA::splat(c.range);
      const I e = simd::truncate(((simd::widen_low(v) - vdlo) * vdnb) / vrange,
                                 ((simd::widen_high(v) - vdlo) * vdnb) / vrange);
      k = simd::select(nearv, min_unsigned<V>(e, c.vtop), k);
    }
    levels[h] = simd::select(inside, k, c.voutside);
  }
  if constexpr (Index != index_none) w = block_bytes(j);
  else kelm::ignore_value(w, m);
}

// The levels of the blocks wait in a ring of ring_blocks blocks before they
// are counted: a block's counter increments then follow the loads and
// arithmetic of later blocks, not its own, and the processor overlaps the
// two instead of waiting, block after block, for levels to reach the
// general registers.
const unsigned int ring_blocks = 8;

// Counts the levels of a block waiting in the ring, then puts the levels
// of the block at p in its place.
template<index_kind Index, typename V>
KELM_SIMD_INLINE void count_block(const float* const p, const count_kernel<V>& c,
                                  std::uint32_t (*tables)[table_levels + 1], std::uint32_t* const slot,
                                  simd::vbytes& w, unsigned int& m) {
  ++tables[0][slot[0]];
  ++tables[1][slot[1]];
  ++tables[2][slot[2]];
  ++tables[3][slot[3]];
  ++tables[0][slot[4]];
  ++tables[1][slot[5]];
  ++tables[2][slot[6]];
  ++tables[3][slot[7]];
  typename form<V>::I levels[form<V>::K];
  levels_of_block<Index>(p, c, levels, w, m);
  std::memcpy(slot, levels, sizeof levels);
}

// Counts the whole blocks of eight values of [p, pe), returning the end of
// the last; with a sink, their lookup indices go there too, from the sink's
// position, which moves past them. The indices of four blocks are stored
// at once: stores are what this loop has most of.
template<index_kind Index, typename V>
KELM_SIMD_INLINE const float* count_blocks_of(const float* p, const float* const pe, const float lo, const float hi,
                                              const float scale, const double dlo, const double dnb,
                                              const double range, std::uint32_t (*tables)[table_levels + 1],
                                              const unsigned int nb_levels, index_sink* const sink) {
  typedef form<V> F;
  typedef typename F::I I;
  const unsigned int top = nb_levels - 1;
  count_kernel<V> c;
  c.vlo = F::A::splat(lo);
  c.vhi = F::A::splat(hi);
  c.vs = F::A::splat(scale);
  c.tol = F::A::splat(static_cast<float>(nb_levels + 1) / (1 << 22));
  c.vcut = F::A::splat(static_cast<float>(top) + 0.5f);
  c.vtop = I{} + static_cast<std::int32_t>(top);
  c.voutside = I{} + static_cast<std::int32_t>(nb_levels);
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
    c.vfs = F::A::splat(sink->fscale);
    c.lscale = sink->scale;
    c.lrange = sink->drange;
    // A whole turn of the ring a step: its slots are then fixed places on
    // the stack, with no ring position to compute for each block.
    for (; blocks >= ring_blocks; blocks -= ring_blocks, p += 8 * ring_blocks, idx += 8 * ring_blocks,
                                  bits += ring_blocks) {
#pragma GCC unroll 2
      for (unsigned int g = 0; g < ring_blocks; g += 4) {
        simd::vbytes w0, w1;
        unsigned int m0, m1, m2, m3;
        count_block<Index>(p + 8 * g, c, tables, ring[g], w0, m0);
        count_block<Index>(p + 8 * g + 8, c, tables, ring[g + 1], w1, m1);
        const simd::vlong2 w01 = __builtin_shufflevector((simd::vlong2)w0, (simd::vlong2)w1, 0, 2);
        count_block<Index>(p + 8 * g + 16, c, tables, ring[g + 2], w0, m2);
        count_block<Index>(p + 8 * g + 24, c, tables, ring[g + 3], w1, m3);
        const simd::vlong2 w23 = __builtin_shufflevector((simd::vlong2)w0, (simd::vlong2)w1, 0, 2);
        const simd::vlong w0123 = __builtin_shufflevector(w01, w23, 0, 1, 2, 3);
        std::memcpy(idx + 8 * g, &w0123, sizeof w0123);
        const std::uint32_t m = m0 | m1 << 8 | m2 << 16 | m3 << 24;
        std::memcpy(bits + g, &m, 4);
      }
    }
  } else {
    c.vfs = F::A::splat(0.0f);
    c.lscale = c.lrange = 0;
  }
  for (; blocks; --blocks, p += 8, r = (r + 1) % ring_blocks) {
    simd::vbytes w;
    unsigned int m;
    count_block<Index>(p, c, tables, ring[r], w, m);
    if constexpr (Index != index_none) {
      std::memcpy(idx, &w, 8);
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

template<typename V>
KELM_SIMD_INLINE const float* count_chunk_body(const float* p, const float* pe, float lo, float hi, float scale,
                                               double dlo, double dnb, double range,
                                               std::uint32_t (*tables)[table_levels + 1], unsigned int nb_levels,
                                               index_sink* sink) {
  if (!sink) return count_blocks_of<index_none, V>(p, pe, lo, hi, scale, dlo, dnb, range, tables, nb_levels, sink);
  if (sink->exact)
    return count_blocks_of<index_exact, V>(p, pe, lo, hi, scale, dlo, dnb, range, tables, nb_levels, sink);
  return count_blocks_of<index_estimated, V>(p, pe, lo, hi, scale, dlo, dnb, range, tables, nb_levels, sink);
}
KELM_SIMD_DISPATCH_INLINE(const float*, count_chunk,
                          (const float* p, const float* pe, float lo, float hi, float scale, double dlo, double dnb,
                           double range, std::uint32_t (*tables)[table_levels + 1], unsigned int nb_levels,
                           index_sink* sink),
                          (p, pe, lo, hi, scale, dlo, dnb, range, tables, nb_levels, sink))

// The lookup of the equalization for the whole vectors of [pb, end) from
// the end down, returning the new end: the histogram has just read the
// values forward, so the last ones are still in the caches.
template<typename V>
KELM_SIMD_INLINE float* lookup_value_blocks_body(float* const pb, float* const end, const float lo, const float fscale,
                                                 const double scale, const double drange, const float* const lut,
                                                 const unsigned int nb_levels) {
  typedef form<V> F;
  typedef typename F::I I;
  const V vlo = F::A::splat(lo), vfs = F::A::splat(fscale),
          tol = F::A::splat(static_cast<float>(nb_levels + 1) / (1 << 22));
  const I vtop = I{} + static_cast<std::int32_t>(nb_levels - 1);
  float* p = end;
  for (std::size_t blocks = static_cast<std::size_t>(p - pb) / F::n; blocks; --blocks) {
    p -= F::n;
    const V v = F::A::load(p), x = v - vlo;
    const I k = lookup_index(x, vfs, tol, scale, drange);
    // Lanes of an index outside [0, nb_levels) (negative ones are above it
    // as unsigned) keep their value and read the top level. The levels are
    // read one by one: a gather is slower.
    const I kc = min_unsigned<V>(k, vtop);
    F::A::store(p, simd::select(kc == k, simd::gather(lut, kc), v));
  }
  return p;
}
KELM_SIMD_DISPATCH_INLINE(float*, lookup_value_blocks,
                          (float* pb, float* end, float lo, float fscale, double scale, double drange,
                           const float* lut, unsigned int nb_levels),
                          (pb, end, lo, fscale, scale, drange, lut, nb_levels))

// The second pass with the indices of a sink: each value of its whole
// blocks becomes its level's value, unless its index is out of range. It
// walks from the last block down: the counting has just read (and
// written) the last ones, which are still in the caches.
//
// The block of eight values at p, from its indices at idx and its bits.
template<typename V>
KELM_SIMD_INLINE void lookup_indexed_block(float* const p, const std::uint8_t* const idx, const unsigned int bits,
                                           const typename form<V>::I (&lane_bit)[form<V>::K], const float* const lut) {
  typedef form<V> F;
  typedef typename F::I I;
  V r[F::K];
#pragma GCC unroll 2
  for (unsigned int h = 0; h < F::K; ++h) r[h] = simd::gather_bytes<V>(lut, idx + h * F::n);
  if (bits != 0xff) {
    const I b = I{} + static_cast<std::int32_t>(bits);
#pragma GCC unroll 2
    for (unsigned int h = 0; h < F::K; ++h)
      r[h] = simd::select((b & lane_bit[h]) == lane_bit[h], r[h], F::A::load(p + h * F::n));
  }
#pragma GCC unroll 2
  for (unsigned int h = 0; h < F::K; ++h) F::A::store(p + h * F::n, r[h]);
}

// Four blocks a step, with one test of their bits where all their values
// are in range, the common case: this loop is bound by its instruction
// count rather than by its loads, and the test and selection of each
// block are a good part of it.
template<typename V>
KELM_SIMD_INLINE void lookup_indexed_blocks_body(float* p, const index_sink& sink, const float* lut) {
  typedef form<V> F;
  typedef typename F::I I;
  static const std::int32_t bit_of[8] = { 1, 2, 4, 8, 16, 32, 64, 128 };
  I lane_bit[F::K];
  std::memcpy(lane_bit, bit_of, sizeof lane_bit);
  const std::uint8_t* idx = sink.idx + 8 * sink.blocks;
  const std::uint8_t* bits = sink.bits + sink.blocks;
  p += 8 * sink.blocks;
  std::size_t blocks = sink.blocks;
  for (; blocks >= 4; blocks -= 4) {
    p -= 32;
    idx -= 32;
    bits -= 4;
    std::uint32_t b4;
    std::memcpy(&b4, bits, 4);
    if (b4 == 0xffffffffu) {
#pragma GCC unroll 8
      for (unsigned int h = 0; h < 4 * F::K; ++h)
        F::A::store(p + h * F::n, simd::gather_bytes<V>(lut, idx + h * F::n));
    } else {
#pragma GCC unroll 4
      for (unsigned int g = 0; g < 4; ++g) lookup_indexed_block<V>(p + 8 * g, idx + 8 * g, bits[g], lane_bit, lut);
    }
  }
  for (; blocks; --blocks) {
    p -= 8;
    idx -= 8;
    --bits;
    lookup_indexed_block<V>(p, idx, *bits, lane_bit, lut);
  }
}
KELM_SIMD_DISPATCH_INLINE(void, lookup_indexed_blocks, (float* p, const index_sink& sink, const float* lut),
                          (p, sink, lut))

// Counts of the whole blocks of eight values, pos advanced past them.
template<typename T>
inline void count_blocks(const T*& pos, const T* const pe, const T lo, const T hi, const double dlo, const double dnb,
                         const double range, uint64* const counts, const unsigned int nb_levels,
                         index_sink* const sink) {
  if constexpr (std::is_same<T, float>::value) {
    const float frange = hi - lo, scale = static_cast<float>(dnb / range);
    if (nb_levels > table_levels || !(frange > 0 && frange <= FLT_MAX && scale > FLT_MIN && scale <= FLT_MAX))
      return;
    const unsigned int slots = nb_levels + 1;
    std::uint32_t tables[4][table_levels + 1];
    // A local position: the vector stores could otherwise reach it.
    const T* p = pos;
    Abort_poll poll;
    while (pe - p >= 8) {
      for (unsigned int t = 0; t < 4; ++t) std::fill(tables[t], tables[t] + slots, 0u);
      // Each block adds two counts to each table.
      const std::uint64_t blocks = std::min<std::uint64_t>(block_chunk / 2, static_cast<std::uint64_t>(pe - p) / 8);
      p = count_chunk(p, p + 8 * blocks, lo, hi, scale, dlo, dnb, range, tables, nb_levels, sink);
      for (unsigned int l = 0; l < nb_levels; ++l)
        counts[l] += std::uint64_t(tables[0][l]) + tables[1][l] + tables[2][l] + tables[3][l];
      poll(8 * blocks);
    }
    pos = p;
  }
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
// apply: float values, levels that fit in a byte, and the memory for the
// indices, a byte and a bit per value (without it the equalization reads
// the values twice, as it does otherwise).
template<typename T>
inline bool prepare_sink(index_sink& sink, const std::size_t n, const double scale, const double drange,
                         const unsigned int nb_levels) {
  if constexpr (std::is_same<T, float>::value) {
    if (n < 8 || nb_levels > index_sink::max_levels || !lookup_estimate(scale, drange, nb_levels, sink.fscale))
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
  kelm::ignore_value(sink, n);
  kelm::ignore_value(scale, drange);
  kelm::ignore_value(nb_levels);
  return false;
}

// The second pass over the blocks a sink indexed, from the first value.
template<typename T>
inline void lookup_indexed(T* const data, const index_sink& sink, const T* const lut) {
  if constexpr (std::is_same<T, float>::value) {
    if (sink.blocks) lookup_indexed_blocks(data, sink, lut);
    return;
  }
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
  for_polled_runs(static_cast<uint64>(pe - p), 4, [&](const uint64 begin, const uint64 end) {
    for (uint64 k = begin; k < end; ++k) {
      const T v = p[k];
      if (!(v >= lo && v <= hi)) continue;  // outside, or NaN
      unsigned int level = top;
      if (v != hi) {
        const double q = ((static_cast<double>(v) - dlo) * dnb) / range;
        // Below hi the quotient is below nb_levels unless rounding reaches
        // it: such a value belongs to the top level too.
        if (q < dnb) level = static_cast<unsigned int>(q);
      }
      ++counts[level];
    }
  });
}

// The lookup of the equalization for whole vectors of values from the end
// of [pb, end) down, end moved back past them.
template<typename T>
inline void lookup_blocks(T* const pb, T*& end, const T lo, const double scale, const double drange, const T* const lut,
                          const unsigned int nb_levels) {
  if constexpr (std::is_same<T, float>::value) {
    float fscale;
    if (!lookup_estimate(scale, drange, nb_levels, fscale)) return;
    end = lookup_value_blocks(pb, end, lo, fscale, scale, drange, lut, nb_levels);
  }
  kelm::ignore_value(pb, end);
  kelm::ignore_value(lo, scale);
  kelm::ignore_value(drange, lut);
  kelm::ignore_value(nb_levels);
}

// The lookup of the equalization for the values of [p, pe), one by one.
template<typename T>
inline void lookup_values(T* p, T* const pe, const T lo, const double scale, const double drange, const T* const lut,
                          const unsigned int nb_levels) {
  for_polled_runs(static_cast<uint64>(pe - p), 4, [&](const uint64 begin, const uint64 end) {
    for (uint64 i = begin; i < end; ++i) {
      const int k = kelm::cast<int>((static_cast<double>(static_cast<T>(p[i] - lo)) * scale) / drange);
      if (k >= 0 && static_cast<unsigned int>(k) < nb_levels) p[i] = lut[k];
    }
  });
}

// The number of values before the first 32-byte boundary of the n values
// at p (float values only, which the indexed passes take; at most n).
template<typename T>
inline std::size_t aligned_head(const T* const p, const std::size_t n) {
  if constexpr (std::is_same<T, float>::value) {
    const std::size_t misalign = reinterpret_cast<std::uintptr_t>(p) % 32;
    return std::min(n, misalign ? (32 - misalign) / sizeof(T) : 0);
  }
  kelm::ignore_value(p, n);
  return 0;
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
  // The indexed blocks start at a 32-byte boundary: no vector read of the
  // counting or write of the lookup then spans two cache lines (the
  // allocator gives 16-byte boundaries). The values before it take the
  // value loops.
  T* start = data + kelm::histogram_detail::aligned_head(data, size());
  const bool indexed = kelm::histogram_detail::prepare_sink<T>(sink, static_cast<std::size_t>(data + size() - start),
                                                                scale, drange, nb_levels);
  if (!indexed) start = data;
  kelm::histogram_detail::count_levels(data, start, lo, hi, h, nb_levels, nullptr);
  kelm::histogram_detail::count_levels(start, data + size(), lo, hi, h, nb_levels, indexed ? &sink : nullptr);
  for (unsigned int k = 1; k < nb_levels; ++k) h[k] += h[k - 1];
  const uint64 total = h[nb_levels - 1];
  // The new value of every level, formed once.
  const T ftotal = total ? static_cast<T>(total) : T(1);
  Kelm<T> lut(nb_levels, 1, 1, 1);
  for (unsigned int k = 0; k < nb_levels; ++k) lut[k] = lo + (range * static_cast<T>(h[k])) / ftotal;
  const T* const l = lut.data;
  T *first = data, *last = data + size();
  if (sink.blocks) {
    kelm::histogram_detail::lookup_indexed(start, sink, l);
    kelm::histogram_detail::lookup_values(data, start, lo, scale, drange, l, nb_levels);
    first = start + 8 * sink.blocks;
  } else {
    kelm::histogram_detail::lookup_blocks(data, last, lo, scale, drange, l, nb_levels);
  }
  kelm::histogram_detail::lookup_values(first, last, lo, scale, drange, l, nb_levels);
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
  kelm::for_polled_runs(size(), 4, [&](const uint64 begin, const uint64 end) {
    for (uint64 k = begin; k < end; ++k) {
      unsigned int q = kelm::cast<unsigned int>(((data[k] - m) * levels) / range);
      if (q > top) q = top;
      data[k] = keep_range ? m + (static_cast<T>(q) * range) / levels : static_cast<T>(q);
    }
  });
  return *this;
}

}  // namespace kelm_library

// Flood fill: the region connected to a seed whose values lie within a
// tolerance of the seed's, filled run by run from a stack of seeds (one per
// stretch of fillable neighbours), with 4 or 6 neighbours, or 8 or 26, and
// handed back as a mask; in a plane with 4 neighbours, the tolerance test of
// whole rows at once and the neighbouring rows of a run scanned as bytes.
// Included only by instantiation units.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "kelm/core/image.h"
#include "kelm/core/simd.h"
#include "kelm/draw/draw_rules.h"
#include "kelm/draw/span_batch.h"

KELM_SIMD_KERNELS

namespace kelm_library {

namespace kelm {
namespace draw_detail {

// The mask bytes of a row of W pixels (channels whd values apart): 6 where
// the squared distance to ref, summed in channel order, is within tol2, 2
// elsewhere, as the fill's test of single pixels gives them.
template<typename V>
KELM_SIMD_INLINE void row_within_body(const float* data, std::int64_t W, std::int64_t whd, unsigned int S,
                                      const float* ref, float tol2, unsigned char* m) {
  typedef simd::lanes<V> A;
  const int n = A::n;
  const V vt = A::splat(tol2);
  std::int64_t x = 0;
  for (; x + n <= W; x += n) {
    V sum = A::splat(0.0f);
    for (unsigned int c = 0; c < S; ++c) {
      const V d = A::load(data + x + whd * c) - A::splat(ref[c]);
      sum = sum + d * d;
    }
    const unsigned int bits = simd::mask_bits(vt >= sum);
    for (int j = 0; j < n; ++j) m[x + j] = (bits >> j) & 1 ? 6 : 2;
  }
  for (; x < W; ++x) {
    float sum = 0;
    for (unsigned int c = 0; c < S; ++c) {
      const float d = data[x + whd * c] - ref[c];
      sum += d * d;
    }
    m[x] = tol2 >= sum ? 6 : 2;
  }
}
KELM_SIMD_DISPATCH_INLINE(void, row_within,
                          (const float* data, std::int64_t W, std::int64_t whd, unsigned int S, const float* ref,
                           float tol2, unsigned char* m),
                          (data, W, whd, S, ref, tol2, m))

#define KELM_FILL_INLINE inline __attribute__((always_inline))

// One flood fill: the image, the region mask (1 for the pixels filled), the
// seed's values and the squared tolerance, the stack of seeds still to scan
// and the four flags of the neighbouring rows and slices of the current pass.
template<unsigned int static_spectrum>
struct flood_fill_state {
  float* data;
  unsigned char* done;
  std::int64_t W, H, D, wh, whd;
  unsigned int S;
  const float* ref;
  float tol2;
  Kelm<unsigned int> stack;
  unsigned int count = 0;
  bool fym = false, fyp = false, fzm = false, fzp = false;

  // The work stack: entry i at columns i of its three channels; when full,
  // grown to 2*count + 1 entries, each keeping its place (a stack of 2^32 - 1
  // entries cannot grow: that request fails to allocate).
  void grow() {
    const uint64 grown = 2 * static_cast<uint64>(count) + 1;
    Kelm<unsigned int> bigger(static_cast<unsigned int>(grown < 0xFFFFFFFFULL ? grown : 0xFFFFFFFFULL),
                              count < 0xFFFFFFFFU ? 1U : 0xFFFFFFFFU, 1, 3);
    for (unsigned int c = 0; c < 3; ++c)
      std::memcpy(bigger.data + static_cast<uint64>(c) * bigger.width, stack.data + static_cast<uint64>(c) * count,
                  sizeof(unsigned int) * count);
    bigger.move_to(stack);
  }
  KELM_FILL_INLINE void push(std::int64_t x, std::int64_t y, std::int64_t z) {
    if (count == stack.width) grow();
    const unsigned int N = stack.width;
    stack.data[count] = static_cast<unsigned int>(x);
    stack.data[count + N] = static_cast<unsigned int>(y);
    stack.data[count + 2 * N] = static_cast<unsigned int>(z);
    ++count;
  }
  // The squared distance to the seed's values, summed in channel order, is
  // within the tolerance (never when it is not a number). The values of a
  // pixel do not change before it is filled, so the answer is kept in its
  // mask byte (bit 1: known, bit 2: within; bit 0 is the region itself).
  KELM_FILL_INLINE bool is_within(std::int64_t off) {
    unsigned char& m = done[off];
    if (m & 2) return m & 4;
    float sum = 0;
    const unsigned int n = static_spectrum ? static_spectrum : S;
    for (unsigned int c = 0; c < n; ++c) {
      const float d = data[off + whd * c] - ref[c];
      sum += d * d;
    }
    const bool is_in = tol2 >= sum;
    m |= is_in ? 6 : 2;
    return is_in;
  }
  KELM_FILL_INLINE bool is_filled(std::int64_t off) const { return done[off] & 1; }
  // Inside the image, not filled yet and within tolerance.
  KELM_FILL_INLINE bool is_fillable(std::int64_t x, std::int64_t y, std::int64_t z) {
    if (x < 0 || y < 0 || z < 0 || x >= W || y >= H || z >= D) return false;
    const std::int64_t off = x + W * y + wh * z;
    return !is_filled(off) && is_within(off);
  }
  // Straight neighbour: one push per stretch of fillable neighbours.
  KELM_FILL_INLINE void straight(std::int64_t x, std::int64_t y, std::int64_t z, bool& flag) {
    if (!is_fillable(x, y, z)) {
      flag = false;
    } else if (!flag) {
      push(x, y, z);
      flag = true;
    }
  }
  KELM_FILL_INLINE bool diagonal(std::int64_t x, std::int64_t y, std::int64_t z) {
    if (!is_fillable(x, y, z)) return false;
    push(x, y, z);
    return true;
  }
  // A straight check of the pixel at off, known to lie in the image (is_in:
  // whether the row or slice exists at all).
  KELM_FILL_INLINE void straight_at(bool is_in, std::int64_t off, std::int64_t x, std::int64_t y, std::int64_t z,
                                    bool& flag) {
    if (!is_in || is_filled(off) || !is_within(off)) {
      flag = false;
    } else if (!flag) {
      push(x, y, z);
      flag = true;
    }
  }
  // The neighbour checks of an accepted pixel (xc, y, z) at offset off, s
  // the direction of the pass.
  template<bool is_volume, bool is_high>
  KELM_FILL_INLINE void neighbours(std::int64_t xc, std::int64_t y, std::int64_t z, std::int64_t off, int s,
                                   bool has_above, bool has_below) {
    straight_at(has_above, off - W, xc, y - 1, z, fym);
    straight_at(has_below, off + W, xc, y + 1, z, fyp);
    if (is_volume) {
      straight(xc, y, z - 1, fzm);
      straight(xc, y, z + 1, fzp);
    }
    if (!is_high) return;
    // After the straight checks, the row flags tell whether (xc, y -+ 1, z)
    // is fillable: then its run reaches the diagonals of rows y -+ 1 in the
    // next slices. A flag raised by a diagonal push below says no such thing,
    // so the slice tries look at the flags as they are here.
    const bool is_above_covered = fym, is_below_covered = fyp;
    const auto row_tries = [&](std::int64_t yy, bool& flag) {
      if (xc > 0 && diagonal(xc - 1, yy, z) && s < 0) flag = true;
      if (xc + 1 < W && diagonal(xc + 1, yy, z) && s > 0) flag = true;
    };
    if (y > 0 && !fym) row_tries(y - 1, fym);
    if (y + 1 < H && !fyp) row_tries(y + 1, fyp);
    if (!is_volume) return;
    const auto slice_tries = [&](std::int64_t zz, bool& flag) {
      if (diagonal(xc - 1, y, zz) && s < 0) flag = true;
      if (diagonal(xc + 1, y, zz) && s > 0) flag = true;
      if (y > 0 && !is_above_covered) {
        diagonal(xc, y - 1, zz);
        if (xc - 1 >= 0) diagonal(xc - 1, y - 1, zz);
        if (xc + 1 < W) diagonal(xc + 1, y - 1, zz);
      }
      if (y + 1 < H && !is_below_covered) {
        diagonal(xc, y + 1, zz);
        if (xc - 1 >= 0) diagonal(xc - 1, y + 1, zz);
        if (xc + 1 < W) diagonal(xc + 1, y + 1, zz);
      }
    };
    if (z > 0 && !fzm) slice_tries(z - 1, fzm);
    if (z + 1 < D && !fzp) slice_tries(z + 1, fzp);
  }

  // Takes the seeds off the stack until none is left: each scans its run
  // left, then right, checking the neighbours of every pixel it accepts, and
  // fills the run.
  template<bool is_volume, bool is_high>
  void run(const float* color, float opacity) {
    const float nopacity = opacity < 0 ? -opacity : opacity, copacity = 1 - (opacity > 0 ? opacity : 0.0f);
    Abort_poll poll;
    while (count) {
      poll(W);  // a seed scans a run of its row
      --count;
      const unsigned int N = stack.width;
      const std::int64_t x = stack.data[count], y = stack.data[count + N], z = stack.data[count + 2 * N];
      const std::int64_t row = W * y + wh * z;
      if (is_filled(x + row)) continue;
      const bool has_above = y > 0, has_below = y + 1 < H;
      // The run first (its tests do not depend on the pushes), then the
      // neighbour checks of its pixels in the order of the two passes.
      std::int64_t x_left = x, x_right = x + 1;
      while (x_left >= 0 && !is_filled(x_left + row) && is_within(x_left + row)) --x_left;
      while (x_right < W && !is_filled(x_right + row) && is_within(x_right + row)) ++x_right;
      ++x_left;
      --x_right;
      fym = fyp = fzm = fzp = false;
      for (std::int64_t xc = x; xc >= x_left; --xc)
        neighbours<is_volume, is_high>(xc, y, z, xc + row, -1, has_above, has_below);
      fym = fyp = fzm = fzp = false;
      for (std::int64_t xc = x + 1; xc <= x_right; ++xc)
        neighbours<is_volume, is_high>(xc, y, z, xc + row, 1, has_above, has_below);
      if (x_left > x_right) continue;
      for (std::int64_t k = x_left; k <= x_right; ++k) done[row + k] |= 1;
      // Exactly 1 replaces; any other opacity (above 1 too) mixes.
      for (unsigned int c = 0; c < S; ++c)
        fill_run(data + row + whd * c + x_left, x_right - x_left + 1, opacity == 1, color[c], copacity,
                 color[c] * nopacity);
    }
  }

  // The same in a plane with 4 neighbours, the mask bytes of a row formed
  // whole when the fill first reaches it (before any of its pixels is
  // filled): the run of a seed scanned as in run(), then one seed pushed
  // per stretch of fillable pixels in the rows above and below it.
  void run_plane(const float* color, float opacity) {
    const float nopacity = opacity < 0 ? -opacity : opacity, copacity = 1 - (opacity > 0 ? opacity : 0.0f);
    Abort_poll poll;
    const auto row_of = [&](std::int64_t y) {
      unsigned char* const m = done + W * y;
      if (!(m[0] & 2)) row_within(data + W * y, W, whd, S, ref, tol2, m);
      return m;
    };
    // Eight mask bytes at once: bits 0 and 2 of each, and the pattern of
    // eight fillable ones (within, not filled).
    const std::uint64_t low = 0x0505050505050505ULL, fillable8 = 0x0404040404040404ULL;
    const auto bits8 = [&](const unsigned char* p) {
      std::uint64_t w;
      std::memcpy(&w, p, 8);
      return w & low;
    };
    // Whether none of the eight is fillable: no byte of bits ^ fillable8 is 0.
    const auto none8 = [&](std::uint64_t b) {
      const std::uint64_t t = b ^ fillable8;
      return !((t - 0x0101010101010101ULL) & ~t & 0x8080808080808080ULL);
    };
    const auto seeds_of = [&](std::int64_t y, std::int64_t x0, std::int64_t x1) {
      const unsigned char* const m = row_of(y);
      bool flag = false;
      for (std::int64_t xc = x0; xc <= x1;) {
        if (x1 - xc >= 7) {
          // Eight bytes that would neither end nor start a stretch.
          const std::uint64_t b = bits8(m + xc);
          if (flag ? b == fillable8 : none8(b)) {
            xc += 8;
            continue;
          }
        }
        const bool is_fillable = (m[xc] & 5) == 4;
        if (is_fillable && !flag) push(xc, y, 0);
        flag = is_fillable;
        ++xc;
      }
    };
    while (count) {
      poll(W);  // a seed scans a run of its row
      --count;
      const unsigned int N = stack.width;
      const std::int64_t x = stack.data[count], y = stack.data[count + N];
      unsigned char* const m = row_of(y);
      if (m[x] & 1) continue;
      std::int64_t x_left = x, x_right = x + 1;
      while (x_left >= 7 && bits8(m + x_left - 7) == fillable8) x_left -= 8;
      while (x_left >= 0 && (m[x_left] & 5) == 4) --x_left;
      while (x_right + 8 <= W && bits8(m + x_right) == fillable8) x_right += 8;
      while (x_right < W && (m[x_right] & 5) == 4) ++x_right;
      ++x_left;
      --x_right;
      if (x_left > x_right) continue;
      if (y > 0) seeds_of(y - 1, x_left, x_right);
      if (y + 1 < H) seeds_of(y + 1, x_left, x_right);
      for (std::int64_t k = x_left; k <= x_right; ++k) m[k] |= 1;
      const std::int64_t row = W * y;
      for (unsigned int c = 0; c < S; ++c)
        fill_run(data + row + whd * c + x_left, x_right - x_left + 1, opacity == 1, color[c], copacity,
                 color[c] * nopacity);
    }
  }
};

#undef KELM_FILL_INLINE

}  // namespace draw_detail
}  // namespace kelm

template<typename T>
Kelm<T>& Kelm<T>::draw_fill(int x0, int y0, int z0, const float* color, float opacity, Kelm<unsigned char>& region,
                            float tolerance, bool is_high_connectivity) {
  using namespace kelm::draw_detail;
  if (is_empty()) return *this;
  check_color(*this, color, "draw_fill");
  const std::int64_t W = width, H = height, D = depth;
  if (x0 < 0 || x0 >= W || y0 < 0 || y0 >= H || z0 < 0 || z0 >= D) return *this;
  const std::int64_t wh = W * H, whd = wh * D;
  Kelm<float> reference(1, spectrum, 1, 1);
  for (unsigned int c = 0; c < spectrum; ++c) reference[c] = data[x0 + W * y0 + wh * z0 + whd * c];
  // The mask is drawn in the region's own buffer when it has the size (no
  // new pages to touch), else in a new one moved in at the end.
  Kelm<unsigned char> mask;
  const bool is_in_place = region.data && !region.is_shared && region.width == width && region.height == height &&
                           region.depth == depth && region.spectrum == 1;
  if (is_in_place) std::memset(region.data, 0, static_cast<std::size_t>(whd));
  else mask = Kelm<unsigned char>(width, height, depth, 1, 0);
  unsigned char* const done = is_in_place ? region.data : mask.data;
  const auto fill = [&](auto spectrum_tag) {
    flood_fill_state<decltype(spectrum_tag)::value> st{data, done, W, H, D, wh, whd, spectrum, reference.data,
                                                       tolerance * tolerance, Kelm<unsigned int>(256, 1, 1, 3)};
    st.push(x0, y0, z0);
    if (D >= 2) {
      if (is_high_connectivity) st.template run<true, true>(color, opacity);
      else st.template run<true, false>(color, opacity);
    } else {
      if (is_high_connectivity) st.template run<false, true>(color, opacity);
      else st.run_plane(color, opacity);
    }
  };
  // The channel count fixed at compile time for the common one and three.
  if (spectrum == 1) fill(std::integral_constant<unsigned int, 1>());
  else if (spectrum == 3) fill(std::integral_constant<unsigned int, 3>());
  else fill(std::integral_constant<unsigned int, 0>());
  // The region: 1 for the filled pixels, 0 elsewhere.
  std::int64_t k = 0;
  for (; k + 8 <= whd; k += 8) {
    std::uint64_t w;
    std::memcpy(&w, done + k, 8);
    w &= 0x0101010101010101ULL;
    std::memcpy(done + k, &w, 8);
  }
  for (; k < whd; ++k) done[k] &= 1;
  if (!is_in_place) mask.move_to(region);
  return *this;
}

template<typename T>
Kelm<T> Kelm<T>::get_draw_fill(int x0, int y0, int z0, const float* color, float opacity, float tolerance,
                               bool is_high_connectivity) const {
  Kelm<T> copy(*this, false);
  Kelm<unsigned char> region;
  copy.draw_fill(x0, y0, z0, color, opacity, region, tolerance, is_high_connectivity);
  return copy;
}

}  // namespace kelm_library

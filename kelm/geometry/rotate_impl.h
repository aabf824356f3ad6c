// Rotation of Kelm<T> in 2D and 3D, about a centre or on an enlarged canvas:
// exact quarter turns, and kernels that map every result pixel back into the
// source and sample it (nearest, linear or cubic, four boundary
// conditions; the linear and cubic rows of float images in vector lanes).
// Included only by instantiation units.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "kelm/core/abort.h"
#include "kelm/core/convert.h"
#include "kelm/core/simd.h"
#include "kelm/geometry/boundary_impl.h"
#include "kelm/geometry/interpolate_impl.h"

// Turns images by walking the pixels of a result, mapping each one back through the inverse
// rotation and sampling the source there. The get_rotate overloads choose the canvas, the two
// centres and, in 3D, the inverse matrix; _rotate then picks a sampling functor, and loop2d or
// loop3d fills the result in storage order. In 2D, rotate_row may compute the front of a row of
// floats in vectors while the functor finishes it, so both have to form positions and weights in
// the same order. The rotate overloads build a new image and move it into the object, because
// source pixels are still read while result pixels are written.
KELM_SIMD_KERNELS

namespace kelm_library {

namespace kelm {
namespace rotate_detail {

// Brings an angle in degrees into one turn, computed in double: -90 gives -90 + 360 = 270. A tiny
// negative angle can round to exactly 360 when it goes back to float, so callers must cope with
// both ends. NaN and infinities give NaN.
inline float reduce_angle(float a) {
  const double da = a;
  return static_cast<float>(da - std::floor(da / 360.0) * 360.0);
}

// The product and quotient are formed in double, so the result is rounded to float once.
inline float radians(float a) { return static_cast<float>(static_cast<double>(a) * 3.141592653589793 / 180.0); }

// A canvas size from its single-precision value; NaN gives 0 (an empty
// result), values beyond the 32-bit range saturate (and fail to allocate).
inline unsigned int canvas_size(float v) { return kelm::cast_saturate<unsigned int>(v); }

// The 2D sampling rules, one functor per interpolation and boundary code.
template<typename T> struct nearest2d {
  const Kelm<T>& src;
  // Codes 1 to 3 map a position back into the image (1 nearest edge, 2 periodic, 3 mirror); any
  // other code reads 0 outside.
  unsigned int bc;
  float operator()(float X, float Y, unsigned int z, unsigned int c) const {
    using namespace kelm::geometry_detail;
    // Signed 64-bit indices and sizes keep the comparisons below signed: against the unsigned
    // width, an index of -1 would turn into a huge positive value.
    std::int64_t i = nearest_index(X), j = nearest_index(Y);
    const std::int64_t W = src.width, H = src.height;
    if (bc >= 1 && bc <= 3) {
      i = map_index(i, W, bc);
      j = map_index(j, H, bc);
    } else if (i < 0 || i >= W || j < 0 || j >= H) {
      return 0;
    }
    return src(static_cast<unsigned int>(i), static_cast<unsigned int>(j), z, c);
  }
};

// Folds a position into the image for the periodic and mirror codes. Code 1 passes through
// unchanged, since the clamped reads that follow hold the position at the nearest edge.
template<typename T> inline void fold2(const Kelm<T>& src, unsigned int bc, float& X, float& Y) {
  using namespace kelm::geometry_detail;
  if (bc == 2) {
    X = fold_periodic(X, src.width);
    Y = fold_periodic(Y, src.height);
  } else if (bc == 3) {
    X = fold_mirror(X, src.width);
    Y = fold_mirror(Y, src.height);
  }
}

template<typename T> struct linear2d {
  const Kelm<T>& src;
  unsigned int bc;
  float operator()(float X, float Y, unsigned int z, unsigned int c) const {
    // Done before the folding and the cell computation, so that neither meets a NaN or an
    // infinity.
    X = kelm::geometry_detail::finite_position(X);
    Y = kelm::geometry_detail::finite_position(Y);
    // The last argument is the value taken for neighbours outside the image, so linear results
    // fade to 0 across the border instead of stopping abruptly.
    if (bc < 1 || bc > 3) return src.linear_atXY(X, Y, z, c, 0);
    fold2(src, bc, X, Y);
    return src.linear_atXY_clamped(X, Y, z, c);
  }
};

template<typename T> struct cubic2d {
  const Kelm<T>& src;
  unsigned int bc;
  float operator()(float X, float Y, unsigned int z, unsigned int c) const {
    X = kelm::geometry_detail::finite_position(X);
    Y = kelm::geometry_detail::finite_position(Y);
    // Same split as in linear2d: zeros outside for the other codes, otherwise fold first and let
    // the clamped read settle neighbours beyond the edge.
    if (bc < 1 || bc > 3) return src.cubic_atXY(X, Y, z, c, 0);
    fold2(src, bc, X, Y);
    return src.cubic_atXY_clamped(X, Y, z, c);
  }
};

// The 2D sampling of rows of floats in vector lanes, lane by lane the
// operations of the functors above (linear and cubic, zero outside or the
// nearest edge): the cells and fractions of out_cell and clamped_cell, the
// taps read one by one (gather), the same weights and sums. A vector whose
// taps all lie inside reads them without the outside tests, one whose taps
// all lie outside takes the outside value for them without reading.
template<typename V> struct sample_lanes {
  typedef simd::lanes<V> A;
  typedef typename A::I I;
  static const int n = A::n;
  static KELM_SIMD_INLINE I splat_int(std::int32_t v) { return I{} + v; }
  static KELM_SIMD_INLINE V to_float(const I& k) { return __builtin_convertvector(k, V); }
  // Compares the mask bits of the n lanes with n ones, for example 0xF for 4 lanes and 0xFF for 8.
  static KELM_SIMD_INLINE bool all(const I& m) { return simd::mask_bits(m) == (1u << n) - 1; }
  static KELM_SIMD_INLINE bool none(const I& m) { return simd::mask_bits(m) == 0; }

  // finite_position: NaN far outside on the negative side, the others held
  // within 2^62.
  static KELM_SIMD_INLINE V finite(const V& v) {
    // The NaN test has to be the outermost select: both range tests are false for NaN, which would
    // otherwise pass through unchanged.
    const V lim = A::splat(4611686018427387904.0f), nlim = A::splat(-4611686018427387904.0f);
    return simd::select(v != v, nlim, simd::select(v > lim, lim, simd::select(v < nlim, nlim, v)));
  }

  // out_cell: cell i (v - 1 for a whole negative v), fraction d, and
  // whether the cell fits 32 bits.
  struct out_axis {
    I i, valid;
    V d;
    KELM_SIMD_INLINE explicit out_axis(const V& v) {
      // The bounds are strict, so the smallest accepted value is above -2^31 and subtracting 1
      // from its cell still fits.
      valid = (v > A::splat(-2147483648.0f)) & (v < A::splat(2147483648.0f));
      // The mask of the negative values adds -1 (only where the cell fits,
      // so that no lane overflows).
      i = simd::select(valid, simd::truncate(v), splat_int(0)) + ((v < A::splat(0.0f)) & valid);
      // For v = -0.25 the cell is -1 and d is 0.75. For v = -2 the cell is -3 and d is 1, which
      // puts the whole weight on cell -2, the same value by another route. Lanes whose cell does
      // not fit get d = 0, or keep the NaN.
      d = simd::select(valid, v - to_float(i), simd::select(v == v, A::splat(0.0f), v));
    }
    // The lanes where cell i + k lies in [0, size).
    KELM_SIMD_INLINE I inside(int k, const I& size) const {
      // Lanes that do not fit carry cell 0, which would look like a real pixel; the valid mask
      // keeps them outside. For size 5 and cell 4, k = 0 is inside and k = 1 is not.
      const I p = i + k;
      return valid & (p >= splat_int(0)) & (p < size);
    }
  };

  // clamped_cell: cell i, next and, for cubic, prev and after.
  struct clamped_axis {
    I prev, i, next, after;
    V d;
    KELM_SIMD_INLINE clamped_axis(const V& value, std::int32_t size, bool is_cubic) {
      const std::int32_t last = size - 1;
      // Beyond 2^24 the float may round above the true last cell: 16777219 becomes 16777220. That
      // is why the cell is limited again as an integer after the truncation.
      const V fl = A::splat(static_cast<float>(last));
      V v = simd::select(value < A::splat(0.0f), A::splat(0.0f), simd::select(fl < value, fl, value));
      const I vlast = splat_int(last);
      I c = simd::truncate(v);
      c = simd::select(c > vlast, vlast, c);
      d = v - to_float(c);
      // A whole position uses its own cell twice, so at the last cell, where d is 0, nothing
      // beyond the edge is addressed.
      I nx = simd::select(d > A::splat(0.0f), c + 1, c);
      next = simd::select(nx > vlast, vlast, nx);
      i = c;
      if (is_cubic) {
        // Neighbours beyond an edge repeat the edge cell. With size 5 and v = 3.25, the cells are
        // prev 2, i 3, next 4 and after 4, since 5 is out of range, and d is 0.25.
        prev = simd::select(c > splat_int(0), c - 1, splat_int(0));
        const I a = c + 2;
        after = simd::select(a < splat_int(size), a, vlast);
      } else {
        // The linear sampling uses neither cell; they are set so that no lane is left
        // indeterminate.
        prev = after = splat_int(0);
      }
    }
  };

  // Catmull-Rom interpolation between Ic and In, with Ip and Ia shaping the slopes: d = 0 gives Ic
  // and d = 1 gives In. Regrouping the terms would change the rounding, and with it the match with
  // the scalar path.
  static KELM_SIMD_INLINE V cubic(const V& Ip, const V& Ic, const V& In, const V& Ia, const V& d) {
    const V d2 = d * d, d3 = d2 * d, two = A::splat(2.0f), three = A::splat(3.0f), four = A::splat(4.0f),
            five = A::splat(5.0f), half = A::splat(0.5f);
    return Ic + half * ((d * (In - Ip) + d2 * (two * Ip - five * Ic + four * In - Ia)) +
                        d3 * (three * Ic - Ip - three * In + Ia));
  }
  // Bilinear blend, the first index digit being x and the second y. With I00 = 0, I10 = 1, I01 =
  // 2, I11 = 3, dx = 0.25 and dy = 0.5, it gives 1 + (0 + 1) * 0.25 = 1.25.
  static KELM_SIMD_INLINE V linear(const V& I00, const V& I10, const V& I01, const V& I11, const V& dx, const V& dy) {
    return (I01 - I00) * dy + (((I11 + I00 - I01 - I10) * dy + (I10 - I00)) * dx + I00);
  }

  // The tap at cells (x, y) where m is set, 0 elsewhere.
  static KELM_SIMD_INLINE V tap(const float* plane, const I& x, const I& y, const I& W, const I& m) {
    // The gather reads memory for masked-out lanes too, so their coordinates are set to 0 before
    // the offset is formed. They read the first value of the plane, which the outer select then
    // replaces by 0.
    const I zero = splat_int(0);
    return simd::select(m, simd::gather(plane, simd::select(m, x, zero) + simd::select(m, y, zero) * W),
                        A::splat(0.0f));
  }

  static KELM_SIMD_INLINE V linear_out(const float* plane, std::int32_t w, std::int32_t h, const V& X, const V& Y) {
    const out_axis cx(X), cy(Y);
    const I W = splat_int(w), H = splat_int(h);
    const I x0 = cx.inside(0, W), x1 = cx.inside(1, W), y0 = cy.inside(0, H), y1 = cy.inside(1, H);
    // The offsets are formed without masking here, which is valid just because each lane has its
    // four taps inside; one lane outside sends the whole vector to the slower paths.
    if (all(x0 & x1 & y0 & y1)) {
      const I j = cx.i + cy.i * W;
      return linear(simd::gather(plane, j), simd::gather(plane, j + 1), simd::gather(plane, j + W),
                    simd::gather(plane, j + W + 1), cx.d, cy.d);
    }
    // A lane has some tap inside exactly when one of its two columns and one of its two rows are
    // inside. The zeros still go through the weights, so the arithmetic is that of the mixed case
    // below.
    if (none((x0 | x1) & (y0 | y1))) {
      const V z = A::splat(0.0f);
      return linear(z, z, z, z, cx.d, cy.d);
    }
    const I x1i = cx.i + 1, y1i = cy.i + 1;
    return linear(tap(plane, cx.i, cy.i, W, x0 & y0), tap(plane, x1i, cy.i, W, x1 & y0),
                  tap(plane, cx.i, y1i, W, x0 & y1), tap(plane, x1i, y1i, W, x1 & y1), cx.d, cy.d);
  }

  static KELM_SIMD_INLINE V linear_clamped(const float* plane, std::int32_t w, std::int32_t h, const V& X,
                                           const V& Y) {
    const clamped_axis cx(X, w, false), cy(Y, h, false);
    // Both axes are already limited to the image, so the offsets need no masks. Row starts are
    // computed once and shared by the two columns.
    const I W = splat_int(w), r0 = cy.i * W, r1 = cy.next * W;
    return linear(simd::gather(plane, cx.i + r0), simd::gather(plane, cx.next + r0), simd::gather(plane, cx.i + r1),
                  simd::gather(plane, cx.next + r1), cx.d, cy.d);
  }

  static KELM_SIMD_INLINE V cubic_out(const float* plane, std::int32_t w, std::int32_t h, const V& X, const V& Y) {
    const out_axis cx(X), cy(Y);
    const I W = splat_int(w), H = splat_int(h);
    // Column masks for the cells i - 1 to i + 2; a tap is inside when its column mask and its row
    // mask are both set.
    const I xm = cx.inside(-1, W), x0 = cx.inside(0, W), x1 = cx.inside(1, W), x2 = cx.inside(2, W);
    const I ym = cy.inside(-1, H), y0 = cy.inside(0, H), y1 = cy.inside(1, H), y2 = cy.inside(2, H);
    const I xs = xm & x0 & x1 & x2, ys = ym & y0 & y1 & y2;
    V r[4];
    if (all(xs & ys)) {
      // Offset of the top left of the 4 x 4 block of taps. Each pass interpolates one row along x,
      // and the four row values are then interpolated along y.
      const I base = (cx.i - 1) + (cy.i - 1) * W;
#pragma GCC unroll 4
      for (int k = 0; k < 4; ++k) {
        const I j = base + W * k;
        r[k] = cubic(simd::gather(plane, j), simd::gather(plane, j + 1), simd::gather(plane, j + 2),
                     simd::gather(plane, j + 3), cx.d);
      }
      return cubic(r[0], r[1], r[2], r[3], cy.d);
    }
    // The masks are put in arrays so that the loop can pick the row by k, where row k is cell cy.i
    // + k - 1.
    const I xany = xm | x0 | x1 | x2, yin[4] = { ym, y0, y1, y2 };
    const I xin[4] = { xm, x0, x1, x2 };
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) {
      const I y = cy.i + (k - 1);
      // Decided row by row: near the top or bottom border, rows outside for all lanes are skipped
      // while the others are still read.
      if (none(xany & yin[k])) {
        const V z = A::splat(0.0f);
        r[k] = cubic(z, z, z, z, cx.d);
      } else {
        r[k] = cubic(tap(plane, cx.i - 1, y, W, xin[0] & yin[k]), tap(plane, cx.i, y, W, xin[1] & yin[k]),
                     tap(plane, cx.i + 1, y, W, xin[2] & yin[k]), tap(plane, cx.i + 2, y, W, xin[3] & yin[k]),
                     cx.d);
      }
    }
    return cubic(r[0], r[1], r[2], r[3], cy.d);
  }

  static KELM_SIMD_INLINE V cubic_clamped(const float* plane, std::int32_t w, std::int32_t h, const V& X,
                                          const V& Y) {
    const clamped_axis cx(X, w, true), cy(Y, h, true);
    // Starts of the four rows after clamping; near an edge several of them are the same row.
    const I W = splat_int(w), rows[4] = { cy.prev * W, cy.i * W, cy.next * W, cy.after * W };
    V r[4];
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k)
      r[k] = cubic(simd::gather(plane, cx.prev + rows[k]), simd::gather(plane, cx.i + rows[k]),
                   simd::gather(plane, cx.next + rows[k]), simd::gather(plane, cx.after + rows[k]), cx.d);
    return cubic(r[0], r[1], r[2], r[3], cy.d);
  }
};

// Row y of the result: the values from 0 in whole vectors, of the sampling
// (1 linear, 2 cubic) with zeros outside or the nearest edge; returns how
// many (the values after them are left to the caller).
template<typename V>
KELM_SIMD_INLINE std::uint64_t rotate_row_body(float* dst, std::uint64_t nx, const float* plane, std::int32_t w, std::int32_t h,
                                      unsigned int interpolation, bool is_clamped, float ca, float sa, float sx,
                                      float sy, float rx, float say, float cay) {
  typedef sample_lanes<V> S;
  typedef typename S::A A;
  typedef typename S::I I;
  const int n = S::n;
  // Lane numbers added to x. The copy takes as many entries as the vector has lanes: 0 to 3 for
  // four, 0 to 7 for eight.
  std::int32_t steps[8] = { 0, 1, 2, 3, 4, 5, 6, 7 };
  I iota;
  std::memcpy(&iota, steps, sizeof iota);
  const V vca = A::splat(ca), vsa = A::splat(sa), vsx = A::splat(sx), vsy = A::splat(sy), vrx = A::splat(rx),
          vsay = A::splat(say), vcay = A::splat(cay);
  for (std::uint64_t x = 0; x + n <= nx; x += n) {
    // x is held in 32 bits here, which relies on the width limit checked by has_vector_rows.
    const V dx = S::to_float(S::splat_int(static_cast<std::int32_t>(x)) + iota) - vrx;
    // Additions are in the order used by the scalar loop of loop2d. A different grouping could
    // round differently and leave a visible seam where the vectors end and the remainder begins.
    const V X = S::finite((vca * dx + vsx) + vsay), Y = S::finite((vsy - dx * vsa) + vcay);
    V r;
    if (interpolation == 1) r = is_clamped ? S::linear_clamped(plane, w, h, X, Y) : S::linear_out(plane, w, h, X, Y);
    else r = is_clamped ? S::cubic_clamped(plane, w, h, X, Y) : S::cubic_out(plane, w, h, X, Y);
    A::store(dst + x, r);
  }
  // With 10 pixels and 8 lanes this returns 8, leaving 2 to the caller; a row shorter than one
  // vector returns 0.
  return nx / n * n;
}
KELM_SIMD_DISPATCH_INLINE_UNROLLED(std::uint64_t, rotate_row,
                                   (float* dst, std::uint64_t nx, const float* plane, std::int32_t w, std::int32_t h,
                                    unsigned int interpolation, bool is_clamped, float ca, float sa, float sx,
                                    float sy, float rx, float say, float cay),
                                   (dst, nx, plane, w, h, interpolation, is_clamped, ca, sa, sx, sy, rx, say, cay))

// Whether the rows of the result can be sampled in vector lanes: float
// images whose cells and offsets fit 32 bits, linear or cubic sampling,
// zeros outside (codes 0 and 4 and above) or the nearest edge.
template<typename T>
inline bool has_vector_rows(const Kelm<T>& src, const Kelm<T>& res, unsigned int interpolation, unsigned int bc) {
  // Periodic and mirror boundaries stay with the functors, as the lanes have no folding step.
  if (!std::is_same<T, float>::value || (interpolation != 1 && interpolation != 2) || bc == 2 || bc == 3)
    return false;
  // Offsets within a plane are 32-bit lane values. A 32768 x 32768 plane holds exactly 2^30 pixels
  // and is refused; one row less is accepted. The product is taken in 64 bits so that it cannot
  // wrap before the comparison.
  const std::uint64_t limit = std::uint64_t(1) << 30;
  return static_cast<std::uint64_t>(src.width) * src.height < limit && res.width < limit;
}

// Fills res one plane at a time, with (rx, ry) in the result landing on (sx, sy) in the source.
// The z and c of the result index the source directly, so both images need the same depth and
// spectrum. Leaving src null selects the scalar path for whole rows.
template<typename T, typename F>
void loop2d(Kelm<T>& res, float ca, float sa, float sx, float sy, float rx, float ry, const F& sample,
            const Kelm<T>* src = nullptr, unsigned int interpolation = 0, unsigned int bc = 0) {
  const bool is_vector = src && has_vector_rows(*src, res, interpolation, bc);
  T* ptrd = res.data;
  Abort_poll poll;
  for (unsigned int c = 0; c < res.spectrum; ++c)
    for (unsigned int z = 0; z < res.depth; ++z)
      for (unsigned int y = 0; y < res.height; ++y) {
        poll(16 * static_cast<uint64>(res.width));  // up to 16 taps a value
        // The y terms are constant along a row, so they are computed once and handed to both the
        // vector and the scalar part.
        const float dy = static_cast<float>(y) - ry, say = sa * dy, cay = ca * dy;
        unsigned int x = 0;
        if constexpr (std::is_same<T, float>::value) {
          if (is_vector) {
            // The pointer is to the start of plane (z, c), so the lane offsets span one plane, not
            // the whole image.
            x = static_cast<unsigned int>(rotate_row(ptrd, res.width, src->data + src->offset(0, 0, z, c),
                                                     static_cast<std::int32_t>(src->width),
                                                     static_cast<std::int32_t>(src->height), interpolation, bc == 1,
                                                     ca, sa, sx, sy, rx, say, cay));
            ptrd += x;
          }
        }
        // Continues at the first pixel the vectors left, or at 0 when they were not used; ptrd has
        // been moved by the same amount.
        for (; x < res.width; ++x) {
          const float dx = static_cast<float>(x) - rx;
          // The inverse rotation. At 90 degrees ca is about 0 and sa is 1, so the pixel one to the
          // right of the result centre (dx = 1, dy = 0) reads the source one above its centre, at
          // Y = sy - 1.
          const float X = (ca * dx + sx) + say, Y = (sy - dx * sa) + cay;
          *ptrd++ = static_cast<T>(sample(X, Y, z, c));
        }
      }
}

// The 3D sampling rules.
template<typename T> struct nearest3d {
  const Kelm<T>& src;
  unsigned int bc;
  float operator()(float X, float Y, float Z, unsigned int c) const {
    using namespace kelm::geometry_detail;
    // Signed 64-bit indices for the same reason as in nearest2d: negative positions must compare
    // as negative.
    std::int64_t i = nearest_index(X), j = nearest_index(Y), k = nearest_index(Z);
    const std::int64_t W = src.width, H = src.height, D = src.depth;
    if (bc >= 1 && bc <= 3) {
      i = map_index(i, W, bc);
      j = map_index(j, H, bc);
      k = map_index(k, D, bc);
    } else if (i < 0 || i >= W || j < 0 || j >= H || k < 0 || k >= D) {
      return 0;
    }
    return src(static_cast<unsigned int>(i), static_cast<unsigned int>(j), static_cast<unsigned int>(k), c);
  }
};

// The 3D counterpart of fold2; code 1 is again left to the clamped reads.
template<typename T> inline void fold3(const Kelm<T>& src, unsigned int bc, float& X, float& Y, float& Z) {
  using namespace kelm::geometry_detail;
  if (bc == 2) {
    X = fold_periodic(X, src.width);
    Y = fold_periodic(Y, src.height);
    Z = fold_periodic(Z, src.depth);
  } else if (bc == 3) {
    X = fold_mirror(X, src.width);
    Y = fold_mirror(Y, src.height);
    Z = fold_mirror(Z, src.depth);
  }
}

template<typename T> struct linear3d {
  const Kelm<T>& src;
  unsigned int bc;
  float operator()(float X, float Y, float Z, unsigned int c) const {
    X = kelm::geometry_detail::finite_position(X);
    Y = kelm::geometry_detail::finite_position(Y);
    Z = kelm::geometry_detail::finite_position(Z);
    // One neighbour outside on any axis counts as 0, so values also fade across the first and last
    // slices.
    if (bc < 1 || bc > 3) return src.linear_atXYZ(X, Y, Z, c, 0);
    fold3(src, bc, X, Y, Z);
    return src.linear_atXYZ_clamped(X, Y, Z, c);
  }
};

template<typename T> struct cubic3d {
  const Kelm<T>& src;
  unsigned int bc;
  float operator()(float X, float Y, float Z, unsigned int c) const {
    X = kelm::geometry_detail::finite_position(X);
    Y = kelm::geometry_detail::finite_position(Y);
    Z = kelm::geometry_detail::finite_position(Z);
    if (bc < 1 || bc > 3) return src.cubic_atXYZ(X, Y, Z, c, 0);
    fold3(src, bc, X, Y, Z);
    return src.cubic_atXYZ_clamped(X, Y, Z, c);
  }
};

// Fills res through a 3 x 3 matrix stored row by row, which must already be the inverse rotation,
// from result offsets to source offsets. Depth is a rotated axis here, so it may differ from the
// source's; the spectrum has to match.
template<typename T, typename F>
void loop3d(Kelm<T>& res, const float* m, float sx, float sy, float sz, float rx, float ry, float rz,
            const F& sample) {
  T* ptrd = res.data;
  Abort_poll poll;
  for (unsigned int c = 0; c < res.spectrum; ++c)
    for (unsigned int z = 0; z < res.depth; ++z) {
      const float dz = static_cast<float>(z) - rz;
      for (unsigned int y = 0; y < res.height; ++y) {
        poll(64 * static_cast<uint64>(res.width));  // up to 64 taps a value
        const float dy = static_cast<float>(y) - ry;
        for (unsigned int x = 0; x < res.width; ++x) {
          const float dx = static_cast<float>(x) - rx;
          // Each coordinate is one matrix row times (dx, dy, dz) plus the source centre, so (rx,
          // ry, rz) reads exactly (sx, sy, sz).
          const float X = ((m[0] * dx + sx) + m[1] * dy) + m[2] * dz, Y = ((m[3] * dx + sy) + m[4] * dy) + m[5] * dz,
                      Z = ((m[6] * dx + sz) + m[7] * dy) + m[8] * dz;
          *ptrd++ = static_cast<T>(sample(X, Y, Z, c));
        }
      }
    }
}

}  // namespace rotate_detail
}  // namespace kelm

// Rotates by an angle in degrees into a result that already has its size and its own storage.
// Interpolation codes other than 1 and 2 mean nearest, which is never given the source for the
// vector path.
template<typename T>
void Kelm<T>::_rotate(Kelm<T>& res, unsigned int interpolation, unsigned int boundary_conditions, float angle,
                      float sx, float sy, float rx, float ry) const {
  using namespace kelm::rotate_detail;
  const float rad = radians(angle), ca = std::cos(rad), sa = std::sin(rad);
  if (interpolation == 1)
    loop2d(res, ca, sa, sx, sy, rx, ry, linear2d<T>{ *this, boundary_conditions }, this, 1, boundary_conditions);
  else if (interpolation == 2)
    loop2d(res, ca, sa, sx, sy, rx, ry, cubic2d<T>{ *this, boundary_conditions }, this, 2, boundary_conditions);
  else loop2d(res, ca, sa, sx, sy, rx, ry, nearest2d<T>{ *this, boundary_conditions });
}

// Takes the inverse matrix ready-made; the callers get it either by transposing or by negating the
// angle.
template<typename T>
void Kelm<T>::_rotate(Kelm<T>& res, const Kelm<T>& rot, unsigned int interpolation, unsigned int boundary_conditions,
                      float sx, float sy, float sz, float rx, float ry, float rz) const {
  using namespace kelm::rotate_detail;
  float m[9];
  for (unsigned int i = 0; i < 9; ++i) m[i] = static_cast<float>(rot[i]);
  if (interpolation == 1) loop3d(res, m, sx, sy, sz, rx, ry, rz, linear3d<T>{ *this, boundary_conditions });
  else if (interpolation == 2) loop3d(res, m, sx, sy, sz, rx, ry, rz, cubic3d<T>{ *this, boundary_conditions });
  else loop3d(res, m, sx, sy, sz, rx, ry, rz, nearest3d<T>{ *this, boundary_conditions });
}

// Rotates each plane about its middle on a canvas resized to hold the turned image. The early
// return for an empty image also protects the width - 1 below, which would wrap to a huge unsigned
// value.
template<typename T>
Kelm<T> Kelm<T>::get_rotate(float angle, unsigned int interpolation, unsigned int boundary_conditions) const {
  using namespace kelm::rotate_detail;
  if (is_empty()) return Kelm<T>(*this, false);
  const float r = reduce_angle(angle);
  const double dr = r;
  // A remainder of 0 modulo 90 means a quarter turn that needs no sampling, so the interpolation
  // code has no influence on it. With the nearest edge (code 1) such angles go through the general
  // path. NaN fails the comparison and also goes on.
  if (boundary_conditions != 1 && static_cast<float>(dr - std::floor(dr / 90.0) * 90.0) == 0) {
    // Quarter turns: exact copies.
    const int k = kelm::cast<int>(r) / 90;
    const unsigned int W = width, H = height;
    if (k == 1 || k == 3) {
      Kelm<T> res(H, W, depth, spectrum);
      T* ptrd = res.data;
      kelm::Abort_poll poll;
      for (unsigned int c = 0; c < spectrum; ++c)
        for (unsigned int z = 0; z < depth; ++z) {
          // Width and height trade places. For a source 3 wide and 2 high, result pixel (0, 0)
          // reads source (0, 1) for k = 1 and source (2, 0) for k = 3. The widening to 64 bits
          // comes before the product with W.
          const T* const plane = data + offset(0, 0, z, c);
          for (unsigned int y = 0; y < W; ++y) {
            poll(4 * static_cast<uint64>(H));  // reads across the rows
            for (unsigned int x = 0; x < H; ++x)
              *ptrd++ = k == 1 ? plane[y + static_cast<std::uint64_t>(H - 1 - x) * W]
                               : plane[(W - 1 - y) + static_cast<std::uint64_t>(x) * W];
          }
        }
      return res;
    }
    if (k == 2) {
      Kelm<T> res(W, H, depth, spectrum);
      T* ptrd = res.data;
      kelm::Abort_poll poll;
      for (unsigned int c = 0; c < spectrum; ++c)
        for (unsigned int z = 0; z < depth; ++z) {
          const T* const plane = data + offset(0, 0, z, c);
          for (unsigned int y = 0; y < H; ++y) {
            poll(W);
            // A half turn reads rows from last to first and each row from right to left.
            const T* const row = plane + static_cast<std::uint64_t>(H - 1 - y) * W;
            for (unsigned int x = 0; x < W; ++x) *ptrd++ = row[W - 1 - x];
          }
        }
      return res;
    }
    return Kelm<T>(*this, false);
  }
  const float rad = radians(r), ca = std::cos(rad), sa = std::sin(rad);
  const float w1 = static_cast<float>(width - 1), h1 = static_cast<float>(height - 1);
  // Extent of the turned rectangle, measured between pixel centres, plus 1, then rounded. A 5 x 3
  // image at 45 degrees has w1 = 4 and h1 = 2: 2.83 + 1 + 1.41 + 0.5 = 5.74, so 5, and the height
  // comes out as 5 as well.
  const float nw = std::floor(((std::fabs(ca * w1) + 1) + std::fabs(sa * h1)) + 0.5f),
              nh = std::floor(((std::fabs(sa * w1) + 1) + std::fabs(ca * h1)) + 0.5f);
  Kelm<T> res;
  res.assign(canvas_size(nw), canvas_size(nh), depth, spectrum);
  // A NaN angle makes both sizes 0 and ends here.
  if (res.is_empty()) return res;
  // Middles are (size - 1) / 2, as positions refer to pixel centres: a width of 5 has its middle
  // at 2.
  _rotate(res, interpolation, boundary_conditions, r, w1 / 2, h1 / 2, (nw - 1) / 2, (nh - 1) / 2);
  return res;
}

// Multiples of a full turn leave the object untouched, without any copy.
template<typename T>
Kelm<T>& Kelm<T>::rotate(float angle, unsigned int interpolation, unsigned int boundary_conditions) {
  const float r = kelm::rotate_detail::reduce_angle(angle);
  if (r == 0) return *this;
  return get_rotate(r, interpolation, boundary_conditions).move_to(*this);
}

// Keeps the size of the image and uses (cx, cy) as centre in both source and result, so that point
// stays in place and whatever turns past the border is lost.
template<typename T>
Kelm<T> Kelm<T>::get_rotate(float angle, float cx, float cy, unsigned int interpolation,
                            unsigned int boundary_conditions) const {
  if (is_empty()) return Kelm<T>(*this, false);
  Kelm<T> res(width, height, depth, spectrum);
  _rotate(res, interpolation, boundary_conditions, angle, cx, cy, cx, cy);
  return res;
}

// Has no shortcut for an angle of 0: the image is resampled and replaced.
template<typename T>
Kelm<T>& Kelm<T>::rotate(float angle, float cx, float cy, unsigned int interpolation,
                         unsigned int boundary_conditions) {
  return get_rotate(angle, cx, cy, interpolation, boundary_conditions).move_to(*this);
}

// Builds a row-by-row 3 x 3 matrix, either from an axis (x, y, z) and an angle w in degrees, or
// from a quaternion whose scalar part is x and whose vector part is (y, z, w). Neither input needs
// unit length.
template<typename T>
Kelm<T> Kelm<T>::rotation_matrix(float x, float y, float z, float w, bool is_quaternion) {
  double m[9];
  if (!is_quaternion) {
    double X = x, Y = y, Z = z;
    // Squares of floats cannot overflow in double, so even very long axes normalise properly.
    const double N = std::sqrt(X * X + Y * Y + Z * Z);
    if (N > 0) {
      X /= N;
      Y /= N;
      Z /= N;
    } else {
      // A zero axis has no direction, and a NaN one fails N > 0 as well; the z axis is used for
      // both.
      X = 0;
      Y = 0;
      Z = 1;
    }
    const double theta = static_cast<double>(w) * 3.141592653589793 / 180.0, c = std::cos(theta), s = std::sin(theta),
                 t = 1 - c;
    // Rodrigues' formula. For the z axis and 90 degrees, c is 0 and s and t are 1, so the rows are
    // (0, -1, 0), (1, 0, 0), (0, 0, 1), and the x axis turns onto the y axis.
    m[0] = X * X * t + c; m[1] = X * Y * t - Z * s; m[2] = X * Z * t + Y * s;
    m[3] = X * Y * t + Z * s; m[4] = Y * Y * t + c; m[5] = Y * Z * t - X * s;
    m[6] = X * Z * t - Y * s; m[7] = Y * Z * t + X * s; m[8] = Z * Z * t + c;
  } else {
    double p = x, a = y, b = z, q = w;
    const double N = std::sqrt(p * p + a * a + b * b + q * q);
    if (N > 0) {
      p /= N;
      a /= N;
      b /= N;
      q /= N;
    } else {
      // A zero quaternion stands for no rotation.
      p = 1;
      a = 0;
      b = 0;
      q = 0;
    }
    // These entries give a rotation just for unit length, hence the division above. With p = q =
    // 0.7071 and a = b = 0, m[1] is -1 and m[3] is 1, the same quarter turn about z as in the
    // other branch.
    m[0] = p * p + a * a - b * b - q * q; m[1] = 2 * (a * b - p * q); m[2] = 2 * (a * q + p * b);
    m[3] = 2 * (a * b + p * q); m[4] = p * p - a * a + b * b - q * q; m[5] = 2 * (b * q - p * a);
    m[6] = 2 * (a * q - p * b); m[7] = 2 * (b * q + p * a); m[8] = p * p - a * a - b * b + q * q;
  }
  Kelm<T> res(3, 3, 1, 1);
  for (unsigned int i = 0; i < 9; ++i) res[i] = static_cast<T>(m[i]);
  return res;
}

// Rotates about an axis through the middle of the volume, on a canvas sized from the turned
// corners. The forward matrix is needed for that size and the inverse for the sampling, so the
// order of the two steps matters.
template<typename T>
Kelm<T> Kelm<T>::get_rotate(float u, float v, float w, float angle, unsigned int interpolation,
                            unsigned int boundary_conditions) const {
  using namespace kelm::rotate_detail;
  if (is_empty()) return Kelm<T>(*this, false);
  Kelm<T> rot = rotation_matrix(u, v, w, angle);
  const float w1 = static_cast<float>(width - 1), h1 = static_cast<float>(height - 1),
              d1 = static_cast<float>(depth - 1);
  // One column per corner of the box between the first and last pixel centres, with its x, y and z
  // in the three rows.
  const float corners[3][8] = { { 0, w1, w1, 0, 0, w1, w1, 0 },
                                { 0, 0, h1, h1, 0, 0, h1, h1 },
                                { 0, 0, 0, 0, d1, d1, d1, d1 } };
  float ext[3];
  for (unsigned int i = 0; i < 3; ++i) {
    // Row i of the matrix product: products in single precision, sums in
    // double precision, stored as float.
    float vmax = 0, vmin = 0;
    for (unsigned int j = 0; j < 8; ++j) {
      double sum = 0;
      for (unsigned int k = 0; k < 3; ++k) sum += static_cast<double>(static_cast<float>(rot[k + 3 * i] * corners[k][j]));
      const float val = static_cast<float>(sum);
      // The first corner starts both bounds, so they come from real corners and not from the
      // initial zeros.
      if (!j) {
        vmax = vmin = val;
      } else {
        if (val > vmax) vmax = val;
        if (val < vmin) vmin = val;
      }
    }
    // Rounding absorbs the small errors of the sine and cosine. For a 5 x 3 slice turned by 90
    // degrees about z, the extents are 2 and 4, giving a canvas 3 wide and 5 high after the + 1
    // below.
    ext[i] = std::floor(vmax - vmin + 0.5f);
  }
  // The transpose is the inverse rotation.
  std::swap(rot[1], rot[3]);
  std::swap(rot[2], rot[6]);
  std::swap(rot[5], rot[7]);
  Kelm<T> res;
  res.assign(canvas_size(ext[0] + 1), canvas_size(ext[1] + 1), canvas_size(ext[2] + 1), spectrum);
  if (res.is_empty()) return res;
  // The sizes are the extents plus 1, so half an extent is the middle of the result.
  _rotate(res, rot, interpolation, boundary_conditions, w1 / 2, h1 / 2, d1 / 2, ext[0] / 2, ext[1] / 2, ext[2] / 2);
  return res;
}

// Reduces the angle first, so full turns return at once whatever the axis is.
template<typename T>
Kelm<T>& Kelm<T>::rotate(float u, float v, float w, float angle, unsigned int interpolation,
                         unsigned int boundary_conditions) {
  const float r = kelm::rotate_detail::reduce_angle(angle);
  if (r == 0) return *this;
  return get_rotate(u, v, w, r, interpolation, boundary_conditions).move_to(*this);
}

// Rotation about a chosen point on a canvas of unchanged size; the point keeps its place, as in
// the 2D overload with a centre.
template<typename T>
Kelm<T> Kelm<T>::get_rotate(float u, float v, float w, float angle, float cx, float cy, float cz,
                            unsigned int interpolation, unsigned int boundary_conditions) const {
  if (is_empty()) return Kelm<T>(*this, false);
  // Negating the angle yields the inverse matrix directly; no forward matrix is needed because the
  // canvas size is fixed.
  const Kelm<T> rot = rotation_matrix(u, v, w, -angle);
  Kelm<T> res(width, height, depth, spectrum);
  _rotate(res, rot, interpolation, boundary_conditions, cx, cy, cz, cx, cy, cz);
  return res;
}

// Unlike the 2D overload with a centre, this one reduces the angle and skips full turns.
template<typename T>
Kelm<T>& Kelm<T>::rotate(float u, float v, float w, float angle, float cx, float cy, float cz,
                         unsigned int interpolation, unsigned int boundary_conditions) {
  const float r = kelm::rotate_detail::reduce_angle(angle);
  if (r == 0) return *this;
  return get_rotate(u, v, w, r, cx, cy, cz, interpolation, boundary_conditions).move_to(*this);
}

}  // namespace kelm_library

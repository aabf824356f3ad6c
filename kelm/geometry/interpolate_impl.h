// Interpolating readers of Kelm<T>: multilinear (one to four axes) and
// Catmull-Rom cubic (one to three axes) values at fractional coordinates,
// with clamped coordinates or an outside value. Every weight, difference and
// sum is in single precision, in a fixed order. The definitions are inline
// so that the transforms that sample with them (rotation, shifting,
// warping) get them in their inner loops. Included only by instantiation
// units and implementation headers.
#pragma once

#include <cstdint>

#include "kelm/core/image.h"

namespace kelm_library {

namespace kelm {
namespace interpolate_detail {

// Clamped reader, one axis of n values: cell i, next index and fraction. A
// NaN coordinate gives cell 0 and a NaN fraction.
struct clamped_cell {
  // Needs n of at least 1; all four indices then lie in 0 to n - 1. With n = 0, last is -1 and i
  // would become a huge unsigned index. prev and after serve only the cubic readers.
  std::uint64_t prev, i, next, after;
  float d;
  clamped_cell(float v, unsigned int n, bool is_cubic = false) {
    // Signed 64-bit values let c - 1 and c + 2 be compared with the bounds without unsigned
    // wrap-around.
    const std::int64_t last = static_cast<std::int64_t>(n) - 1;
    const float fl = static_cast<float>(last);
    // Infinities are clamped here like other values, while a NaN fails both comparisons and passes
    // through. With n = 5, v = 9 becomes 4, giving cell 4, next 4 and fraction 0.
    if (v < 0) v = 0;
    else if (fl < v) v = fl;
    // Converting a NaN to an integer is undefined, so v == v filters it out before the cast.
    std::int64_t c = v == v ? static_cast<std::int64_t>(v) : 0;
    // For example, n = 16777220 has last = 16777219, which becomes 16777220 as a float; without
    // the cap c would index one past the end.
    if (c > last) c = last;  // n - 1 rounded up by the float conversion
    d = v - static_cast<float>(c);
    // A whole coordinate keeps next equal to the cell, so the linear readers then blend a sample
    // with itself. With n = 5, v = 2.25 gives cell 2, next 3 and fraction 0.25.
    std::int64_t nx = d > 0 ? c + 1 : c;
    if (nx > last) nx = last;
    i = static_cast<std::uint64_t>(c);
    next = static_cast<std::uint64_t>(nx);
    if (is_cubic) {
      // The outer taps repeat the edge sample at the borders: n = 5 and v = 3.5 give prev 2, cell
      // 3, next 4 and after 4.
      prev = static_cast<std::uint64_t>(c > 0 ? c - 1 : 0);
      after = static_cast<std::uint64_t>(c + 2 < static_cast<std::int64_t>(n) ? c + 2 : last);
    } else {
      prev = after = 0;
    }
  }
};

// The bilinear reader of the clamped interpolation at one point of a W x H
// plane: cells and fractions found once, then read from any plane of that
// size with the same arithmetic as Kelm<float>::linear_atXY_clamped.
struct plane_point {
  // Offsets from the start of a plane; the first digit stands for x and the second for y, with 1
  // for the next index.
  std::uint64_t i00, i10, i01, i11;
  float dx, dy;
  plane_point(const float X, const float Y, const unsigned int W, const unsigned int H) {
    const clamped_cell cx(X, W), cy(Y, H);
    const std::uint64_t w = W;
    i00 = cx.i + cy.i * w;
    i10 = cx.next + cy.i * w;
    i01 = cx.i + cy.next * w;
    i11 = cx.next + cy.next * w;
    dx = cx.d;
    dy = cy.d;
  }
  // The plane must be stored row by row with the W and H given to the constructor, since the
  // offsets are not checked again here.
  template<typename T> float at(const T* const plane) const {
    const float I00 = static_cast<float>(plane[i00]), I10 = static_cast<float>(plane[i10]),
                I01 = static_cast<float>(plane[i01]), I11 = static_cast<float>(plane[i11]);
    // Corners 10, 20 (next x), 30 (next y) and 60 with dx = 0.5 and dy = 0.25 give 5 + (15 * 0.5 +
    // 10) = 22.5. The grouping has to stay the same as in linear_atXY_clamped, or the two could
    // round differently.
    return (I01 - I00) * dy + (((I11 + I00 - I01 - I10) * dy + (I10 - I00)) * dx + I00);
  }
};

// Out-value reader, one axis: cell floor(v) (v - 1 for a whole negative v)
// and fraction; a coordinate whose cell does not fit 32 bits puts every tap
// outside.
struct out_cell {
  // Signed, because the cell may lie left of the image while its right neighbour is inside: v =
  // -0.25 gives cell -1 and fraction 0.75.
  std::int64_t i;
  float d;
  bool is_valid;
  explicit out_cell(float v) {
    // The range test comes before the cast because converting an out-of-range float or a NaN is
    // undefined; a NaN fails both comparisons.
    if (v > -2147483648.0f && v < 2147483648.0f) {
      // The cast truncates toward zero, so negative values step down by one. v = -2 gives cell -3
      // with fraction 1, which puts the full weight on tap -2.
      i = static_cast<std::int64_t>(v) - (v < 0 ? 1 : 0);
      d = v - static_cast<float>(i);
      is_valid = i >= -2147483647LL - 1;
    } else {
      i = 0;
      // A zero fraction makes a far or infinite coordinate yield the outside value itself, while a
      // NaN is kept so that the result is NaN too.
      d = v == v ? 0.0f : v;
      is_valid = false;
    }
  }
  // Tests one tap rather than the coordinate, so a sample near the border can mix image values
  // with the outside value. With n = 0 no tap is inside.
  bool inside(std::int64_t k, unsigned int n) const {
    return is_valid && k >= 0 && k < static_cast<std::int64_t>(n);
  }
};

// Takes the taps at -1, 0, 1 and 2 around the cell. d = 0 returns Ic and d = 1 returns In, which
// the whole negative coordinates of out_cell rely on. The result is not limited to the range of
// the taps: 0, 10, 10, 0 at d = 0.5 gives 11.25.
inline float cubic(float Ip, float Ic, float In, float Ia, float d) {
  const float d2 = d * d, d3 = d2 * d;
  return Ic + 0.5f * ((d * (In - Ip) + d2 * (2 * Ip - 5 * Ic + 4 * In - Ia)) + d3 * (3 * Ic - Ip - 3 * In + Ia));
}

}  // namespace interpolate_detail
}  // namespace kelm

//--- Multilinear ---------------------------------------------------------------

template<typename T>
inline float Kelm<T>::linear_atX(float fx, unsigned int y, unsigned int z, unsigned int c,
                                 const float& out_value) const {
  // Only fx is checked against the image; y, z and c go into offset() untested, so the caller must
  // pass valid indices.
  const kelm::interpolate_detail::out_cell X(fx);
  const T* const row = data + offset(0, y, z, c);
  // The taps are replaced one by one, so values fade out across the border: with width 4, row[3] =
  // 8 and an outside value of 0, fx = 3.5 gives 4.
  const float I0 = X.inside(X.i, width) ? static_cast<float>(row[X.i]) : out_value,
              I1 = X.inside(X.i + 1, width) ? static_cast<float>(row[X.i + 1]) : out_value;
  return (I1 - I0) * X.d + I0;
}

template<typename T>
inline float Kelm<T>::linear_atX_clamped(float fx, unsigned int y, unsigned int z, unsigned int c) const {
  // The width must be at least 1, as there is no outside value to fall back on; the same holds for
  // each interpolated axis of the other clamped readers.
  const kelm::interpolate_detail::clamped_cell X(fx, width);
  const T* const row = data + offset(0, y, z, c);
  const float I0 = static_cast<float>(row[X.i]), I1 = static_cast<float>(row[X.next]);
  return (I1 - I0) * X.d + I0;
}

template<typename T>
inline float Kelm<T>::linear_atXY(float fx, float fy, unsigned int z, unsigned int c, const float& out_value) const {
  const kelm::interpolate_detail::out_cell X(fx), Y(fy);
  const T* const plane = data + offset(0, 0, z, c);
  const std::uint64_t W = width;
  // The index mixes signed and unsigned operands, so the inside tests must come first; past them x
  // and y are known not to be negative.
  auto at = [&](std::int64_t x, std::int64_t y) {
    return X.inside(x, width) && Y.inside(y, height) ? static_cast<float>(plane[x + y * W]) : out_value;
  };
  const float I00 = at(X.i, Y.i), I10 = at(X.i + 1, Y.i), I01 = at(X.i, Y.i + 1), I11 = at(X.i + 1, Y.i + 1);
  const float dx = X.d, dy = Y.d;
  return (I01 - I00) * dy + (((I11 + I00 - I01 - I10) * dy + (I10 - I00)) * dx + I00);
}

template<typename T>
inline float Kelm<T>::linear_atXY_clamped(float fx, float fy, unsigned int z, unsigned int c) const {
  const kelm::interpolate_detail::clamped_cell X(fx, width), Y(fy, height);
  const T* const plane = data + offset(0, 0, z, c);
  const std::uint64_t W = width;
  const float I00 = static_cast<float>(plane[X.i + Y.i * W]), I10 = static_cast<float>(plane[X.next + Y.i * W]),
              I01 = static_cast<float>(plane[X.i + Y.next * W]), I11 = static_cast<float>(plane[X.next + Y.next * W]);
  const float dx = X.d, dy = Y.d;
  // This expression and plane_point::at must change together, since callers may count on equal
  // results from both.
  return (I01 - I00) * dy + (((I11 + I00 - I01 - I10) * dy + (I10 - I00)) * dx + I00);
}

namespace kelm {
namespace interpolate_detail {
// The trilinear form over the eight corners (digits x, y, z: 0 the cell,
// 1 the next index).
inline float trilinear(float I000, float I100, float I010, float I110, float I001, float I101, float I011,
                       float I111, float dx, float dy, float dz) {
  // A gathers every term that contains dx, plus the base corner. With dz = 0 and finite corners,
  // the whole form reduces to the bilinear one.
  const float A = ((I101 + I000 - I001 - I100) * dz +
                   (((I111 + I001 + I010 + I100 - I011 - I101 - I000 - I110) * dz + (I000 + I110 - I010 - I100)) * dy +
                    (I100 - I000))) * dx + I000;
  // Adds the terms in y without x, then the one in z alone. Regrouping these sums could change the
  // last bits of the result.
  return (I001 - I000) * dz + (((I011 + I000 - I001 - I010) * dz + (I010 - I000)) * dy + A);
}

// The same for the trilinear reader of a W x H x D volume
// (Kelm<T>::linear_atXYZ_clamped).
struct volume_point {
  // The bits of the position tell which axes use the next index: 1 for x, 2 for y, 4 for z. This
  // is also the corner order that trilinear() expects.
  std::uint64_t i[8];
  float dx, dy, dz;
  volume_point(const float X, const float Y, const float Z, const unsigned int W, const unsigned int H,
               const unsigned int D) {
    const clamped_cell cx(X, W), cy(Y, H), cz(Z, D);
    // Widening before the product matters: 65536 * 65536 would wrap to 0 in 32 bits.
    const std::uint64_t w = W, wh = static_cast<std::uint64_t>(W) * H;
    const std::uint64_t y0 = cy.i * w, y1 = cy.next * w, z0 = cz.i * wh, z1 = cz.next * wh;
    i[0] = cx.i + y0 + z0;
    i[1] = cx.next + y0 + z0;
    i[2] = cx.i + y1 + z0;
    i[3] = cx.next + y1 + z0;
    i[4] = cx.i + y0 + z1;
    i[5] = cx.next + y0 + z1;
    i[6] = cx.i + y1 + z1;
    i[7] = cx.next + y1 + z1;
    dx = cx.d;
    dy = cy.d;
    dz = cz.d;
  }
  // vol must point to the first value of one channel, as the stored offsets hold no channel part.
  template<typename T> float at(const T* const vol) const {
    const auto v = [&](int k) { return static_cast<float>(vol[i[k]]); };
    return trilinear(v(0), v(1), v(2), v(3), v(4), v(5), v(6), v(7), dx, dy, dz);
  }
};
}  // namespace interpolate_detail
}  // namespace kelm

template<typename T>
inline float Kelm<T>::linear_atXYZ(float fx, float fy, float fz, unsigned int c, const float& out_value) const {
  const kelm::interpolate_detail::out_cell X(fx), Y(fy), Z(fz);
  const T* const vol = data + offset(0, 0, 0, c);
  const std::uint64_t W = width, WH = static_cast<std::uint64_t>(width) * height;
  // A corner outside on a single axis already takes the outside value, so each of the eight is
  // tested on all three axes.
  auto at = [&](std::int64_t x, std::int64_t y, std::int64_t z) {
    return X.inside(x, width) && Y.inside(y, height) && Z.inside(z, depth)
               ? static_cast<float>(vol[x + y * W + z * WH]) : out_value;
  };
  const std::int64_t x = X.i, y = Y.i, z = Z.i;
  return kelm::interpolate_detail::trilinear(at(x, y, z), at(x + 1, y, z), at(x, y + 1, z), at(x + 1, y + 1, z),
                                             at(x, y, z + 1), at(x + 1, y, z + 1), at(x, y + 1, z + 1),
                                             at(x + 1, y + 1, z + 1), X.d, Y.d, Z.d);
}

template<typename T>
inline float Kelm<T>::linear_atXYZ_clamped(float fx, float fy, float fz, unsigned int c) const {
  const kelm::interpolate_detail::clamped_cell X(fx, width), Y(fy, height), Z(fz, depth);
  const T* const vol = data + offset(0, 0, 0, c);
  const std::uint64_t W = width, WH = static_cast<std::uint64_t>(width) * height;
  auto at = [&](std::uint64_t x, std::uint64_t y, std::uint64_t z) { return static_cast<float>(vol[x + y * W + z * WH]); };
  return kelm::interpolate_detail::trilinear(at(X.i, Y.i, Z.i), at(X.next, Y.i, Z.i), at(X.i, Y.next, Z.i),
                                             at(X.next, Y.next, Z.i), at(X.i, Y.i, Z.next), at(X.next, Y.i, Z.next),
                                             at(X.i, Y.next, Z.next), at(X.next, Y.next, Z.next), X.d, Y.d, Z.d);
}

namespace kelm {
namespace interpolate_detail {
// The quadrilinear form over the sixteen corners, I[x + 2y + 4z + 8c] with 0
// the cell and 1 the next index on each axis, grouped as the trilinear one
// with the channel group outermost.
inline float quadrilinear(const float* I, float dx, float dy, float dz, float dc) {
// Local shorthand for a corner, undefined again after the function so that the short name does not
// leak into files including this header.
#define Q(x, y, z, c) I[(x) + 2 * (y) + 4 * (z) + 8 * (c)]
  // First differences along each axis, the slopes leaving the base corner.
  const float D_x = Q(1, 0, 0, 0) - Q(0, 0, 0, 0), D_y = Q(0, 1, 0, 0) - Q(0, 0, 0, 0),
              D_z = Q(0, 0, 1, 0) - Q(0, 0, 0, 0), D_c = Q(0, 0, 0, 1) - Q(0, 0, 0, 0);
  // Mixed differences of two axes. They vanish where the values are a plain sum of per-axis terms:
  // corners 0, 1, 1, 2 give 2 + 0 - 1 - 1 = 0.
  const float D_xy = Q(1, 1, 0, 0) + Q(0, 0, 0, 0) - Q(0, 1, 0, 0) - Q(1, 0, 0, 0),
              D_xz = Q(1, 0, 1, 0) + Q(0, 0, 0, 0) - Q(0, 0, 1, 0) - Q(1, 0, 0, 0),
              D_xc = Q(1, 0, 0, 1) + Q(0, 0, 0, 0) - Q(0, 0, 0, 1) - Q(1, 0, 0, 0),
              D_yz = Q(0, 1, 1, 0) + Q(0, 0, 0, 0) - Q(0, 0, 1, 0) - Q(0, 1, 0, 0),
              D_yc = Q(0, 1, 0, 1) + Q(0, 0, 0, 0) - Q(0, 0, 0, 1) - Q(0, 1, 0, 0),
              D_zc = Q(0, 0, 1, 1) + Q(0, 0, 0, 0) - Q(0, 0, 0, 1) - Q(0, 0, 1, 0);
  // With three axes, corners with an odd number of next indices are added and those with an even
  // number subtracted.
  const float D_xyz = Q(1, 1, 1, 0) + Q(0, 0, 1, 0) + Q(0, 1, 0, 0) + Q(1, 0, 0, 0) - Q(0, 1, 1, 0) - Q(1, 0, 1, 0) -
                      Q(0, 0, 0, 0) - Q(1, 1, 0, 0),
              D_xyc = Q(1, 1, 0, 1) + Q(0, 0, 0, 1) + Q(0, 1, 0, 0) + Q(1, 0, 0, 0) - Q(0, 1, 0, 1) - Q(1, 0, 0, 1) -
                      Q(0, 0, 0, 0) - Q(1, 1, 0, 0),
              D_xzc = Q(1, 0, 1, 1) + Q(0, 0, 0, 1) + Q(0, 0, 1, 0) + Q(1, 0, 0, 0) - Q(0, 0, 1, 1) - Q(1, 0, 0, 1) -
                      Q(0, 0, 0, 0) - Q(1, 0, 1, 0),
              D_yzc = Q(0, 1, 1, 1) + Q(0, 0, 0, 1) + Q(0, 0, 1, 0) + Q(0, 1, 0, 0) - Q(0, 0, 1, 1) - Q(0, 1, 0, 1) -
                      Q(0, 0, 0, 0) - Q(0, 1, 1, 0);
  // With four axes the signs turn round: an even number of next indices is added and an odd number
  // subtracted, eight corners each.
  const float D_xyzc = Q(1, 1, 1, 1) + Q(0, 0, 1, 1) + Q(0, 1, 0, 1) + Q(0, 1, 1, 0) + Q(1, 0, 0, 1) +
                       Q(1, 0, 1, 0) + Q(1, 1, 0, 0) + Q(0, 0, 0, 0) - Q(0, 1, 1, 1) - Q(1, 0, 1, 1) -
                       Q(1, 1, 0, 1) - Q(1, 1, 1, 0) - Q(0, 0, 0, 1) - Q(0, 0, 1, 0) - Q(0, 1, 0, 0) -
                       Q(1, 0, 0, 0);
  // Gx holds the eight terms containing dx, Gy the four with dy but not dx, and Gz the two with dz
  // but neither of those. With D_c * dc and the base corner, this makes sixteen terms, each used
  // once.
  const float Gx = (D_xc * dc + ((D_xzc * dc + D_xz) * dz + ((D_xyc * dc + ((D_xyzc * dc + D_xyz) * dz + D_xy)) * dy + D_x))) * dx;
  const float Gy = (D_yc * dc + ((D_yzc * dc + D_yz) * dz + D_y)) * dy;
  const float Gz = (D_zc * dc + D_z) * dz;
  return D_c * dc + (Gz + (Gy + (Gx + Q(0, 0, 0, 0))));
#undef Q
}
}  // namespace interpolate_detail
}  // namespace kelm

template<typename T>
inline float Kelm<T>::linear_atXYZC(float fx, float fy, float fz, float fc, const float& out_value) const {
  // The channel is a fractional coordinate here, so it is tested against spectrum like the other
  // axes, and the index is built from data directly instead of through offset().
  const kelm::interpolate_detail::out_cell X(fx), Y(fy), Z(fz), C(fc);
  const std::uint64_t W = width, WH = static_cast<std::uint64_t>(width) * height, WHD = WH * depth;
  float I[16];
  for (unsigned int k = 0; k < 16; ++k) {
    // The bits of k select the corner in the order quadrilinear() reads: k = 5 takes the next x
    // and z with the cell's own y and c.
    const std::int64_t x = X.i + (k & 1), y = Y.i + ((k >> 1) & 1), z = Z.i + ((k >> 2) & 1), c = C.i + (k >> 3);
    I[k] = X.inside(x, width) && Y.inside(y, height) && Z.inside(z, depth) && C.inside(c, spectrum)
               ? static_cast<float>(data[x + y * W + z * WH + c * WHD]) : out_value;
  }
  return kelm::interpolate_detail::quadrilinear(I, X.d, Y.d, Z.d, C.d);
}

template<typename T>
inline float Kelm<T>::linear_atXYZC_clamped(float fx, float fy, float fz, float fc) const {
  const kelm::interpolate_detail::clamped_cell X(fx, width), Y(fy, height), Z(fz, depth), C(fc, spectrum);
  const std::uint64_t W = width, WH = static_cast<std::uint64_t>(width) * height, WHD = WH * depth;
  float I[16];
  for (unsigned int k = 0; k < 16; ++k) {
    // Same corner order as in the unclamped reader, but choosing between stored indices, because
    // next may equal the cell at the last sample.
    const std::uint64_t x = k & 1 ? X.next : X.i, y = k & 2 ? Y.next : Y.i, z = k & 4 ? Z.next : Z.i,
                        c = k & 8 ? C.next : C.i;
    I[k] = static_cast<float>(data[x + y * W + z * WH + c * WHD]);
  }
  return kelm::interpolate_detail::quadrilinear(I, X.d, Y.d, Z.d, C.d);
}

//--- Cubic -----------------------------------------------------------------------

template<typename T>
inline float Kelm<T>::cubic_atX(float fx, unsigned int y, unsigned int z, unsigned int c,
                                const float& out_value) const {
  const kelm::interpolate_detail::out_cell X(fx);
  const T* const row = data + offset(0, y, z, c);
  // The four taps are tested separately: at fx = 0.5 only tap -1 is outside, so out_value still
  // influences the result through the outer weight.
  auto at = [&](std::int64_t x) { return X.inside(x, width) ? static_cast<float>(row[x]) : out_value; };
  return kelm::interpolate_detail::cubic(at(X.i - 1), at(X.i), at(X.i + 1), at(X.i + 2), X.d);
}

template<typename T>
inline float Kelm<T>::cubic_atX_clamped(float fx, unsigned int y, unsigned int z, unsigned int c) const {
  // The third argument is needed: without it prev and after stay 0, and the outer taps would read
  // the first sample of the row.
  const kelm::interpolate_detail::clamped_cell X(fx, width, true);
  const T* const row = data + offset(0, y, z, c);
  return kelm::interpolate_detail::cubic(static_cast<float>(row[X.prev]), static_cast<float>(row[X.i]),
                                         static_cast<float>(row[X.next]), static_cast<float>(row[X.after]), X.d);
}

template<typename T>
inline float Kelm<T>::cubic_atXY(float fx, float fy, unsigned int z, unsigned int c, const float& out_value) const {
  using kelm::interpolate_detail::cubic;
  const kelm::interpolate_detail::out_cell X(fx), Y(fy);
  const T* const plane = data + offset(0, 0, z, c);
  const std::uint64_t W = width;
  auto at = [&](std::int64_t x, std::int64_t y) {
    return X.inside(x, width) && Y.inside(y, height) ? static_cast<float>(plane[x + y * W]) : out_value;
  };
  float r[4];
  // Interpolates four rows along x, then the four results along y, which takes sixteen taps and
  // five cubic evaluations. A row wholly outside consists of out_value taps.
  for (int j = 0; j < 4; ++j) {
    const std::int64_t y = Y.i - 1 + j;
    r[j] = cubic(at(X.i - 1, y), at(X.i, y), at(X.i + 1, y), at(X.i + 2, y), X.d);
  }
  return cubic(r[0], r[1], r[2], r[3], Y.d);
}

template<typename T>
inline float Kelm<T>::cubic_atXY_clamped(float fx, float fy, unsigned int z, unsigned int c) const {
  using kelm::interpolate_detail::cubic;
  const kelm::interpolate_detail::clamped_cell X(fx, width, true), Y(fy, height, true);
  const T* const plane = data + offset(0, 0, z, c);
  // The row indices are clamped already and may repeat: a height of 1 gives 0, 0, 0, 0, and the
  // image is then read as constant along y.
  const std::uint64_t W = width, ys[4] = { Y.prev, Y.i, Y.next, Y.after };
  float r[4];
  for (int j = 0; j < 4; ++j) {
    const T* const row = plane + ys[j] * W;
    r[j] = cubic(static_cast<float>(row[X.prev]), static_cast<float>(row[X.i]), static_cast<float>(row[X.next]),
                 static_cast<float>(row[X.after]), X.d);
  }
  return cubic(r[0], r[1], r[2], r[3], Y.d);
}

template<typename T>
inline float Kelm<T>::cubic_atXYZ(float fx, float fy, float fz, unsigned int c, const float& out_value) const {
  using kelm::interpolate_detail::cubic;
  const kelm::interpolate_detail::out_cell X(fx), Y(fy), Z(fz);
  const T* const vol = data + offset(0, 0, 0, c);
  const std::uint64_t W = width, WH = static_cast<std::uint64_t>(width) * height;
  auto at = [&](std::int64_t x, std::int64_t y, std::int64_t z) {
    return X.inside(x, width) && Y.inside(y, height) && Z.inside(z, depth)
               ? static_cast<float>(vol[x + y * W + z * WH]) : out_value;
  };
  float p[4];
  // Reduces 64 taps axis by axis: x within each row, y within each slice, then z over the four
  // slice values, in 21 cubic evaluations. Changing the axis order could change the rounding.
  for (int k = 0; k < 4; ++k) {
    const std::int64_t z = Z.i - 1 + k;
    float r[4];
    for (int j = 0; j < 4; ++j) {
      const std::int64_t y = Y.i - 1 + j;
      r[j] = cubic(at(X.i - 1, y, z), at(X.i, y, z), at(X.i + 1, y, z), at(X.i + 2, y, z), X.d);
    }
    p[k] = cubic(r[0], r[1], r[2], r[3], Y.d);
  }
  return cubic(p[0], p[1], p[2], p[3], Z.d);
}

template<typename T>
inline float Kelm<T>::cubic_atXYZ_clamped(float fx, float fy, float fz, unsigned int c) const {
  using kelm::interpolate_detail::cubic;
  const kelm::interpolate_detail::clamped_cell X(fx, width, true), Y(fy, height, true), Z(fz, depth, true);
  const T* const vol = data + offset(0, 0, 0, c);
  const std::uint64_t W = width, WH = static_cast<std::uint64_t>(width) * height;
  // Pairs each clamped row with each clamped slice. The order prev, cell, next, after must match
  // the parameters of cubic().
  const std::uint64_t ys[4] = { Y.prev, Y.i, Y.next, Y.after }, zs[4] = { Z.prev, Z.i, Z.next, Z.after };
  float p[4];
  for (int k = 0; k < 4; ++k) {
    float r[4];
    for (int j = 0; j < 4; ++j) {
      const T* const row = vol + ys[j] * W + zs[k] * WH;
      r[j] = cubic(static_cast<float>(row[X.prev]), static_cast<float>(row[X.i]), static_cast<float>(row[X.next]),
                   static_cast<float>(row[X.after]), X.d);
    }
    p[k] = cubic(r[0], r[1], r[2], r[3], Y.d);
  }
  // The fraction along z is applied last, as in cubic_atXYZ, so both readers round alike where all
  // taps are inside and the cells agree.
  return cubic(p[0], p[1], p[2], p[3], Z.d);
}

}  // namespace kelm_library

// Warping of Kelm<T> by a field of positions or displacements: backward
// (each result pixel fetched by nearest, linear or cubic reading with a
// boundary condition) or forward (each pixel sent to the nearest target, or
// splatted over its linear neighbours). Included only by instantiation
// units.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "kelm/core/abort.h"
#include "kelm/core/simd.h"
#include "kelm/geometry/boundary_impl.h"
#include "kelm/geometry/interpolate_impl.h"

KELM_SIMD_KERNELS

namespace kelm_library {

namespace kelm {
namespace warp_detail {

// Splat cell of a target position: trunc(v) - 1 for negative v, else
// trunc(v), and the fraction. False for NaN and positions far beyond any
// image, which contribute nothing.
inline bool splat_cell(float v, std::int64_t& i, float& t) {
  if (!(v > -4611686018427387904.0f && v < 4611686018427387904.0f)) return false;
  i = static_cast<std::int64_t>(v) - (v < 0 ? 1 : 0);
  t = v - static_cast<float>(i);
  return true;
}

inline bool in_axis(std::int64_t v, unsigned int n) { return v >= 0 && v < static_cast<std::int64_t>(n); }

template<typename T> inline void blend(T& p, float w, const T& v) { p = (1 - w) * p + w * v; }

// Nearest index of a backward read along an axis of n values, per boundary
// code: trunc for 0 and 1, rounded for 2 and 3 (given the rounded or
// truncated position already as index). Returns false when outside (0).
inline bool nearest_axis(std::int64_t& i, unsigned int n, unsigned int bc) {
  using namespace kelm::geometry_detail;
  if (bc == 1) i = clamp_index(i, n);
  else if (bc == 2) i = periodic_index(i, n);
  else if (bc == 3) i = mirror_index(i, n);
  else return in_axis(i, n);
  return true;
}

// The bilinear backward warp of float planes by a two-channel field, one
// row of the result at a time: the position of each pixel (relative or
// absolute), folded by the periodic or mirror code, read from every channel
// with the clamped bilinear reader (cells found once per pixel).
struct linear_rows {
  const float* field_x;  // the field's first two channels, at the row's first pixel
  const float* field_y;
  const float* src;  // the slice read (channel 0)
  float* out;        // the row's first value (channel 0)
  std::uint64_t volume, whd;  // channel steps of the source and of the result
  unsigned int W, H, S, bc;   // the source's width and height, the channels
  bool is_relative;
};

inline float fold_position(const float v, const unsigned int n, const unsigned int bc) {
  using namespace kelm::geometry_detail;
  if (v >= 0 && v < static_cast<float>(n)) return v;  // its own fold, in both forms
  return bc == 2 ? fold_periodic(v, n) : bc == 3 ? fold_mirror(v, n) : v;
}

inline void linear_pixel(const linear_rows& r, const unsigned int x, const unsigned int y, const unsigned int k) {
  const float X = fold_position(r.is_relative ? static_cast<float>(x) - r.field_x[k] : r.field_x[k], r.W, r.bc);
  const float Y = fold_position(r.is_relative ? static_cast<float>(y) - r.field_y[k] : r.field_y[k], r.H, r.bc);
  const kelm::interpolate_detail::plane_point P(X, Y, r.W, r.H);
  for (unsigned int c = 0; c < r.S; ++c) r.out[k + c * r.whd] = P.at(r.src + c * r.volume);
}

// The clamped cells of the lanes of v on an axis of n values (as
// clamped_cell computes them): cell, next index and fraction.
template<typename V, typename I>
KELM_SIMD_INLINE void lane_cells(V v, const unsigned int n, I& cell, I& next, V& d) {
  typedef simd::lanes<V> A;
  const V fl = A::splat(static_cast<float>(n - 1)), zero = A::splat(0.0f);
  v = simd::select(v < zero, zero, simd::select(fl < v, fl, v));
  const I last = I{} + static_cast<std::int32_t>(n - 1);
  cell = simd::minimum(simd::select(v == v, simd::truncate(v), I{}), last);
  d = v - __builtin_convertvector(cell, V);
  next = simd::minimum(simd::select(d > zero, cell + 1, cell), last);
}

// A row of x0 = 0 .. width - 1 at y: lanes of pixels where no position needs
// a fold, the pixel reader elsewhere (and for the last pixels).
template<typename V>
KELM_SIMD_INLINE void linear_row_body(const linear_rows& r, const unsigned int width, const unsigned int y) {
  typedef simd::lanes<V> A;
  typedef typename A::I I;
  const int L = A::n;
  const V vW = A::splat(static_cast<float>(r.W)), vH = A::splat(static_cast<float>(r.H)), zero = A::splat(0.0f);
  const I w = I{} + static_cast<std::int32_t>(r.W);
  unsigned int x = 0;
  for (; x + static_cast<unsigned int>(L) <= width; x += static_cast<unsigned int>(L)) {
    float lane_x[L];
    for (int j = 0; j < L; ++j) lane_x[j] = static_cast<float>(x + static_cast<unsigned int>(j));
    V X = A::load(r.field_x + x), Y = A::load(r.field_y + x);
    if (r.is_relative) {
      X = A::load(lane_x) - X;
      Y = A::splat(static_cast<float>(y)) - Y;
    }
    if (r.bc != 1 && simd::mask_bits(~((X >= zero) & (X < vW) & (Y >= zero) & (Y < vH)))) {
      for (int j = 0; j < L; ++j) linear_pixel(r, x + static_cast<unsigned int>(j), y, x + static_cast<unsigned int>(j));
      continue;
    }
    I cx, nx, cy, ny;
    V dx, dy;
    lane_cells(X, r.W, cx, nx, dx);
    lane_cells(Y, r.H, cy, ny, dy);
    const I i00 = cx + cy * w, i10 = nx + cy * w, i01 = cx + ny * w, i11 = nx + ny * w;
    for (unsigned int c = 0; c < r.S; ++c) {
      const float* const plane = r.src + c * r.volume;
      const V I00 = simd::gather(plane, i00), I10 = simd::gather(plane, i10), I01 = simd::gather(plane, i01),
              I11 = simd::gather(plane, i11);
      A::store(r.out + x + c * r.whd, (I01 - I00) * dy + (((I11 + I00 - I01 - I10) * dy + (I10 - I00)) * dx + I00));
    }
  }
  for (; x < width; ++x) linear_pixel(r, x, y, x);
}
KELM_SIMD_DISPATCH_INLINE(void, linear_row, (const linear_rows& r, const unsigned int width, const unsigned int y),
                          (r, width, y))

}  // namespace warp_detail
}  // namespace kelm

template<typename T>
Kelm<T>& Kelm<T>::splat_linear_atXY(const T& value, float fx, float fy, int z, int c) {
  using namespace kelm::warp_detail;
  if (z < 0 || c < 0 || z >= static_cast<std::int64_t>(depth) || c >= static_cast<std::int64_t>(spectrum))
    return *this;
  std::int64_t x0, y0;
  float tx, ty;
  if (!splat_cell(fx, x0, tx) || !splat_cell(fy, y0, ty)) return *this;
  const T v = value;
  T* const plane = data + offset(0, 0, static_cast<unsigned int>(z), static_cast<unsigned int>(c));
  const std::uint64_t W = width;
  auto tap = [&](std::int64_t x, std::int64_t y, float w) {
    if (in_axis(x, width) && in_axis(y, height)) blend(plane[x + y * W], w, v);
  };
  tap(x0, y0, (1 - tx) * (1 - ty));
  tap(x0 + 1, y0, tx * (1 - ty));
  tap(x0, y0 + 1, (1 - tx) * ty);
  tap(x0 + 1, y0 + 1, tx * ty);
  return *this;
}

template<typename T>
Kelm<T>& Kelm<T>::splat_linear_atXYZ(const T& value, float fx, float fy, float fz, int c) {
  using namespace kelm::warp_detail;
  if (c < 0 || c >= static_cast<std::int64_t>(spectrum)) return *this;
  std::int64_t x0, y0, z0;
  float tx, ty, tz;
  if (!splat_cell(fx, x0, tx) || !splat_cell(fy, y0, ty) || !splat_cell(fz, z0, tz)) return *this;
  const T v = value;
  T* const vol = data + offset(0, 0, 0, static_cast<unsigned int>(c));
  const std::uint64_t W = width, WH = static_cast<std::uint64_t>(width) * height;
  for (int k = 0; k < 2; ++k)
    for (int j = 0; j < 2; ++j)
      for (int i = 0; i < 2; ++i) {
        const std::int64_t x = x0 + i, y = y0 + j, z = z0 + k;
        if (!in_axis(x, width) || !in_axis(y, height) || !in_axis(z, depth)) continue;
        const float w = (i ? tx : 1 - tx) * (j ? ty : 1 - ty) * (k ? tz : 1 - tz);
        blend(vol[x + y * W + z * WH], w, v);
      }
  return *this;
}

template<typename T>
Kelm<T> Kelm<T>::get_warp(const Kelm<T>& field, unsigned int mode, unsigned int interpolation,
                          unsigned int boundary_conditions) const {
  using namespace kelm::geometry_detail;
  using namespace kelm::warp_detail;
  if (is_empty() || field.is_empty()) return Kelm<T>(*this, false);
  if (mode && (field.width != width || field.height != height || field.depth != depth))
    throw KelmArgumentException(KELM_INSTANCE "warp(): Instance and specified relative warping field (%u,%u,%u,%u,%p) "
                                              "have different XYZ dimensions.",
                                KELM_INSTANCE_ARGS, field.width, field.height, field.depth, field.spectrum,
                                static_cast<const void*>(field.data));
  const unsigned int nf = field.spectrum < 3 ? field.spectrum : 3;
  const unsigned int bc = boundary_conditions;
  const bool is_relative = mode == 1 || mode >= 3;
  const std::uint64_t fplane = static_cast<std::uint64_t>(field.width) * field.height * field.depth;
  const float* const W0 = field.data;
  const float* const W1 = nf > 1 ? field.data + fplane : nullptr;
  const float* const W2 = nf > 2 ? field.data + 2 * fplane : nullptr;

  if (mode <= 1) {  // backward
    Kelm<T> res(mode ? width : field.width, mode ? height : field.height, mode ? depth : field.depth, spectrum);
    const bool is_clamped = bc >= 1 && bc <= 3;
    // (a position inside [0, n) is its own fold, in both forms)
    auto fold = [bc](float v, unsigned int n) {
      if (v >= 0 && v < static_cast<float>(n)) return v;
      return bc == 2 ? fold_periodic(v, n) : bc == 3 ? fold_mirror(v, n) : v;
    };
    T* ptrd = res.data;
    if constexpr (std::is_same<T, float>::value) {
      const std::uint64_t plane = static_cast<std::uint64_t>(width) * height;
      if (interpolation == 1 && nf == 2 && is_clamped && plane < (std::uint64_t(1) << 31)) {
        // Bilinear reads in the plane: the cells of a pixel found once for
        // all channels, the arithmetic that of linear_atXY_clamped; rows of
        // pixels in the lanes of the vector layer.
        linear_rows r;
        r.volume = plane * depth;
        r.whd = static_cast<std::uint64_t>(res.width) * res.height * res.depth;
        r.W = width;
        r.H = height;
        r.S = spectrum;
        r.bc = bc;
        r.is_relative = is_relative;
        std::uint64_t f = 0;
        kelm::Abort_poll poll;
        for (unsigned int z = 0; z < res.depth; ++z) {
          r.src = data + (is_relative ? z * plane : 0);
          for (unsigned int y = 0; y < res.height; ++y, f += res.width) {
            poll(4 * static_cast<uint64>(res.width) * spectrum);
            r.field_x = W0 + f;
            r.field_y = W1 + f;
            r.out = ptrd + f;
            linear_row(r, res.width, y);
          }
        }
        return res;
      }
    }
    if (!interpolation) {
      // Nearest: the source pixel of each result pixel found once for all
      // channels (the reads of the loop below).
      const bool is_rounded = bc == 2 || bc == 3;
      auto whole = [is_rounded](float w) { return is_rounded ? nearest_index(w) : index_of(w); };
      const std::uint64_t whd = static_cast<std::uint64_t>(res.width) * res.height * res.depth;
      const std::uint64_t volume = static_cast<std::uint64_t>(width) * height * depth;
      std::uint64_t f = 0;
      kelm::Abort_poll poll;
      for (unsigned int z = 0; z < res.depth; ++z)
        for (unsigned int y = 0; y < res.height; ++y) {
          poll(static_cast<uint64>(res.width) * (spectrum + 2));
          for (unsigned int x = 0; x < res.width; ++x, ++f) {
            const unsigned int wy = is_relative ? y : 0, wz = is_relative ? z : 0;
            std::int64_t i = is_relative ? static_cast<std::int64_t>(x) - whole(W0[f]) : whole(W0[f]);
            std::int64_t j = nf > 1 ? (is_relative ? static_cast<std::int64_t>(y) - whole(W1[f]) : whole(W1[f])) : wy;
            std::int64_t k = nf > 2 ? (is_relative ? static_cast<std::int64_t>(z) - whole(W2[f]) : whole(W2[f])) : wz;
            const bool inside = nearest_axis(i, width, bc) & nearest_axis(j, height, bc) & nearest_axis(k, depth, bc);
            T* const out = ptrd + f;
            if (inside) {
              const T* const src = data + offset(static_cast<unsigned int>(i), static_cast<unsigned int>(j),
                                                 static_cast<unsigned int>(k), 0);
              for (unsigned int c = 0; c < spectrum; ++c) out[c * whd] = src[c * volume];
            } else {
              for (unsigned int c = 0; c < spectrum; ++c) out[c * whd] = T(0);
            }
          }
        }
      return res;
    }
    kelm::Abort_poll poll;
    for (unsigned int c = 0; c < spectrum; ++c) {
      std::uint64_t f = 0;
      for (unsigned int z = 0; z < res.depth; ++z)
        for (unsigned int y = 0; y < res.height; ++y) {
          poll(16 * static_cast<uint64>(res.width));  // up to 64 taps of a cubic read
          for (unsigned int x = 0; x < res.width; ++x, ++f) {
            // Whole indices of the axes that the field leaves alone.
            const unsigned int wy = is_relative ? y : 0, wz = is_relative ? z : 0;
            if (interpolation == 1 || interpolation == 2) {
              float X = is_relative ? static_cast<float>(x) - W0[f] : W0[f];
              float Y = nf > 1 ? (is_relative ? static_cast<float>(y) - W1[f] : W1[f]) : 0;
              float Z = nf > 2 ? (is_relative ? static_cast<float>(z) - W2[f] : W2[f]) : 0;
              float v;
              if (is_clamped) {
                X = fold(X, width);
                if (nf > 1) Y = fold(Y, height);
                if (nf > 2) Z = fold(Z, depth);
              }
              if (interpolation == 1) {
                v = nf == 1 ? (is_clamped ? linear_atX_clamped(X, wy, wz, c) : linear_atX(X, wy, wz, c, 0))
                  : nf == 2 ? (is_clamped ? linear_atXY_clamped(X, Y, wz, c) : linear_atXY(X, Y, wz, c, 0))
                            : (is_clamped ? linear_atXYZ_clamped(X, Y, Z, c) : linear_atXYZ(X, Y, Z, c, 0));
              } else {
                v = nf == 1 ? (is_clamped ? cubic_atX_clamped(X, wy, wz, c) : cubic_atX(X, wy, wz, c, 0))
                  : nf == 2 ? (is_clamped ? cubic_atXY_clamped(X, Y, wz, c) : cubic_atXY(X, Y, wz, c, 0))
                            : (is_clamped ? cubic_atXYZ_clamped(X, Y, Z, c) : cubic_atXYZ(X, Y, Z, c, 0));
              }
              *ptrd++ = static_cast<T>(v);
              continue;
            }
            // Nearest: the field value truncated (codes 0 and 1) or rounded
            // (2 and 3), as a displacement in the relative mode.
            const bool is_rounded = bc == 2 || bc == 3;
            auto whole = [is_rounded](float w) { return is_rounded ? nearest_index(w) : index_of(w); };
            std::int64_t i = is_relative ? static_cast<std::int64_t>(x) - whole(W0[f]) : whole(W0[f]);
            std::int64_t j = nf > 1 ? (is_relative ? static_cast<std::int64_t>(y) - whole(W1[f]) : whole(W1[f])) : wy;
            std::int64_t k = nf > 2 ? (is_relative ? static_cast<std::int64_t>(z) - whole(W2[f]) : whole(W2[f])) : wz;
            const bool inside = nearest_axis(i, width, bc) & nearest_axis(j, height, bc) & nearest_axis(k, depth, bc);
            *ptrd++ = inside ? (*this)(static_cast<unsigned int>(i), static_cast<unsigned int>(j),
                                       static_cast<unsigned int>(k), c)
                             : T(0);
          }
        }
    }
    return res;
  }

  // Forward: every pixel sent into a result of zeros.
  Kelm<T> res(width, height, depth, spectrum, T(0));
  const T* ptrs = data;
  kelm::Abort_poll poll;
  for (unsigned int c = 0; c < spectrum; ++c) {
    std::uint64_t f = 0;
    for (unsigned int z = 0; z < depth; ++z)
      for (unsigned int y = 0; y < height; ++y) {
        poll(8 * static_cast<uint64>(width));
        for (unsigned int x = 0; x < width; ++x, ++f) {
          const T v = *ptrs++;
          if (!interpolation) {
            auto target = [is_relative](unsigned int own, float w) {
              return is_relative ? static_cast<std::int64_t>(own) + nearest_index(w) : nearest_index(w);
            };
            const std::int64_t i = target(x, W0[f]), j = nf > 1 ? target(y, W1[f]) : y,
                               k = nf > 2 ? target(z, W2[f]) : z;
            if (in_axis(i, width) && in_axis(j, height) && in_axis(k, depth))
              res(static_cast<unsigned int>(i), static_cast<unsigned int>(j), static_cast<unsigned int>(k), c) = v;
            continue;
          }
          const float X = is_relative ? static_cast<float>(x) + W0[f] : W0[f];
          if (nf == 1) {
            std::int64_t x0;
            float t;
            if (!splat_cell(X, x0, t)) continue;
            T* const row = res.data + res.offset(0, y, z, c);
            if (in_axis(x0, width)) blend(row[x0], 1 - t, v);
            if (in_axis(x0 + 1, width)) blend(row[x0 + 1], t, v);
            continue;
          }
          const float Y = is_relative ? static_cast<float>(y) + W1[f] : W1[f];
          if (nf == 2) {
            res.splat_linear_atXY(v, X, Y, static_cast<int>(z), static_cast<int>(c));
            continue;
          }
          const float Z = is_relative ? static_cast<float>(z) + W2[f] : W2[f];
          res.splat_linear_atXYZ(v, X, Y, Z, static_cast<int>(c));
        }
      }
  }
  return res;
}

template<typename T>
Kelm<T>& Kelm<T>::warp(const Kelm<T>& field, unsigned int mode, unsigned int interpolation,
                       unsigned int boundary_conditions) {
  return get_warp(field, mode, interpolation, boundary_conditions).move_to(*this);
}

}  // namespace kelm_library

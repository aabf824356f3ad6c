// Rotation of Kelm<T> in 2D and 3D, about a centre or on an enlarged canvas:
// exact quarter turns, and kernels that map every result pixel back into the
// source and sample it (nearest, linear or cubic, four boundary
// conditions). Included only by instantiation units.
#pragma once

#include <cmath>
#include <cstdint>

#include "kelm/core/convert.h"
#include "kelm/geometry/boundary_impl.h"
#include "kelm/geometry/interpolate_impl.h"

namespace kelm_library {

namespace kelm {
namespace rotate_detail {

inline float reduce_angle(float a) {
  const double da = a;
  return static_cast<float>(da - std::floor(da / 360.0) * 360.0);
}

inline float radians(float a) { return static_cast<float>(static_cast<double>(a) * 3.141592653589793 / 180.0); }

// A canvas size from its single-precision value; NaN gives 0 (an empty
// result), values beyond the 32-bit range saturate (and fail to allocate).
inline unsigned int canvas_size(float v) { return kelm::cast_saturate<unsigned int>(v); }

// The 2D sampling rules, one functor per interpolation and boundary code.
template<typename T> struct nearest2d {
  const Kelm<T>& src;
  unsigned int bc;
  float operator()(float X, float Y, unsigned int z, unsigned int c) const {
    using namespace kelm::geometry_detail;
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
    X = kelm::geometry_detail::finite_position(X);
    Y = kelm::geometry_detail::finite_position(Y);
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
    if (bc < 1 || bc > 3) return src.cubic_atXY(X, Y, z, c, 0);
    fold2(src, bc, X, Y);
    return src.cubic_atXY_clamped(X, Y, z, c);
  }
};

template<typename T, typename F>
void loop2d(Kelm<T>& res, float ca, float sa, float sx, float sy, float rx, float ry, const F& sample) {
  T* ptrd = res.data;
  for (unsigned int c = 0; c < res.spectrum; ++c)
    for (unsigned int z = 0; z < res.depth; ++z)
      for (unsigned int y = 0; y < res.height; ++y) {
        const float dy = static_cast<float>(y) - ry, say = sa * dy, cay = ca * dy;
        for (unsigned int x = 0; x < res.width; ++x) {
          const float dx = static_cast<float>(x) - rx;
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

template<typename T, typename F>
void loop3d(Kelm<T>& res, const float* m, float sx, float sy, float sz, float rx, float ry, float rz,
            const F& sample) {
  T* ptrd = res.data;
  for (unsigned int c = 0; c < res.spectrum; ++c)
    for (unsigned int z = 0; z < res.depth; ++z) {
      const float dz = static_cast<float>(z) - rz;
      for (unsigned int y = 0; y < res.height; ++y) {
        const float dy = static_cast<float>(y) - ry;
        for (unsigned int x = 0; x < res.width; ++x) {
          const float dx = static_cast<float>(x) - rx;
          const float X = ((m[0] * dx + sx) + m[1] * dy) + m[2] * dz, Y = ((m[3] * dx + sy) + m[4] * dy) + m[5] * dz,
                      Z = ((m[6] * dx + sz) + m[7] * dy) + m[8] * dz;
          *ptrd++ = static_cast<T>(sample(X, Y, Z, c));
        }
      }
    }
}

}  // namespace rotate_detail
}  // namespace kelm

template<typename T>
void Kelm<T>::_rotate(Kelm<T>& res, unsigned int interpolation, unsigned int boundary_conditions, float angle,
                      float sx, float sy, float rx, float ry) const {
  using namespace kelm::rotate_detail;
  const float rad = radians(angle), ca = std::cos(rad), sa = std::sin(rad);
  if (interpolation == 1) loop2d(res, ca, sa, sx, sy, rx, ry, linear2d<T>{ *this, boundary_conditions });
  else if (interpolation == 2) loop2d(res, ca, sa, sx, sy, rx, ry, cubic2d<T>{ *this, boundary_conditions });
  else loop2d(res, ca, sa, sx, sy, rx, ry, nearest2d<T>{ *this, boundary_conditions });
}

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

template<typename T>
Kelm<T> Kelm<T>::get_rotate(float angle, unsigned int interpolation, unsigned int boundary_conditions) const {
  using namespace kelm::rotate_detail;
  if (is_empty()) return Kelm<T>(*this, false);
  const float r = reduce_angle(angle);
  const double dr = r;
  if (boundary_conditions != 1 && static_cast<float>(dr - std::floor(dr / 90.0) * 90.0) == 0) {
    // Quarter turns: exact copies.
    const int k = kelm::cast<int>(r) / 90;
    const unsigned int W = width, H = height;
    if (k == 1 || k == 3) {
      Kelm<T> res(H, W, depth, spectrum);
      T* ptrd = res.data;
      for (unsigned int c = 0; c < spectrum; ++c)
        for (unsigned int z = 0; z < depth; ++z) {
          const T* const plane = data + offset(0, 0, z, c);
          for (unsigned int y = 0; y < W; ++y)
            for (unsigned int x = 0; x < H; ++x)
              *ptrd++ = k == 1 ? plane[y + static_cast<std::uint64_t>(H - 1 - x) * W]
                               : plane[(W - 1 - y) + static_cast<std::uint64_t>(x) * W];
        }
      return res;
    }
    if (k == 2) {
      Kelm<T> res(W, H, depth, spectrum);
      T* ptrd = res.data;
      for (unsigned int c = 0; c < spectrum; ++c)
        for (unsigned int z = 0; z < depth; ++z) {
          const T* const plane = data + offset(0, 0, z, c);
          for (unsigned int y = 0; y < H; ++y) {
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
  const float nw = std::floor(((std::fabs(ca * w1) + 1) + std::fabs(sa * h1)) + 0.5f),
              nh = std::floor(((std::fabs(sa * w1) + 1) + std::fabs(ca * h1)) + 0.5f);
  Kelm<T> res;
  res.assign(canvas_size(nw), canvas_size(nh), depth, spectrum);
  if (res.is_empty()) return res;
  _rotate(res, interpolation, boundary_conditions, r, w1 / 2, h1 / 2, (nw - 1) / 2, (nh - 1) / 2);
  return res;
}

template<typename T>
Kelm<T>& Kelm<T>::rotate(float angle, unsigned int interpolation, unsigned int boundary_conditions) {
  const float r = kelm::rotate_detail::reduce_angle(angle);
  if (r == 0) return *this;
  return get_rotate(r, interpolation, boundary_conditions).move_to(*this);
}

template<typename T>
Kelm<T> Kelm<T>::get_rotate(float angle, float cx, float cy, unsigned int interpolation,
                            unsigned int boundary_conditions) const {
  if (is_empty()) return Kelm<T>(*this, false);
  Kelm<T> res(width, height, depth, spectrum);
  _rotate(res, interpolation, boundary_conditions, angle, cx, cy, cx, cy);
  return res;
}

template<typename T>
Kelm<T>& Kelm<T>::rotate(float angle, float cx, float cy, unsigned int interpolation,
                         unsigned int boundary_conditions) {
  return get_rotate(angle, cx, cy, interpolation, boundary_conditions).move_to(*this);
}

template<typename T>
Kelm<T> Kelm<T>::rotation_matrix(float x, float y, float z, float w, bool is_quaternion) {
  double m[9];
  if (!is_quaternion) {
    double X = x, Y = y, Z = z;
    const double N = std::sqrt(X * X + Y * Y + Z * Z);
    if (N > 0) {
      X /= N;
      Y /= N;
      Z /= N;
    } else {
      X = 0;
      Y = 0;
      Z = 1;
    }
    const double theta = static_cast<double>(w) * 3.141592653589793 / 180.0, c = std::cos(theta), s = std::sin(theta),
                 t = 1 - c;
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
    m[0] = p * p + a * a - b * b - q * q; m[1] = 2 * (a * b - p * q); m[2] = 2 * (a * q + p * b);
    m[3] = 2 * (a * b + p * q); m[4] = p * p - a * a + b * b - q * q; m[5] = 2 * (b * q - p * a);
    m[6] = 2 * (a * q - p * b); m[7] = 2 * (b * q + p * a); m[8] = p * p - a * a - b * b + q * q;
  }
  Kelm<T> res(3, 3, 1, 1);
  for (unsigned int i = 0; i < 9; ++i) res[i] = static_cast<T>(m[i]);
  return res;
}

template<typename T>
Kelm<T> Kelm<T>::get_rotate(float u, float v, float w, float angle, unsigned int interpolation,
                            unsigned int boundary_conditions) const {
  using namespace kelm::rotate_detail;
  if (is_empty()) return Kelm<T>(*this, false);
  Kelm<T> rot = rotation_matrix(u, v, w, angle);
  const float w1 = static_cast<float>(width - 1), h1 = static_cast<float>(height - 1),
              d1 = static_cast<float>(depth - 1);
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
      if (!j) {
        vmax = vmin = val;
      } else {
        if (val > vmax) vmax = val;
        if (val < vmin) vmin = val;
      }
    }
    ext[i] = std::floor(vmax - vmin + 0.5f);
  }
  // The transpose is the inverse rotation.
  std::swap(rot[1], rot[3]);
  std::swap(rot[2], rot[6]);
  std::swap(rot[5], rot[7]);
  Kelm<T> res;
  res.assign(canvas_size(ext[0] + 1), canvas_size(ext[1] + 1), canvas_size(ext[2] + 1), spectrum);
  if (res.is_empty()) return res;
  _rotate(res, rot, interpolation, boundary_conditions, w1 / 2, h1 / 2, d1 / 2, ext[0] / 2, ext[1] / 2, ext[2] / 2);
  return res;
}

template<typename T>
Kelm<T>& Kelm<T>::rotate(float u, float v, float w, float angle, unsigned int interpolation,
                         unsigned int boundary_conditions) {
  const float r = kelm::rotate_detail::reduce_angle(angle);
  if (r == 0) return *this;
  return get_rotate(u, v, w, r, interpolation, boundary_conditions).move_to(*this);
}

template<typename T>
Kelm<T> Kelm<T>::get_rotate(float u, float v, float w, float angle, float cx, float cy, float cz,
                            unsigned int interpolation, unsigned int boundary_conditions) const {
  if (is_empty()) return Kelm<T>(*this, false);
  const Kelm<T> rot = rotation_matrix(u, v, w, -angle);
  Kelm<T> res(width, height, depth, spectrum);
  _rotate(res, rot, interpolation, boundary_conditions, cx, cy, cz, cx, cy, cz);
  return res;
}

template<typename T>
Kelm<T>& Kelm<T>::rotate(float u, float v, float w, float angle, float cx, float cy, float cz,
                         unsigned int interpolation, unsigned int boundary_conditions) {
  const float r = kelm::rotate_detail::reduce_angle(angle);
  if (r == 0) return *this;
  return get_rotate(u, v, w, r, cx, cy, cz, interpolation, boundary_conditions).move_to(*this);
}

}  // namespace kelm_library

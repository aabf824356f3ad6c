// Singular value decomposition of Kelm<T> (Householder reduction to a
// bidiagonal form, accumulation of both transformations, implicitly shifted
// QR sweeps, optional decreasing sort) and the pseudo-inverse built from it.
// The order of every operation is fixed. Included only by instantiation
// units.
#pragma once

#include <algorithm>
#include <cmath>

#include "kelm/core/abort.h"
#include "kelm/core/image.h"

namespace kelm_library {

namespace kelm {
namespace svd_detail {

// sqrt(a^2 + b^2) without overflow, in exactly this form.
template<typename T> inline T hypot(T a, T b) {
  const T at = std::abs(a), bt = std::abs(b);
  const T p = at > bt ? at : bt;
  if (!(p > 0)) return T(0);
  const T q = (at < bt ? at : bt) / p;
  return std::sqrt(q * q + 1) * p;
}

// Divisor guard: v when v > 1e-25, else 1e-25 (a NaN included).
template<typename T> inline T guard(T v) {
  const T eps = static_cast<T>(1e-25);
  return v > eps ? v : eps;
}
template<> inline float guard<float>(float v) { return v > 1e-25f ? v : 1e-25f; }

// The threshold factor of the pseudo-inverse, a single-precision constant.
template<typename T> inline float pseudo_epsilon() { return 1.11e-16f; }
template<> inline float pseudo_epsilon<float>() { return 5.96e-8f; }

// The matrices of one decomposition: U (m x n, this matrix at the start),
// V (n x n, or the leading block of a larger V), the diagonal sd and the
// superdiagonal rv of the bidiagonal form (rv[0] unused).
template<typename T> struct Svd_work {
  T *ud, *vd, *sd, *rv;
  uint64 us, vs;  // row strides of U and V
  int64 m, n;
  T& u(int64 r, int64 c) const { return ud[static_cast<uint64>(c) + static_cast<uint64>(r) * us]; }
  T& v(int64 r, int64 c) const { return vd[static_cast<uint64>(c) + static_cast<uint64>(r) * vs]; }
};

// The plane rotation (c, s) of columns a and b over the first rows rows of
// a matrix whose rows are stride apart.
template<typename T> inline void rotate(T* d, uint64 stride, int64 rows, int64 a, int64 b, T c, T s) {
  for (int64 r = 0; r < rows; ++r) {
    T& da = d[static_cast<uint64>(a) + static_cast<uint64>(r) * stride];
    T& db = d[static_cast<uint64>(b) + static_cast<uint64>(r) * stride];
    const T x = da, y = db;
    da = x * c + y * s;
    db = y * c - x * s;
  }
}

// The head of a Householder reflection over the values x(k), k from a to b
// - 1 (part of a column or a row of U): scale gets their absolute sum; when
// it is not 0 they are divided by it and the first becomes f - g, g being
// the new diagonal value over scale and h = f g - s the divisor of the
// reflection. False when scale is 0 (nothing changed, g is 0).
template<typename T, typename X> bool householder(X x, int64 a, int64 b, T& scale, T& g, T& h) {
  T s = 0;
  g = 0;
  for (int64 k = a; k < b; ++k) scale += std::abs(x(k));
  if (scale == 0) return false;
  for (int64 k = a; k < b; ++k) {
    x(k) /= scale;
    s += x(k) * x(k);
  }
  const T f = x(a);
  g = f >= 0 ? -std::sqrt(s) : std::sqrt(s);
  h = f * g - s;
  x(a) = f - g;
  return true;
}

// The Householder reflection that clears column i of U below the diagonal,
// applied to the columns after it. scale gets the column's absolute sum;
// returns the new diagonal value over scale.
template<typename T> T reflect_column(const Svd_work<T>& w, int64 i, T& scale) {
  const int64 m = w.m, n = w.n;
  T g, h;
  if (!householder([&w, i](int64 k) -> T& { return w.u(k, i); }, i, m, scale, g, h)) return g;
  for (int64 j = i + 1; j < n; ++j) {
    T t = 0;
    for (int64 k = i; k < m; ++k) t += w.u(k, i) * w.u(k, j);
    const T fj = t / h;
    for (int64 k = i; k < m; ++k) w.u(k, j) += fj * w.u(k, i);
  }
  for (int64 k = i; k < m; ++k) w.u(k, i) *= scale;
  return g;
}

// The Householder reflection that clears row i of U right of the
// superdiagonal (columns l = i + 1 on), applied to the rows after it; rv
// keeps its vector. As reflect_column otherwise.
template<typename T> T reflect_row(const Svd_work<T>& w, int64 i, T& scale) {
  const int64 m = w.m, n = w.n, l = i + 1;
  T g, h;
  if (!householder([&w, i](int64 k) -> T& { return w.u(i, k); }, l, n, scale, g, h)) return g;
  for (int64 k = l; k < n; ++k) w.rv[k] = w.u(i, k) / h;
  for (int64 j = l; j < m; ++j) {
    T t = 0;
    for (int64 k = l; k < n; ++k) t += w.u(j, k) * w.u(i, k);
    for (int64 k = l; k < n; ++k) w.u(j, k) += t * w.rv[k];
  }
  for (int64 k = l; k < n; ++k) w.u(i, k) *= scale;
  return g;
}

// Householder reduction of U to bidiagonal form (sd, rv); the reflections
// stay in U. Returns the largest |sd[i]| + |rv[i]|, the scale of the
// convergence tests. Each of the four stages takes O(n^3) for a large
// matrix: the abort flag is polled once per column (small matrices, which
// the pixel-by-pixel decompositions take, never look it up).
template<typename T> float bidiagonalize(const Svd_work<T>& w) {
  T g = 0, scale = 0;
  float anorm = 0;
  kelm::Abort_poll poll;
  const uint64 column = static_cast<uint64>(w.m) * static_cast<uint64>(w.n);
  for (int64 i = 0; i < w.n; ++i) {
    poll(column);
    w.rv[i] = scale * g;
    scale = 0;
    g = i < w.m ? reflect_column(w, i, scale) : T(0);
    w.sd[i] = scale * g;
    scale = 0;
    g = i < w.m && i != w.n - 1 ? reflect_row(w, i, scale) : T(0);
    const float sum = static_cast<float>(std::abs(w.sd[i]) + std::abs(w.rv[i]));
    if (sum > anorm) anorm = sum;
  }
  return anorm;
}

// V from the row reflections kept in U. A row i >= m of U is never read: g
// is then 0, as the reduction made no row transformation.
template<typename T> void accumulate_right(const Svd_work<T>& w) {
  const int64 n = w.n;
  T g = 0;
  int64 l = n;
  kelm::Abort_poll poll;
  for (int64 i = n - 1; i >= 0; --i) {
    poll(static_cast<uint64>(n) * static_cast<uint64>(n));
    if (i < n - 1) {
      if (g != 0) {
        for (int64 j = l; j < n; ++j) w.v(j, i) = (w.u(i, j) / w.u(i, l)) / g;
        for (int64 j = l; j < n; ++j) {
          T t = 0;
          for (int64 k = l; k < n; ++k) t += w.u(i, k) * w.v(k, j);
          for (int64 k = l; k < n; ++k) w.v(k, j) += t * w.v(k, i);
        }
      }
      for (int64 j = l; j < n; ++j) w.v(i, j) = w.v(j, i) = 0;
    }
    w.v(i, i) = 1;
    g = w.rv[i];
    l = i;
  }
}

// U from the column reflections kept in it, in place.
template<typename T> void accumulate_left(const Svd_work<T>& w) {
  const int64 m = w.m, n = w.n;
  kelm::Abort_poll poll;
  for (int64 i = std::min(m, n) - 1; i >= 0; --i) {
    poll(static_cast<uint64>(m) * static_cast<uint64>(n));
    const int64 l = i + 1;
    T g = w.sd[i];
    for (int64 j = l; j < n; ++j) w.u(i, j) = 0;
    if (g != 0) {
      g = T(1) / g;
      for (int64 j = l; j < n; ++j) {
        T t = 0;
        for (int64 k = l; k < m; ++k) t += w.u(k, i) * w.u(k, j);
        const T f = (t / w.u(i, i)) * g;
        for (int64 k = i; k < m; ++k) w.u(k, j) += f * w.u(k, i);
      }
      for (int64 j = i; j < m; ++j) w.u(j, i) *= g;
    } else {
      for (int64 j = i; j < m; ++j) w.u(j, i) = 0;
    }
    ++w.u(i, i);
  }
}

// Clears the superdiagonal values rv[l..k] (sd[nm] being negligible) by
// rotations of the columns of U against column nm.
template<typename T> void cancel(const Svd_work<T>& w, int64 l, int64 nm, int64 k, T an) {
  T c = 0, s = 1;
  for (int64 i = l; i <= k; ++i) {
    const T f = s * w.rv[i];
    w.rv[i] = c * w.rv[i];
    if (std::abs(f) + an == an) break;
    const T g = w.sd[i];
    T h = hypot(f, g);
    w.sd[i] = h;
    h = T(1) / h;
    c = g * h;
    s = -(f * h);
    rotate(w.ud, w.us, w.m, nm, i, c, s);
  }
}

// One implicitly shifted QR sweep over the block l..k of the bidiagonal
// form, the shift from its trailing 2 x 2 block; U and V turn with it.
template<typename T> void shifted_sweep(const Svd_work<T>& w, int64 l, int64 k) {
  T* const sd = w.sd;
  T* const rv = w.rv;
  const int64 nm = k - 1;
  const T z0 = sd[k];
  T x = sd[l], y = sd[nm], g = rv[nm], h = rv[k];
  T f = ((y - z0) * (y + z0) + (g - h) * (g + h)) / guard((2 * h) * y);
  g = hypot(f, T(1));
  f = ((x - z0) * (x + z0) + h * ((y / (f + (f >= 0 ? g : -g))) - h)) / guard(x);
  T c = 1, s = 1;
  for (int64 j = l; j <= nm; ++j) {
    const int64 i = j + 1;
    g = rv[i];
    y = sd[i];
    h = s * g;
    g = c * g;
    T z = hypot(f, h);
    rv[j] = z;
    c = f / guard(z);
    s = h / guard(z);
    f = x * c + g * s;
    g = g * c - x * s;
    h = y * s;
    y = y * c;
    rotate(w.vd, w.vs, w.n, j, i, c, s);
    z = hypot(f, h);
    sd[j] = z;
    if (z != 0) {
      const T r = T(1) / guard(z);
      c = f * r;
      s = h * r;
    }
    f = c * g + s * y;
    x = c * y - s * g;
    rotate(w.ud, w.us, w.m, j, i, c, s);
  }
  rv[l] = 0;
  rv[k] = f;
  sd[k] = x;
}

// One step of the diagonalisation of singular value k: the block it ends
// is split off where a value is negligible, then swept; true once rv[k] is
// gone (sd[k] made non-negative, V's column k following its sign).
template<typename T> bool diagonalization_step(const Svd_work<T>& w, int64 k, T an) {
  bool flag = true;
  int64 nm = 0, l;
  for (l = k; l >= 1; --l) {
    nm = l - 1;
    if (std::abs(w.rv[l]) + an == an) {
      flag = false;
      break;
    }
    if (std::abs(w.sd[nm]) + an == an) break;
  }
  if (flag) cancel(w, l, nm, k, an);
  if (l == k) {
    const T z = w.sd[k];
    if (z < 0) {
      w.sd[k] = -z;
      for (int64 r = 0; r < w.n; ++r) w.v(r, k) = -w.v(r, k);
    }
    return true;
  }
  shifted_sweep(w, l, k);
  return false;
}

// The diagonalisation of the bidiagonal form, at most max_iteration steps
// per singular value.
template<typename T> void diagonalize(const Svd_work<T>& w, unsigned int max_iteration, T an) {
  kelm::Abort_poll poll;
  for (int64 k = w.n - 1; k >= 0; --k) {
    poll(static_cast<uint64>(w.m + w.n) * static_cast<uint64>(w.n));
    for (unsigned int its = 0; its < max_iteration; ++its)
      if (diagonalization_step(w, k, an)) break;
  }
}

// The n singular values sorted decreasing (through a view, so that a longer
// S never lends a value beyond n), the columns of U and of all v_rows rows
// of V following them.
template<typename T> void sort_decreasing(const Svd_work<T>& w, int64 v_rows) {
  const int64 n = w.n;
  Kelm<int> perm;
  Kelm<T> values(w.sd, 1, static_cast<unsigned int>(n), 1, 1, true);
  values.sort(perm, false);
  Kelm<T> row(static_cast<unsigned int>(n), 1, 1, 1);
  for (int64 r = 0; r < w.m; ++r) {
    for (int64 x = 0; x < n; ++x) row.data[x] = w.u(r, perm.data[x]);
    for (int64 x = 0; x < n; ++x) w.u(r, x) = row.data[x];
  }
  for (int64 r = 0; r < v_rows; ++r) {
    for (int64 x = 0; x < n; ++x) row.data[x] = w.v(r, perm.data[x]);
    for (int64 x = 0; x < n; ++x) w.v(r, x) = row.data[x];
  }
}

}  // namespace svd_detail
}  // namespace kelm

template<typename T>
const Kelm<T>& Kelm<T>::SVD(Kelm<T>& U, Kelm<T>& S, Kelm<T>& V, bool sorting, unsigned int max_iteration,
                            float lambda) const {
  if (is_empty()) {
    U.assign();
    S.assign();
    V.assign();
    return *this;
  }
  U.assign(data, width, height, depth, spectrum);
  if (lambda != 0) {
    const T l = static_cast<T>(lambda);
    for (uint64 i = 0, mn = std::min(U.width, U.height); i < mn; ++i) U.data[i * (static_cast<uint64>(U.width) + 1)] += l;
  }
  if (S.size() < width) S.assign(1, width, 1, 1);
  // V keeps its shape only when its leading n x n block lies inside it.
  if (V.width < width || V.height < height || V.height < width) V.assign(width, width, 1, 1);
  Kelm<T> e(1, width, 1, 1);
  const kelm::svd_detail::Svd_work<T> w{ U.data, V.data, S.data, e.data, U.width, V.width, height, width };
  const float anorm = kelm::svd_detail::bidiagonalize(w);
  kelm::svd_detail::accumulate_right(w);
  kelm::svd_detail::accumulate_left(w);
  kelm::svd_detail::diagonalize(w, max_iteration, static_cast<T>(anorm));
  if (sorting) kelm::svd_detail::sort_decreasing(w, V.height);
  return *this;
}

template<typename T>
Kelm<T> Kelm<T>::get_pseudoinvert() const {
  Kelm<T> U, S, V;
  SVD(U, S, V, true, 40, 0);
  const T smax = S.max();
  const float factor = static_cast<float>(std::max(width, height)) * kelm::svd_detail::pseudo_epsilon<T>();
  const T tol = static_cast<T>(factor) * smax;
  for (unsigned int i = 0; i < V.width; ++i) {
    const T w = S.data[i] > tol ? T(1) / S.data[i] : T(0);
    for (unsigned int r = 0; r < V.height; ++r) V.data[i + static_cast<uint64>(r) * V.width] *= w;
  }
  U.transpose();
  return V * U;
}

}  // namespace kelm_library

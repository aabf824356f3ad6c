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

}  // namespace svd_detail
}  // namespace kelm

template<typename T>
const Kelm<T>& Kelm<T>::SVD(Kelm<T>& U, Kelm<T>& S, Kelm<T>& V, bool sorting, unsigned int max_iteration,
                            float lambda) const {
  using kelm::svd_detail::hypot;
  using kelm::svd_detail::guard;
  if (is_empty()) {
    U.assign();
    S.assign();
    V.assign();
    return *this;
  }
  const int64 m = height, n = width;
  U.assign(data, width, height, depth, spectrum);
  if (lambda != 0) {
    const T l = static_cast<T>(lambda);
    for (uint64 i = 0, mn = std::min(U.width, U.height); i < mn; ++i) U.data[i * (static_cast<uint64>(U.width) + 1)] += l;
  }
  if (S.size() < width) S.assign(1, width, 1, 1);
  // V keeps its shape only when its leading n x n block lies inside it.
  if (V.width < width || V.height < height || V.height < width) V.assign(width, width, 1, 1);
  Kelm<T> e(1, width, 1, 1);

  T* const ud = U.data;
  T* const vd = V.data;
  T* const sd = S.data;
  T* const rv = e.data;
  const uint64 us = U.width, vs = V.width;
  const auto u = [ud, us](int64 r, int64 c) -> T& { return ud[static_cast<uint64>(c) + static_cast<uint64>(r) * us]; };
  const auto v = [vd, vs](int64 r, int64 c) -> T& { return vd[static_cast<uint64>(c) + static_cast<uint64>(r) * vs]; };

  T g = 0, scale = 0;
  float anorm = 0;
  int64 l = 0;

  // Householder reduction to bidiagonal form. Each of the four stages takes
  // O(n^3) for a large matrix: the abort flag is read once per column.
  for (int64 i = 0; i < n; ++i) {
    kelm::test_abort();
    l = i + 1;
    rv[i] = scale * g;
    g = 0;
    T s = 0;
    scale = 0;
    if (i < m) {
      for (int64 k = i; k < m; ++k) scale += std::abs(u(k, i));
      if (scale != 0) {
        for (int64 k = i; k < m; ++k) {
          u(k, i) /= scale;
          s += u(k, i) * u(k, i);
        }
        const T f = u(i, i);
        g = f >= 0 ? -std::sqrt(s) : std::sqrt(s);
        const T h = f * g - s;
        u(i, i) = f - g;
        for (int64 j = l; j < n; ++j) {
          T t = 0;
          for (int64 k = i; k < m; ++k) t += u(k, i) * u(k, j);
          const T fj = t / h;
          for (int64 k = i; k < m; ++k) u(k, j) += fj * u(k, i);
        }
        for (int64 k = i; k < m; ++k) u(k, i) *= scale;
      }
    }
    sd[i] = scale * g;
    g = 0;
    s = 0;
    scale = 0;
    if (i < m && i != n - 1) {
      for (int64 k = l; k < n; ++k) scale += std::abs(u(i, k));
      if (scale != 0) {
        for (int64 k = l; k < n; ++k) {
          u(i, k) /= scale;
          s += u(i, k) * u(i, k);
        }
        const T f = u(i, l);
        g = f >= 0 ? -std::sqrt(s) : std::sqrt(s);
        const T h = f * g - s;
        u(i, l) = f - g;
        for (int64 k = l; k < n; ++k) rv[k] = u(i, k) / h;
        for (int64 j = l; j < m; ++j) {
          T t = 0;
          for (int64 k = l; k < n; ++k) t += u(j, k) * u(i, k);
          for (int64 k = l; k < n; ++k) u(j, k) += t * rv[k];
        }
        for (int64 k = l; k < n; ++k) u(i, k) *= scale;
      }
    }
    const float sum = static_cast<float>(std::abs(sd[i]) + std::abs(rv[i]));
    if (sum > anorm) anorm = sum;
  }

  // Accumulation of the right-hand transformations. A row i >= m of U is
  // never read: g is then 0, as the reduction made no row transformation.
  for (int64 i = n - 1; i >= 0; --i) {
    kelm::test_abort();
    if (i < n - 1) {
      if (g != 0) {
        for (int64 j = l; j < n; ++j) v(j, i) = (u(i, j) / u(i, l)) / g;
        for (int64 j = l; j < n; ++j) {
          T t = 0;
          for (int64 k = l; k < n; ++k) t += u(i, k) * v(k, j);
          for (int64 k = l; k < n; ++k) v(k, j) += t * v(k, i);
        }
      }
      for (int64 j = l; j < n; ++j) v(i, j) = v(j, i) = 0;
    }
    v(i, i) = 1;
    g = rv[i];
    l = i;
  }

  // Accumulation of the left-hand transformations.
  for (int64 i = std::min(m, n) - 1; i >= 0; --i) {
    kelm::test_abort();
    l = i + 1;
    g = sd[i];
    for (int64 j = l; j < n; ++j) u(i, j) = 0;
    if (g != 0) {
      g = T(1) / g;
      for (int64 j = l; j < n; ++j) {
        T t = 0;
        for (int64 k = l; k < m; ++k) t += u(k, i) * u(k, j);
        const T f = (t / u(i, i)) * g;
        for (int64 k = i; k < m; ++k) u(k, j) += f * u(k, i);
      }
      for (int64 j = i; j < m; ++j) u(j, i) *= g;
    } else {
      for (int64 j = i; j < m; ++j) u(j, i) = 0;
    }
    ++u(i, i);
  }

  // Diagonalisation of the bidiagonal form.
  const T an = static_cast<T>(anorm);
  for (int64 k = n - 1; k >= 0; --k) {
    kelm::test_abort();
    for (unsigned int its = 0; its < max_iteration; ++its) {
      bool flag = true;
      int64 nm = 0;
      for (l = k; l >= 1; --l) {
        nm = l - 1;
        if (std::abs(rv[l]) + an == an) {
          flag = false;
          break;
        }
        if (std::abs(sd[nm]) + an == an) break;
      }
      if (flag) {
        T c = 0, s = 1;
        for (int64 i = l; i <= k; ++i) {
          const T f = s * rv[i];
          rv[i] = c * rv[i];
          if (std::abs(f) + an == an) break;
          g = sd[i];
          T h = hypot(f, g);
          sd[i] = h;
          h = T(1) / h;
          c = g * h;
          s = -(f * h);
          for (int64 r = 0; r < m; ++r) {
            const T y = u(r, nm), z = u(r, i);
            u(r, nm) = y * c + z * s;
            u(r, i) = z * c - y * s;
          }
        }
      }
      T z = sd[k];
      if (l == k) {
        if (z < 0) {
          sd[k] = -z;
          for (int64 r = 0; r < n; ++r) v(r, k) = -v(r, k);
        }
        break;
      }
      nm = k - 1;
      T x = sd[l], y = sd[nm];
      g = rv[nm];
      T h = rv[k];
      T f = ((y - z) * (y + z) + (g - h) * (g + h)) / guard((2 * h) * y);
      g = hypot(f, T(1));
      f = ((x - z) * (x + z) + h * ((y / (f + (f >= 0 ? g : -g))) - h)) / guard(x);
      T c = 1, s = 1;
      for (int64 j = l; j <= nm; ++j) {
        const int64 i = j + 1;
        g = rv[i];
        y = sd[i];
        h = s * g;
        g = c * g;
        z = hypot(f, h);
        rv[j] = z;
        c = f / guard(z);
        s = h / guard(z);
        f = x * c + g * s;
        g = g * c - x * s;
        h = y * s;
        y = y * c;
        for (int64 r = 0; r < n; ++r) {
          const T a = v(r, j), b = v(r, i);
          v(r, j) = a * c + b * s;
          v(r, i) = b * c - a * s;
        }
        z = hypot(f, h);
        sd[j] = z;
        if (z != 0) {
          const T w = T(1) / guard(z);
          c = f * w;
          s = h * w;
        }
        f = c * g + s * y;
        x = c * y - s * g;
        for (int64 r = 0; r < m; ++r) {
          const T a = u(r, j), b = u(r, i);
          u(r, j) = a * c + b * s;
          u(r, i) = b * c - a * s;
        }
      }
      rv[l] = 0;
      rv[k] = f;
      sd[k] = x;
    }
  }

  if (sorting) {
    // The n singular values are sorted (through a view, so that a longer S
    // never lends a value beyond n), then the rows of U and V follow.
    Kelm<int> perm;
    Kelm<T> values(sd, 1, width, 1, 1, true);
    values.sort(perm, false);
    Kelm<T> row(width, 1, 1, 1);
    for (int64 r = 0; r < m; ++r) {
      for (int64 x = 0; x < n; ++x) row.data[x] = u(r, perm.data[x]);
      for (int64 x = 0; x < n; ++x) u(r, x) = row.data[x];
    }
    for (int64 r = 0; r < static_cast<int64>(V.height); ++r) {
      for (int64 x = 0; x < n; ++x) row.data[x] = v(r, perm.data[x]);
      for (int64 x = 0; x < n; ++x) v(r, x) = row.data[x];
    }
  }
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

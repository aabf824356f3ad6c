// Discarding values of Kelm<T>: neighbouring duplicates and occurrences of a
// value sequence removed along an axis (whole slabs, compared by their first
// values) or from the flat buffer (the result a column), the gaps closed.
// Included only by instantiation units.
#pragma once

#include <cstdint>
#include <cstring>

#include "kelm/core/image.h"
#include "kelm/geometry/split_impl.h"

namespace kelm_library {
namespace kelm {
namespace discard_detail {

// The result under construction: the source's sizes (a column in flat
// mode), filled from its start by whole runs of source positions, then cut
// to the number of positions written.
template<typename T> struct gathered {
  const Kelm<T>& src;
  int axis;
  uint64 lo, hi, n;  // values below the axis, blocks above it, positions
  Kelm<T> res;
  uint64 out;

  gathered(const Kelm<T>& img, int a) : src(img), axis(a), lo(1), hi(1), n(0), out(0) {
    res.assign(img.width, img.height, img.depth, img.spectrum);
    if (axis < 0) {
      n = img.size();
    } else {
      const unsigned int s[4] = { img.width, img.height, img.depth, img.spectrum };
      for (int k = 0; k < axis; ++k) lo *= s[k];
      for (int k = axis + 1; k < 4; ++k) hi *= s[k];
      n = s[axis];
    }
  }
  // The value that stands for position i in the comparisons.
  T key(uint64 i) const { return src.data[i * lo]; }
  // Copies positions [a, b) to the result's next positions.
  void copy(uint64 a, uint64 b) {
    if (b <= a) return;
    if (axis < 0) {
      std::memcpy(static_cast<void*>(res.data + out), static_cast<const void*>(src.data + a),
                  static_cast<std::size_t>((b - a) * sizeof(T)));
    } else {
      for (uint64 o = 0; o < hi; ++o)
        std::memcpy(static_cast<void*>(res.data + (o * n + out) * lo), static_cast<const void*>(src.data + (o * n + a) * lo),
                    static_cast<std::size_t>((b - a) * lo * sizeof(T)));
    }
    out += b - a;
  }
  // The result cut to the positions written.
  // The in-place resize without interpolation keeps the first `out`
  // positions (a column of `out` values in flat mode); a count beyond the
  // range of its size arguments is cut by the equivalent crop.
  Kelm<T> finish() {
    const int a = axis < 0 ? 1 : axis;
    if (axis < 0) {
      if (n > 0xFFFFFFFFULL) kelm::geometry_detail::throw_oversize(src, "get_discard", 1, n, 1, 1);
      res.assign(1, static_cast<unsigned int>(n), 1, 1);  // the same count: only the sizes change
    }
    if (out > 0x7FFFFFFFULL) {
      if (out < n) {
        const std::int64_t e[4] = { res.width - 1LL, res.height - 1LL, res.depth - 1LL, res.spectrum - 1LL };
        std::int64_t f[4] = { e[0], e[1], e[2], e[3] };
        f[a] = static_cast<std::int64_t>(out) - 1;
        kelm::geometry_detail::crop_box(res, 0, 0, 0, 0, f[0], f[1], f[2], f[3], 0).move_to(res);
      }
      return static_cast<Kelm<T>&&>(res);
    }
    int sizes[4] = { -100, -100, -100, -100 };
    sizes[a] = static_cast<int>(out);
    res.resize(sizes[0], sizes[1], sizes[2], sizes[3], 0, 0, 0, 0, 0, 0);
    return static_cast<Kelm<T>&&>(res);
  }
};

}  // namespace discard_detail
}  // namespace kelm

template<typename T>
Kelm<T> Kelm<T>::get_discard(char axis) const {
  if (is_empty()) return Kelm<T>();
  kelm::discard_detail::gathered<T> g(*this, kelm::split_detail::axis_of(axis));
  // The first element always differs from the starting reference.
  T ref = data[0] == 0 ? T(1) : T(0);
  uint64 run = 0;  // start of the run of kept positions being gathered
  bool in_run = false;
  for (uint64 i = 0; i < g.n; ++i) {
    const T v = g.key(i);
    if (v != ref) {
      if (!in_run) { run = i; in_run = true; }
      ref = v;
    } else if (in_run) {
      g.copy(run, i);
      in_run = false;
    }
  }
  if (in_run) g.copy(run, g.n);
  return g.finish();
}

template<typename T>
Kelm<T> Kelm<T>::get_discard(const Kelm<T>& values, char axis) const {
  if (!values.data) return Kelm<T>(*this, false);
  if (is_empty()) return Kelm<T>();
  kelm::discard_detail::gathered<T> g(*this, kelm::split_detail::axis_of(axis));
  const uint64 m = values.size(), n = g.n;
  const T* const v = values.data;
  // Leftmost occurrences, without overlap; a partial match that breaks is
  // tried again from its next position.
  uint64 p = 0, i = 0;
  while (m && i + m <= n) {
    uint64 j = 0;
    while (j < m && g.key(i + j) == v[j]) ++j;
    if (j == m) {
      g.copy(p, i);
      p = i = i + m;
    } else {
      ++i;
    }
  }
  g.copy(p, n);
  return g.finish();
}

template<typename T>
Kelm<T>& Kelm<T>::discard(char axis) {
  return get_discard(axis).move_to(*this);
}

template<typename T>
Kelm<T>& Kelm<T>::discard(const Kelm<T>& values, char axis) {
  if (is_empty() || !values.data) return *this;
  return get_discard(values, axis).move_to(*this);
}

template<typename T>
Kelm<T> Kelm<T>::get_discard(const char* axes) const {
  Kelm<T> res(*this, false);
  if (axes)
    for (const char* a = axes; *a; ++a) res.discard(*a);
  return res;
}

template<typename T>
Kelm<T> Kelm<T>::get_discard(const Kelm<T>& values, const char* axes) const {
  Kelm<T> res(*this, false);
  if (!res.is_empty() && axes && values.data)
    for (const char* a = axes; *a; ++a) res.discard(values, *a);
  return res;
}

}  // namespace kelm_library

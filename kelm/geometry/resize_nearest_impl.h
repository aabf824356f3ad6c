// Nearest-neighbour resize (mode 1): every result value is a copy of the
// source value at the start of its cell, chosen independently on each axis.
// Included only by kelm/geometry/resize_impl.h.
#pragma once

#include <cstring>

#include "kelm/core/abort.h"
#include "kelm/core/image.h"
#include "kelm/geometry/resize_index.h"

namespace kelm_library {
namespace kelm {
namespace resize_detail {

// Source index of every target index of one axis (identity when unchanged).
inline void nearest_table(uint64* table, unsigned int old_size, unsigned int new_size) {
  if (old_size == new_size)
    for (unsigned int i = 0; i < new_size; ++i) table[i] = i;
  else
    for (unsigned int i = 0; i < new_size; ++i) table[i] = kelm::resize_nearest_index(i, old_size, new_size);
}

template<typename T>
Kelm<T> resize_nearest(const Kelm<T>& src, unsigned int sx, unsigned int sy, unsigned int sz, unsigned int sc) {
  Kelm<T> res;
  res.assign(sx, sy, sz, sc);
  Kelm<uint64> tx(sx, 1, 1, 1), ty(sy, 1, 1, 1), tz(sz, 1, 1, 1), tc(sc, 1, 1, 1);
  nearest_table(tx.data, src.width, sx);
  nearest_table(ty.data, src.height, sy);
  nearest_table(tz.data, src.depth, sz);
  nearest_table(tc.data, src.spectrum, sc);
  const uint64 W = src.width, WH = W * src.height, WHD = WH * src.depth;
  const uint64 rx = sx, rxy = rx * sy, rxyz = rxy * sz;
  const bool same_x = sx == src.width;
  const uint64* const qx = tx.data;
  T* const out = res.data;
  Abort_poll poll;
  for (uint64 c = 0; c < sc; ++c) {
    T* const vol = out + c * rxyz;
    if (c && tc[c] == tc[c - 1]) {  // the same source volume: copy the previous one
      std::memcpy(static_cast<void*>(vol), static_cast<const void*>(vol - rxyz), static_cast<std::size_t>(rxyz * sizeof(T)));
      continue;
    }
    for (uint64 z = 0; z < sz; ++z) {
      T* const slice = vol + z * rxy;
      if (z && tz[z] == tz[z - 1]) {
        std::memcpy(static_cast<void*>(slice), static_cast<const void*>(slice - rxy), static_cast<std::size_t>(rxy * sizeof(T)));
        continue;
      }
      for (uint64 y = 0; y < sy; ++y) {
        poll(rx);
        T* const row = slice + y * rx;
        if (y && ty[y] == ty[y - 1]) {
          std::memcpy(static_cast<void*>(row), static_cast<const void*>(row - rx), static_cast<std::size_t>(rx * sizeof(T)));
          continue;
        }
        const T* const srow = src.data + ty[y] * W + tz[z] * WH + tc[c] * WHD;
        if (same_x) std::memcpy(static_cast<void*>(row), static_cast<const void*>(srow), static_cast<std::size_t>(rx * sizeof(T)));
        else for (uint64 x = 0; x < rx; ++x) row[x] = srow[qx[x]];
      }
    }
  }
  return res;
}

}  // namespace resize_detail
}  // namespace kelm
}  // namespace kelm_library

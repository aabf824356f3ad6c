// Labelling of the connected components of each channel of Kelm<T>: a
// union-find over the pixel indices (links from larger to smaller indices,
// full path compression on both ends of every join), held in the result's
// own channel and resolved into labels in place. Included only by
// instantiation units.
#pragma once

#include <algorithm>
#include <cmath>

#include "kelm/core/abort.h"
#include "kelm/core/image.h"

namespace kelm_library {

namespace kelm {
namespace label_detail {

// Joins the trees of p and q in the parent array P.
inline void join(uint64* P, uint64 p, uint64 q) {
  uint64 a = std::max(p, q), b = std::min(p, q);
  while (a != b && P[a] != a) {
    a = P[a];
    if (a < b) std::swap(a, b);
  }
  if (a != b) P[a] = b;
  const uint64 r = b;
  for (uint64 node = p; node != r;) {
    const uint64 next = P[node];
    P[node] = r;
    node = next;
  }
  for (uint64 node = q; node != r;) {
    const uint64 next = P[node];
    P[node] = r;
    node = next;
  }
}

}  // namespace label_detail
}  // namespace kelm

template<typename T>
Kelm<uint64> Kelm<T>::get_label(bool is_high_connectivity, float tolerance) const {
  if (is_empty()) return Kelm<uint64>();
  int dx[13], dy[13], dz[13];
  unsigned int nb = 0;
  const auto add = [&](int x, int y, int z) { dx[nb] = x; dy[nb] = y; dz[nb] = z; ++nb; };
  add(1, 0, 0);
  add(0, 1, 0);
  if (is_high_connectivity) {
    add(1, 1, 0);
    add(1, -1, 0);
  }
  if (depth > 1) {
    add(0, 0, 1);
    if (is_high_connectivity) {
      add(1, 1, -1);
      add(1, 0, -1);
      add(1, -1, -1);
      add(0, 1, -1);
      add(0, 1, 1);
      add(1, -1, 1);
      add(1, 0, 1);
      add(1, 1, 1);
    }
  }
  return _label(nb, dx, dy, dz, tolerance);
}

template<typename T>
Kelm<uint64> Kelm<T>::_label(unsigned int nb, const int* dx, const int* dy, const int* dz, float tolerance) const {
  if (is_empty()) return Kelm<uint64>();
  Kelm<uint64> res(width, height, depth, spectrum);
  const int64 W = width, H = height, D = depth;
  const uint64 whd = static_cast<uint64>(width) * height * depth;
  kelm::Abort_poll poll;
  for (unsigned int c = 0; c < spectrum; ++c) {
    uint64* const P = res.data + c * whd;
    const T* const V = data + c * whd;
    kelm::for_polled_runs(whd, 1, [P](const uint64 begin, const uint64 end) {
      for (uint64 i = begin; i < end; ++i) P[i] = i;
    });
    for (unsigned int o = 0; o < nb; ++o) {
      const int64 ox = dx[o], oy = dy[o], oz = dz[o];
      if (!ox && !oy && !oz) continue;
      // Offsets that reach past a whole axis connect nothing.
      if (std::abs(ox) >= W || std::abs(oy) >= H || std::abs(oz) >= D) continue;
      const int64 dq = ox + W * (oy + H * oz);
      const int64 x0 = std::max<int64>(0, -ox), x1 = W - std::max<int64>(0, ox);
      const int64 y0 = std::max<int64>(0, -oy), y1 = H - std::max<int64>(0, oy);
      const int64 z0 = std::max<int64>(0, -oz), z1 = D - std::max<int64>(0, oz);
      for (int64 z = z0; z < z1; ++z)
        for (int64 y = y0; y < y1; ++y) {
          poll(4 * static_cast<uint64>(x1 - x0));
          const int64 row = W * (y + H * z);
          for (int64 x = x0; x < x1; ++x) {
            const uint64 p = static_cast<uint64>(row + x), q = static_cast<uint64>(row + x + dq);
            if (std::fabs(static_cast<float>(V[p] - V[q])) <= tolerance) kelm::label_detail::join(P, p, q);
          }
        }
    }
    uint64 counter = 0;
    kelm::for_polled_runs(whd, 1, [P, &counter](const uint64 begin, const uint64 end) {
      for (uint64 i = begin; i < end; ++i) P[i] = P[i] == i ? counter++ : P[P[i]];
    });
  }
  return res;
}

}  // namespace kelm_library

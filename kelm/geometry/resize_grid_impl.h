// Grid resize (mode 4): a growing axis spreads the source slices unchanged
// over a regular grid of target positions shifted by the centering factor,
// the other positions 0; a shrinking axis is sampled by the nearest mode; an
// unchanged axis is a view. Included only by kelm/geometry/resize_impl.h.
#pragma once

#include <cstdint>
#include <cstring>

#include "kelm/core/abort.h"
#include "kelm/core/image.h"
#include "kelm/geometry/resize_average_impl.h"
#include "kelm/geometry/resize_nearest_impl.h"

namespace kelm_library {
namespace kelm {
namespace resize_detail {

// Places the slices of a growing axis: the accumulator starts at
// trunc(F(F(2 old) + F(F(2 new - 2 old) k))) in single precision and the
// walk is exact in 64 bits.
template<typename T>
void grid_place(const Kelm<T>& in, Kelm<T>& out, int a, unsigned int n_old, unsigned int n_new, float k) {
  std::memset(static_cast<void*>(out.data), 0, static_cast<std::size_t>(out.size() * sizeof(T)));
  const std::int64_t o2 = 2 * static_cast<std::int64_t>(n_old), n2 = 2 * static_cast<std::int64_t>(n_new);
  const float start = static_cast<float>(o2) + static_cast<float>(n2 - o2) * k;
  std::int64_t acc = kelm::cast<std::int64_t>(start);
  unsigned int below[3];
  const uint64 hi = axis_blocks(in, a, below);
  const uint64 lo = static_cast<uint64>(below[0]) * below[1] * below[2];
  unsigned int s = 0;
  Abort_poll poll;
  for (unsigned int p = 0; p < n_new && s < n_old; ++p) {
    acc -= o2;
    if (acc > 0) continue;
    // Slice s of the input into slice p of the output.
    for (uint64 o = 0; o < hi; ++o) {
      poll(lo);
      const T* const is = in.data + (o * n_old + s) * lo;
      T* const os = out.data + (o * n_new + p) * lo;
      if (lo == 1) *os = *is;
      else std::memcpy(static_cast<void*>(os), static_cast<const void*>(is), static_cast<std::size_t>(lo * sizeof(T)));
    }
    ++s;
    acc += n2;
  }
}

template<typename T>
Kelm<T> resize_grid(const Kelm<T>& src, const unsigned int target[4], const float centering[4]) {
  Kelm<T> pass[4];
  const Kelm<T>* input = &src;
  int last = -1;
  for (int a = 0; a < 4; ++a) {
    const unsigned int sizes[4] = { input->width, input->height, input->depth, input->spectrum };
    const unsigned int n_old = sizes[a], n_new = target[a];
    unsigned int next[4] = { sizes[0], sizes[1], sizes[2], sizes[3] };
    next[a] = n_new;
    if (n_new == n_old) {
      pass[a].assign(input->data, sizes[0], sizes[1], sizes[2], sizes[3], true);
      input = &pass[a];
      continue;
    }
    if (n_new < n_old) {
      resize_nearest(*input, next[0], next[1], next[2], next[3]).move_to(pass[a]);
    } else {
      pass[a].assign(next[0], next[1], next[2], next[3]);
      grid_place(*input, pass[a], a, n_old, n_new, centering[a]);
    }
    for (int k = 0; k < a; ++k) pass[k].assign();
    last = a;
    input = &pass[a];
  }
  return Kelm<T>(static_cast<Kelm<T>&&>(pass[last]));
}

}  // namespace resize_detail
}  // namespace kelm
}  // namespace kelm_library

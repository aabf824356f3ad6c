// The x and y passes of a float resize run together: the rows of the x pass
// are computed a strip at a time into a small window and read from there by
// the y pass, so the x-pass image is never stored whole. Every row holds the
// values the x pass would have stored. Included only by the resize
// implementation headers.
#pragma once

#include <cstdint>

#include "kelm/core/abort.h"
#include "kelm/core/image.h"
#include "kelm/geometry/resize_simd_impl.h"

namespace kelm_library {
namespace kelm {
namespace resize_detail {

// Rows of the x pass of blocks of `rows` source rows; `strip` computes one
// strip of rows in the transposed layout of x_pass_by_strips. A window of
// two strips holds the rows, enough for reads in nondecreasing order that
// span at most strip_rows rows.
template<typename P> struct x_row_window {
  const float* in;
  unsigned int n_old, n_new;
  uint64 rows;
  P& strip;
  Kelm<float> col_in, col_out, window;
  uint64 tag[2];
  x_row_window(const float* i, unsigned int o, unsigned int n, uint64 r, P& p)
      : in(i), n_old(o), n_new(n), rows(r), strip(p), col_in(strip_rows, o, 1, 1), col_out(strip_rows, n, 1, 1),
        window(n, 2 * strip_rows, 1, 1) {
    tag[0] = tag[1] = ~0ULL;
  }
  // Row j of block b of the x-pass image.
  const float* row(uint64 b, uint64 j) {
    const uint64 s = j / strip_rows, slot = s & 1, key = b * (rows / strip_rows + 1) + s;
    float* const w = window.data + slot * strip_rows * n_new;
    if (tag[slot] != key) {
      const uint64 j0 = s * strip_rows, k = rows - j0 < strip_rows ? rows - j0 : strip_rows;
      strip_in(in + (b * rows + j0) * n_old, k, n_old, col_in.data);
      strip(col_in.data, col_out.data);
      strip_out(col_out.data, k, n_new, w);
      tag[slot] = key;
    }
    return w + (j % strip_rows) * n_new;
  }
};

// The y pass reading the window: a growing pass with its kernel, or an area
// average. `out` has `blocks` blocks of n_new_y rows of `width` values.
template<typename X, typename K>
void fused_y_grow(X& x, float* out, uint64 blocks, unsigned int n_new_y, const unsigned int* taps,
                  const K& kernel) {
  const uint64 width = x.n_new;
  const float* rows[K::taps];
  Abort_poll poll;
  for (uint64 b = 0; b < blocks; ++b)
    for (unsigned int i = 0; i < n_new_y; ++i) {
      poll(2 * K::taps * width);
      for (int d = 0; d < K::taps; ++d) rows[d] = x.row(b, taps[d * static_cast<uint64>(n_new_y) + i]);
      kernel.slab(rows, out + (b * n_new_y + i) * width, width, i);
    }
}

template<typename W, typename X>
void fused_y_average(X& x, float* out, uint64 blocks, unsigned int n_old_y, unsigned int n_new_y) {
  const uint64 width = x.n_new;
  const float divisor = static_cast<float>(n_old_y);
  // The terms of a target row are summed in one sweep, eight rows at most
  // at a time (they then lie in the window together).
  const unsigned int chunk = 8;
  const float* rows[chunk];
  float weights[chunk];
  Abort_poll poll;
  for (uint64 b = 0; b < blocks; ++b) {
    bool first = true;
    unsigned int count = 0;
    for (W w(n_old_y, n_new_y); w.more();) {
      poll(2 * width);
      unsigned int s;
      bool done;
      const unsigned int t = w.t;
      weights[count] = static_cast<float>(w.step(s, done));
      rows[count++] = x.row(b, s);
      if (done || count == chunk) {
        average_rows(rows, weights, count, out + (b * n_new_y + t) * width, width, first, done, divisor);
        first = done;
        count = 0;
      }
    }
  }
}

}  // namespace resize_detail
}  // namespace kelm
}  // namespace kelm_library

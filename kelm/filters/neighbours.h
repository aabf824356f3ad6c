// Neighbours of a position in the filters' stencils, read as the nearest
// position inside where they fall outside the image: the clamped indices
// before and after a position on an axis, and a window over the values at
// x - 1, x and x + 1 of a row.
#pragma once

namespace kelm_library {
namespace kelm {
namespace filters_detail {

// Index of the previous and of the next position along an axis of n
// positions, clamped to the axis.
inline unsigned int previous_of(const unsigned int p) { return p ? p - 1 : 0; }
inline unsigned int next_of(const unsigned int p, const unsigned int n) { return p + 1 < n ? p + 1 : p; }

// Both of them for position x.
struct around {
  unsigned int m, p;
  around(const unsigned int x, const unsigned int n) : m(previous_of(x)), p(next_of(x, n)) {}
};

// The values at x - 1, x and x + 1 of one row of W values, each index
// clamped to the row; advance() moves the window from x to x + 1, loading one
// value.
struct row_window {
  const float* row;
  unsigned int W;
  float prev, centre, next;
  void start(const float* const r, const unsigned int w) {
    row = r;
    W = w;
    prev = centre = r[0];
    next = r[w > 1 ? 1 : 0];
  }
  void advance(const unsigned int x) {
    prev = centre;
    centre = next;
    next = row[W - x > 2 ? x + 2 : W - 1];
  }
};

}  // namespace filters_detail
}  // namespace kelm
}  // namespace kelm_library

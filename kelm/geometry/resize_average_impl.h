// Area-average resize (mode 2): each axis that changes is resampled by exact
// overlap weights, one pass per axis in the order x, y, z, c, accumulated in
// float (double for the 8-byte types) and stored in the pixel type after
// every pass. Included only by kelm/geometry/resize_impl.h.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "kelm/core/image.h"
#include "kelm/geometry/resize_fused_impl.h"
#include "kelm/geometry/resize_simd_impl.h"
#include "kelm/geometry/resize_types.h"

namespace kelm_library {
namespace kelm {
namespace resize_detail {

// The walk over the overlaps of one line of old source cells and new target
// cells, both measured in old * new units (counted in 64 bits): each step
// gives the source cell, the overlap length, and whether the target cell is
// complete. Steps come in line order; a completed target is counted before
// the source advances.
struct overlap_walk {
  uint64 left, old_size, new_size, src_left, dst_left;
  unsigned int s, t;
  overlap_walk(unsigned int o, unsigned int n)
      : left(static_cast<uint64>(o) * n), old_size(o), new_size(n), src_left(n), dst_left(o), s(0), t(0) {}
  bool more() const { return left != 0; }
  // Advances by one step; returns the overlap and sets source and completion.
  uint64 step(unsigned int& source, bool& done) {
    const uint64 m = src_left < dst_left ? src_left : dst_left;
    left -= m; src_left -= m; dst_left -= m;
    source = s;
    done = dst_left == 0;
    if (done) { ++t; dst_left = old_size; }
    if (src_left == 0) { ++s; src_left = new_size; }
    return m;
  }
};

// The steps of one line as a table: source index, overlap (as A) and
// completion flag; a line of old + new values has at most old + new - 1.
template<typename A> struct step_table {
  Kelm<unsigned int> index;  // source indices, then completion flags
  Kelm<A> weight;
  unsigned int count;
  step_table(unsigned int old_size, unsigned int new_size) : count(0) {
    const unsigned int n = static_cast<unsigned int>(static_cast<uint64>(old_size) + new_size);
    index.assign(n, 1, 1, 2);
    weight.assign(n, 1, 1, 1);
    for (overlap_walk w(old_size, new_size); w.more(); ++count) {
      bool done;
      weight[count] = static_cast<A>(w.step(index[count], done));
      index[n + count] = done;
    }
  }
  const unsigned int* source() const { return index.data; }
  const unsigned int* done() const { return index.data + index.width; }
};

// The x pass of a float image a strip of rows at a time.
inline void average_x_strips(const float* in, float* out, uint64 rows, unsigned int old_size, unsigned int new_size) {
  const step_table<float> steps(old_size, new_size);
  const float divisor = static_cast<float>(old_size);
  x_pass_by_strips(in, out, rows, old_size, new_size, [&](const float* ci, float* co) {
    average_strip(ci, co, steps.source(), steps.done(), steps.weight.data, steps.count, divisor);
  });
}

// The x pass, row by row, from a table of the steps of one line.
template<typename T>
void average_slabs(const T* in, T* out, const unsigned int* below, uint64 hi, unsigned int old_size,
                   unsigned int new_size);

template<typename T>
void average_x(const Kelm<T>& in, Kelm<T>& out) {
  typedef typename pixel_rules<T>::accumulator A;
  const unsigned int old_size = in.width, new_size = out.width;
  if constexpr (std::is_same<T, float>::value) {
    average_x_strips(in.data, out.data, static_cast<uint64>(in.height) * in.depth * in.spectrum, old_size, new_size);
    return;
  }
  // Step table: source index, overlap as A, completion flag. A line has at
  // most old + new - 1 steps.
  const unsigned int count = static_cast<unsigned int>(static_cast<uint64>(old_size) + new_size);
  Kelm<unsigned int> sources(count, 1, 1, 2);
  Kelm<A> weights(sources.width, 1, 1, 1);
  unsigned int* const src_index = sources.data;
  unsigned int* const completes = sources.data + sources.width;
  unsigned int n = 0;
  for (overlap_walk w(old_size, new_size); w.more(); ++n) {
    bool done;
    weights[n] = static_cast<A>(w.step(src_index[n], done));
    completes[n] = done;
  }
  const A divisor = static_cast<A>(old_size);
  const uint64 rows = static_cast<uint64>(in.height) * in.depth * in.spectrum;
  Abort_poll poll;
  for (uint64 r = 0; r < rows; ++r) {
    poll(2 * static_cast<uint64>(n));
    const T* const irow = in.data + r * old_size;
    T* orow = out.data + r * new_size;
    A acc = 0;
    for (unsigned int k = 0; k < n; ++k) {
      acc = acc + static_cast<A>(irow[src_index[k]]) * weights[k];
      if (completes[k]) {
        *orow++ = pixel_rules<T>::store(acc / divisor);
        acc = 0;
      }
    }
  }
}

// A pass along y, z or c: slabs of `lo` contiguous values (the axes below),
// `hi` blocks (the axes above); every step adds one source slab into the
// accumulated target slab.
template<typename T>
void average_slabs(const T* in, T* out, const unsigned int* below, uint64 hi, unsigned int old_size,
                   unsigned int new_size) {
  const uint64 lo = static_cast<uint64>(below[0]) * below[1] * below[2];
  typedef typename pixel_rules<T>::accumulator A;
  const A divisor = static_cast<A>(old_size);
  // Floating pixel types of the accumulator's own type sum in place in the
  // result; the others sum in one slab of the accumulator type.
  constexpr bool in_place = std::is_same<A, T>::value;
  Kelm<A> buffer;
  if (!in_place) buffer.assign(below[0], below[1], below[2], 1);
  Abort_poll poll;
  for (uint64 o = 0; o < hi; ++o) {
    const T* const ib = in + o * old_size * lo;
    T* const ob = out + o * new_size * lo;
    bool first = true;
    for (overlap_walk w(old_size, new_size); w.more();) {
      poll(2 * lo);
      unsigned int s;
      bool done;
      const unsigned int t = w.t;
      const A m = static_cast<A>(w.step(s, done));
      const T* __restrict const is = ib + s * lo;
      A* __restrict acc;
      if constexpr (in_place) acc = ob + t * lo;
      else acc = buffer.data;
      average_slab_step(acc, is, lo, m, first);
      if (done) {
        T* const os = ob + t * lo;
        if constexpr (in_place) {
          average_slab_divide(acc, lo, divisor);
        } else {
          for (uint64 j = 0; j < lo; ++j) os[j] = pixel_rules<T>::store(acc[j] / divisor);
        }
      }
      first = done;
    }
  }
}

// The sizes of the axes below axis a of an image (1 for the others), and the
// number of blocks above it.
template<typename T> inline uint64 axis_blocks(const Kelm<T>& img, int a, unsigned int below[3]) {
  const unsigned int s[4] = { img.width, img.height, img.depth, img.spectrum };
  uint64 hi = 1;
  for (int k = 0; k < 3; ++k) below[k] = k < a ? s[k] : 1;
  for (int k = a + 1; k < 4; ++k) hi *= s[k];
  return hi;
}

template<typename T>
Kelm<T> resize_average(const Kelm<T>& src, unsigned int sx, unsigned int sy, unsigned int sz, unsigned int sc) {
  const unsigned int target[4] = { sx, sy, sz, sc };
  Kelm<T> current;
  const Kelm<T>* input = &src;
  int a = 0;
  if constexpr (std::is_same<T, float>::value) {
    // Float images averaged along x and y run the two passes together.
    const unsigned int W = src.width, H = src.height;
    if (W != sx && H != sy && static_cast<uint64>(W) + sx <= 0xFFFFFFFFULL) {
      current.assign(sx, sy, src.depth, src.spectrum);
      const uint64 blocks = static_cast<uint64>(src.depth) * src.spectrum;
      const step_table<float> steps(W, sx);
      const float divisor = static_cast<float>(W);
      auto strip = [&](const float* ci, float* co) {
        average_strip(ci, co, steps.source(), steps.done(), steps.weight.data, steps.count, divisor);
      };
      x_row_window<decltype(strip)> rows(src.data, W, sx, H, strip);
      fused_y_average<overlap_walk>(rows, current.data, blocks, H, sy);
      input = &current;
      a = 2;
    }
  }
  for (; a < 4; ++a) {
    const unsigned int sizes[4] = { input->width, input->height, input->depth, input->spectrum };
    if (sizes[a] == target[a]) continue;
    unsigned int next[4] = { sizes[0], sizes[1], sizes[2], sizes[3] };
    next[a] = target[a];
    Kelm<T> pass;
    pass.assign(next[0], next[1], next[2], next[3]);
    if (a == 0 && static_cast<uint64>(sizes[0]) + target[0] <= 0xFFFFFFFFULL) {
      average_x(*input, pass);
    } else {  // also the x pass of lines too long for a step table
      unsigned int below[3];
      const uint64 hi = axis_blocks(*input, a, below);
      average_slabs(input->data, pass.data, below, hi, sizes[a], target[a]);
    }
    pass.move_to(current);
    input = &current;
  }
  return current;
}

}  // namespace resize_detail
}  // namespace kelm
}  // namespace kelm_library

// The separable interpolating resize: the pass frame shared by the linear,
// cubic and lanczos modes (one pass per axis in the order x, y, z, c; an
// unchanged axis is a view, an axis of size 1 is spread by the nearest mode,
// a shrinking axis averaged, a growing one interpolated from the running
// positions), and the linear kernel (mode 3). Included only by
// kelm/geometry/resize_impl.h.
#pragma once

#include <cstdint>
#include <type_traits>

#include "kelm/core/image.h"
#include "kelm/geometry/resize_average_impl.h"
#include "kelm/geometry/resize_fused_impl.h"
#include "kelm/geometry/resize_nearest_impl.h"
#include "kelm/geometry/resize_pages.h"
#include "kelm/geometry/resize_simd_impl.h"
#include "kelm/geometry/resize_types.h"

namespace kelm_library {
namespace kelm {
namespace resize_detail {

// Where a growing pass reads: for each target index i, the integer part of
// its source position (the read position) and the fraction.
struct pass_positions {
  const unsigned int* index;
  const double* fraction;
  unsigned int old_size, new_size;
};

// The running positions of a growing axis: the step is (old - 1) / (new - 1)
// for boundary code 0 and old / new otherwise; positions are sums of steps,
// capped at old - 1 after every addition.
inline void fill_positions(unsigned int* index, double* fraction, unsigned int old_size, unsigned int new_size,
                           unsigned int boundary_conditions) {
  const double step = boundary_conditions ? static_cast<double>(old_size) / static_cast<double>(new_size)
                                          : (static_cast<double>(old_size) - 1.0) / static_cast<double>(new_size - 1);
  const double cap = static_cast<double>(old_size - 1);
  double p = 0.0;
  for (unsigned int i = 0; i < new_size; ++i) {
    const unsigned int k = kelm::cast<unsigned int>(p);  // 0 <= p <= old - 1
    index[i] = k;
    fraction[i] = p - static_cast<double>(k);
    const double q = p + step;
    p = q < cap ? q : cap;
  }
}

// Index of tap k + d of a line of n values, limited to the line.
inline unsigned int tap_index(unsigned int k, int d, unsigned int n) {
  const std::int64_t v = static_cast<std::int64_t>(k) + d;
  return v < 0 ? 0 : v >= static_cast<std::int64_t>(n) ? n - 1 : static_cast<unsigned int>(v);
}

// Runs a kernel over every line of a growing pass along axis a. The kernel
// gives its taps (offsets first .. first + taps - 1 around the read
// position), prepares its per-target coefficients once, and computes one
// target either from gathered values (x) or over slabs of contiguous values
// (y, z, c).
// One block of a growing pass over slabs of lo contiguous values: target i
// from the tap slabs of its read position.
template<typename T, typename K>
void grow_slabs(const T* ib, T* ob, uint64 lo, const unsigned int* taps, unsigned int n_new, const K& kernel) {
  if constexpr (std::is_same<T, float>::value)
    if (lo == strip_rows) return kernel.strip(ib, ob, taps, n_new);
  const T* rows[K::taps];
  Abort_poll poll;
  for (unsigned int i = 0; i < n_new; ++i) {
    poll(2 * K::taps * lo);
    for (int d = 0; d < K::taps; ++d) rows[d] = ib + taps[d * static_cast<uint64>(n_new) + i] * lo;
    kernel.slab(rows, ob + i * lo, lo, i);
  }
}

// The clamped tap indices of every target of a growing pass and the
// kernel's per-target coefficients, once per pass.
template<typename K> void prepare_growing(const pass_positions& pos, K& kernel, Kelm<unsigned int>& taps) {
  const unsigned int n_old = pos.old_size, n_new = pos.new_size;
  taps.assign(n_new, 1, 1, K::taps);
  for (int d = 0; d < K::taps; ++d)
    for (unsigned int i = 0; i < n_new; ++i)
      taps[d * static_cast<uint64>(n_new) + i] = tap_index(pos.index[i], K::first + d, n_old);
  kernel.prepare(pos.fraction, n_new);
}

template<typename T, typename K>
void run_growing_pass(const Kelm<T>& in, Kelm<T>& out, int a, const pass_positions& pos, K& kernel) {
  const unsigned int n_old = pos.old_size, n_new = pos.new_size;
  Kelm<unsigned int> taps;
  prepare_growing(pos, kernel, taps);
  unsigned int below[3];
  const uint64 hi = axis_blocks(in, a, below);
  const uint64 lo = static_cast<uint64>(below[0]) * below[1] * below[2];
  if (a == 0) {
    if constexpr (std::is_same<T, float>::value) {
      x_pass_by_strips(in.data, out.data, hi, n_old, n_new, [&](const float* ci, float* co) {
        grow_slabs(ci, co, strip_rows, taps.data, n_new, kernel);
      });
    } else {
      kernel.rows(in.data, out.data, hi, n_old, n_new, taps.data);
    }
    return;
  }
  for (uint64 o = 0; o < hi; ++o) grow_slabs(in.data + o * n_old * lo, out.data + o * n_new * lo, lo, taps.data, n_new, kernel);
}

// The fused x and y passes of a float image (both axes of size 2 or more,
// both changing): the x rows come from a window, the y pass reads it.
template<typename K>
void separable_xy(const Kelm<float>& src, Kelm<float>& out, const unsigned int target[4],
                  unsigned int boundary_conditions, Kelm<unsigned int>& index, Kelm<double>& fraction, K& kernel_y) {
  const unsigned int W = src.width, H = src.height, w = target[0], h = target[1];
  const uint64 blocks = static_cast<uint64>(src.depth) * src.spectrum;
  K kernel_x;
  Kelm<unsigned int> taps_x, taps_y;
  if (w > W) {
    fill_positions(index.data, fraction.data, W, w, boundary_conditions);
    prepare_growing(pass_positions{ index.data, fraction.data, W, w }, kernel_x, taps_x);
  }
  if (h > H) {
    fill_positions(index.data, fraction.data, H, h, boundary_conditions);
    prepare_growing(pass_positions{ index.data, fraction.data, H, h }, kernel_y, taps_y);
  }
  step_table<float> steps(w < W ? W : 1, w < W ? w : 1);
  const float divisor = static_cast<float>(W);
  auto strip = [&](const float* ci, float* co) {
    if (w > W) grow_slabs(ci, co, strip_rows, taps_x.data, w, kernel_x);
    else average_strip(ci, co, steps.source(), steps.done(), steps.weight.data, steps.count, divisor);
  };
  x_row_window<decltype(strip)> rows(src.data, W, w, H, strip);
  if (h > H) fused_y_grow(rows, out.data, blocks, h, taps_y.data, kernel_y);
  else fused_y_average<overlap_walk>(rows, out.data, blocks, H, h);
}

// The pass frame of modes 3, 5 and 6 around a kernel.
template<typename T, typename K>
Kelm<T> resize_separable(const Kelm<T>& src, const unsigned int target[4], unsigned int boundary_conditions) {
  unsigned int n = target[0];
  for (int a = 1; a < 4; ++a) n = target[a] > n ? target[a] : n;
  Kelm<unsigned int> index(n, 1, 1, 1);
  Kelm<double> fraction(n, 1, 1, 1);
  K kernel;
  Kelm<T> pass[4];
  const Kelm<T>* input = &src;
  int last = -1;
  int a = 0;
  if constexpr (std::is_same<T, float>::value) {
    // Float images whose x and y axes are both interpolated or averaged run
    // the two passes together.
    const unsigned int W = src.width, H = src.height;
    if (W != target[0] && W > 1 && H != target[1] && H > 1 && static_cast<uint64>(W) + target[0] <= 0xFFFFFFFFULL &&
        static_cast<uint64>(H) + target[1] <= 0xFFFFFFFFULL) {
      pass[1].assign(target[0], target[1], src.depth, src.spectrum);
      advise_large_pages(pass[1].data, static_cast<std::size_t>(pass[1].size() * sizeof(T)));
      separable_xy(src, pass[1], target, boundary_conditions, index, fraction, kernel);
      last = a = 1;
      input = &pass[1];
      ++a;
    }
  }
  for (; a < 4; ++a) {
    const unsigned int sizes[4] = { input->width, input->height, input->depth, input->spectrum };
    const unsigned int n_old = sizes[a], n_new = target[a];
    unsigned int next[4] = { sizes[0], sizes[1], sizes[2], sizes[3] };
    next[a] = n_new;
    if (n_new == n_old) {  // a view: nothing computed or copied
      pass[a].assign(input->data, sizes[0], sizes[1], sizes[2], sizes[3], true);
      input = &pass[a];
      continue;
    }
    if (n_old == 1) {
      resize_nearest(*input, next[0], next[1], next[2], next[3]).move_to(pass[a]);
    } else if (n_new < n_old) {
      resize_average(*input, next[0], next[1], next[2], next[3]).move_to(pass[a]);
    } else {
      pass[a].assign(next[0], next[1], next[2], next[3]);
      advise_large_pages(pass[a].data, static_cast<std::size_t>(pass[a].size() * sizeof(T)));
      fill_positions(index.data, fraction.data, n_old, n_new, boundary_conditions);
      const pass_positions pos = { index.data, fraction.data, n_old, n_new };
      run_growing_pass(*input, pass[a], a, pos, kernel);
    }
    // The earlier pass images (and the views of them) are no longer read.
    for (int k = 0; k < a; ++k) pass[k].assign();
    last = a;
    input = &pass[a];
  }
  // The last pass image that owns its buffer is the result.
  return Kelm<T>(static_cast<Kelm<T>&&>(pass[last]));
}

// Linear kernel: I1 * t + I0 * (1 - t) in double, I1 being I0 at the end
// of a line; stored by truncation toward zero (nearest for float).
template<typename T> struct linear_kernel {
  static const int first = 0, taps = 2;
  Kelm<double> coefficients;  // t and 1 - t per target
  void prepare(const double* fraction, unsigned int n) {
    coefficients.assign(n, 1, 1, 2);
    for (unsigned int i = 0; i < n; ++i) {
      coefficients[i] = fraction[i];
      coefficients[n + i] = 1.0 - fraction[i];
    }
  }
  void rows(const T* in, T* out, uint64 count, unsigned int n_old, unsigned int n_new, const unsigned int* taps) const {
    const double *const t = coefficients.data, *const u = coefficients.data + n_new;
    const unsigned int *const k0 = taps, *const k1 = taps + n_new;
    Abort_poll poll;
    for (uint64 r = 0; r < count; ++r, in += n_old, out += n_new) {
      poll(4 * static_cast<uint64>(n_new));
      for (unsigned int i = 0; i < n_new; ++i)
        out[i] = pixel_rules<T>::store(static_cast<double>(in[k1[i]]) * t[i] + static_cast<double>(in[k0[i]]) * u[i]);
    }
  }
  void slab(const T* const* rows, T* out, uint64 n, unsigned int i) const {
    linear_slab(rows[0], rows[1], out, n, coefficients[i], coefficients[coefficients.width + i]);
  }
  void strip(const float* ci, float* co, const unsigned int* taps, unsigned int n) const {
    linear_strip(ci, co, taps, n, coefficients.data);
  }
};

}  // namespace resize_detail
}  // namespace kelm
}  // namespace kelm_library

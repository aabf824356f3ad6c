// Inpainting of Kelm<float> by neighbourhood averages and medians: the
// masked pixels are filled layer by layer, each pass reading only the
// pixels that were known when it started. Included only by instantiation
// units.
#pragma once

#include <atomic>
#include <cstddef>

#include "kelm/core/abort.h"
#include "kelm/core/image.h"

namespace kelm_library {

namespace kelm {
namespace inpaint_average_detail {

// A neighbour of the 3 x 3 (x 3) block: its steps along x, y and z, and its
// weight in the averages.
struct neighbour {
  int dx, dy, dz;
  float weight;
};

// The neighbours of the method in the block's scan order (x fastest): the
// direct (face) ones only with low connectivity, weight 1; all of them with
// high connectivity, weight 2 for a direct and 1 for a diagonal neighbour
// in 2D, 4, 2 and 1 for face, edge and corner neighbours in 3D. Returns
// their count.
inline unsigned int neighbour_set(const bool is_3d, const bool is_high, neighbour* const set) {
  const int z0 = is_3d ? -1 : 0, z1 = is_3d ? 1 : 0;
  const unsigned int dims = is_3d ? 3 : 2;
  unsigned int n = 0;
  for (int dz = z0; dz <= z1; ++dz)
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const unsigned int order = (dx != 0) + (dy != 0) + (dz != 0);
        if (!order || (order > 1 && !is_high)) continue;
        set[n++] = neighbour{ dx, dy, dz, is_high ? static_cast<float>(1u << (dims - order)) : 1.0f };
      }
  return n;
}

// The three coordinates x - 1, x, x + 1 clamped to [0, size - 1], times
// the axis stride.
inline void clamped_steps(const std::size_t x, const std::size_t size, const std::size_t stride,
                          std::size_t* const steps) {
  steps[0] = (x ? x - 1 : 0) * stride;
  steps[1] = x * stride;
  steps[2] = (x + 1 < size ? x + 1 : x) * stride;
}

}  // namespace inpaint_average_detail
}  // namespace kelm

template<typename T>
Kelm<T>& Kelm<T>::inpaint(const Kelm<T>& mask, const unsigned int method) {
  if (mask.width != width || mask.height != height || mask.depth != depth)
    throw KelmArgumentException("Kelm<%s>::inpaint(): Invalid mask (%u,%u,%u,%u,%p) for instance image "
                                "(%u,%u,%u,%u,%p).",
                                pixel_type(), mask.width, mask.height, mask.depth, mask.spectrum,
                                static_cast<const void*>(mask.data), width, height, depth, spectrum,
                                static_cast<const void*>(data));
  if (is_empty() || mask.is_empty()) return *this;
  using namespace kelm::inpaint_average_detail;
  const std::size_t W = width, H = height, D = depth, slice = W * H, channel = slice * D;

  // Per pixel: 0 known, 1 to fill, 2 filled in the current pass (still
  // unknown to the other pixels of that pass). Read from the first channel
  // of the mask before anything is written, so the mask may share this
  // image's buffer.
  Kelm<unsigned char> state(width, height, depth, 1);
  uint64 count = 0;
  for (std::size_t p = 0; p < channel; ++p) {
    const bool is_masked = mask.data[p] != 0;  // NaN too
    state.data[p] = is_masked;
    count += is_masked;
  }
  if (!count) return *this;
  // The pixels still to fill, in scan order; a pass visits only these.
  const unsigned int list_width = count <= 0xFFFFFFFFu ? static_cast<unsigned int>(count) : 0x80000000u;
  Kelm<uint64> pending(list_width, static_cast<unsigned int>((count + list_width - 1) / list_width), 1, 1);
  for (std::size_t p = 0, i = 0; p < channel; ++p)
    if (state.data[p]) pending.data[i++] = p;

  const bool is_3d = D > 1, is_high = method != 0 && method != 2, is_median = method >= 2;
  neighbour set[26];
  const unsigned int n = neighbour_set(is_3d, is_high, set);
  std::size_t known[26];
  float weights[26];
  T values[26];
  // A wide area takes as many passes as it is wide, each over all the
  // pixels left: the abort flag is read every 2^16 of them.
  const std::atomic<bool>& abort_flag = kelm::abort_flag();
  for (;;) {
    bool has_filled = false;
    for (uint64 i = 0; i < count; ++i) {
      if (!(i & 0xFFFF) && abort_flag.load(std::memory_order_relaxed)) throw KelmAbortException();
      const std::size_t p = pending.data[i], x = p % W, y = p / W % H, z = p / slice;
      std::size_t xs[3], ys[3], zs[3];
      clamped_steps(x, W, 1, xs);
      clamped_steps(y, H, W, ys);
      clamped_steps(z, D, slice, zs);
      // The known neighbours, one entry per position of the set (a pixel
      // that a clamped position reads again enters again).
      unsigned int s = 0;
      float weight_sum = 0;
      for (unsigned int k = 0; k < n; ++k) {
        const std::size_t q = xs[set[k].dx + 1] + ys[set[k].dy + 1] + zs[set[k].dz + 1];
        if (state.data[q]) continue;
        known[s] = q;
        weights[s] = set[k].weight;
        weight_sum += set[k].weight;
        ++s;
      }
      if (!s) continue;
      for (unsigned int c = 0; c < spectrum; ++c) {
        T* const v = data + c * channel;
        if (is_median) {
          for (unsigned int k = 0; k < s; ++k) values[k] = v[known[k]];
          v[p] = Kelm<T>(values, s, 1, 1, 1, true).kth_smallest(s / 2);
        } else {
          float sum = 0;
          for (unsigned int k = 0; k < s; ++k) sum += weights[k] * v[known[k]];
          v[p] = sum / weight_sum;
        }
      }
      state.data[p] = 2;
      has_filled = true;
    }
    if (!has_filled) break;  // the rest is out of reach of every known pixel
    // The pixels of this pass become known; the others stay, in order.
    uint64 left = 0;
    for (uint64 i = 0; i < count; ++i) {
      const std::size_t p = pending.data[i];
      if (state.data[p] == 2)
        state.data[p] = 0;
      else
        pending.data[left++] = p;
    }
    count = left;
    if (!count) break;
  }
  return *this;
}

}  // namespace kelm_library

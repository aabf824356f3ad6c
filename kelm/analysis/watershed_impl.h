// The watershed of Kelm<float>: the seeds' labels flooded into the pixels of
// value 0 from the highest priority down, through one priority queue in
// which every pixel enters at most once. Included only by instantiation
// units.
#pragma once

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "kelm/core/abort.h"
#include "kelm/core/image.h"

namespace kelm_library {

namespace kelm {
namespace watershed_detail {

struct step {
  int dx, dy, dz;
};

// The neighbour order, which decides ties: the four in-plane faces, the two
// faces along z, the in-plane diagonals, the edges reaching z - 1 / z + 1
// along x and then along y, and the corners of z - 1 and z + 1.
const step neighbours[26] = {
  { -1, 0, 0 },   { 1, 0, 0 },   { 0, -1, 0 },   { 0, 1, 0 },    { 0, 0, -1 },   { 0, 0, 1 },   { -1, -1, 0 },
  { 1, -1, 0 },   { -1, 1, 0 },  { 1, 1, 0 },    { -1, 0, -1 },  { 1, 0, -1 },   { -1, 0, 1 },  { 1, 0, 1 },
  { 0, -1, -1 },  { 0, 1, -1 },  { 0, -1, 1 },   { 0, 1, 1 },    { -1, -1, -1 }, { 1, -1, -1 }, { -1, 1, -1 },
  { 1, 1, -1 },   { -1, -1, 1 }, { 1, -1, 1 },   { -1, 1, 1 },   { 1, 1, 1 },
};

// The neighbours in use, in order, and their count: faces (without those
// along z in a single slice), then with high connectivity the in-plane
// diagonals and, in a volume, the 16 others.
inline unsigned int active_neighbours(const bool is_3d, const bool is_high, step* const set) {
  unsigned int n = 0;
  for (unsigned int k = 0; k < 26; ++k) {
    const bool used = k < 4 || (k < 6 ? is_3d : k < 10 ? is_high : is_high && is_3d);
    if (used) set[n++] = neighbours[k];
  }
  return n;
}

// Is p + d inside [0, n)?
inline bool inside(const unsigned int p, const int d, const unsigned int n) {
  return d < 0 ? p > 0 : d > 0 ? p + 1 < n : true;
}

// Doubles the width of the 3-row seed list, the old columns kept at the
// start of each row and the new ones 0 (what an unfiltered in-place resize
// gives, without its int width limit).
inline void grow_seed_list(Kelm<unsigned int>& seeds) {
  const std::uint64_t grown = std::min<std::uint64_t>(2 * std::uint64_t(seeds.width), UINT_MAX);
  if (grown <= seeds.width)
    throw KelmInstanceException("[instance(%u,%u,%u,%u,%p,%sshared)] Kelm<uint32>::watershed(): "
                                "Failed to allocate memory (%s) for image (%u,%u,%u,%u).",
                                seeds.width, seeds.height, seeds.depth, seeds.spectrum,
                                static_cast<const void*>(seeds.data), shared_word(seeds.is_shared),
                                strbuffersize(SIZE_MAX), UINT_MAX, 3u, 1u, 1u);
  const std::size_t m = seeds.width, n = static_cast<std::size_t>(grown);
  Kelm<unsigned int> res(static_cast<unsigned int>(grown), 3, 1, 1, 0u);
  for (std::size_t r = 0; r < 3; ++r) std::copy(seeds.data + r * m, seeds.data + r * m + m, res.data + r * n);
  res.move_to(seeds);
}

// The front of the flood: the max-heap of the priority queue (the same
// comparisons, the same moves and so the same order of entries, ties
// included), its entries kept together as the rows of a 4-wide image
// (priority, x, y, z) so that a step of a sift moves one of them, not four
// columns far apart.
class front_queue {
 public:
  unsigned int size() const { return size_; }
  const float* top() const { return entries_.data; }

  void push(const float priority, const unsigned int x, const unsigned int y, const unsigned int z) {
    if (std::uint64_t(size_) + 1 >= entries_.height) grow();
    float* const e = entries_.data;
    std::size_t i = size_++;
    while (i > 0) {
      const std::size_t p = (i + 1) / 2 - 1;
      if (!(priority > e[4 * p])) break;
      std::copy(e + 4 * p, e + 4 * p + 4, e + 4 * i);
      i = p;
    }
    float* const t = e + 4 * i;
    t[0] = priority;
    t[1] = static_cast<float>(x);
    t[2] = static_cast<float>(y);
    t[3] = static_cast<float>(z);
  }

  void pop() {
    if (!size_) return;
    const std::size_t n = --size_;
    float* const e = entries_.data;
    float moved[4];
    std::copy(e + 4 * n, e + 4 * n + 4, moved);
    const float v = moved[0];
    std::size_t i = 0;
    for (;;) {
      const std::size_t l = 2 * i + 1, r = l + 1;
      const bool left_up = l < n && e[4 * l] > v, right_up = r < n && e[4 * r] > v;
      if (!left_up && !right_up) break;
      const std::size_t j = r < n && !(e[4 * l] > e[4 * r]) ? r : l;
      std::copy(e + 4 * j, e + 4 * j + 4, e + 4 * i);
      i = j;
    }
    std::copy(moved, moved + 4, e + 4 * i);
  }

 private:
  Kelm<float> entries_;
  unsigned int size_ = 0;

  // 64 entries, then twice as many each time the size reaches the capacity.
  void grow() {
    if (entries_.is_empty()) {
      entries_.assign(4, 64, 1, 1);
      return;
    }
    const std::uint64_t grown = std::min<std::uint64_t>(2 * std::uint64_t(entries_.height), UINT_MAX);
    if (grown <= std::uint64_t(size_) + 1)
      throw KelmInstanceException("[instance(%u,%u,%u,%u,%p,%sshared)] Kelm<float>::heap_push(): "
                                  "Failed to allocate memory (%s) for image (%u,%u,%u,%u).",
                                  entries_.height, 4u, 1u, 1u, static_cast<const void*>(entries_.data),
                                  shared_word(entries_.is_shared), strbuffersize(SIZE_MAX), UINT_MAX, 4u, 1u, 1u);
    Kelm<float> res(4, static_cast<unsigned int>(grown), 1, 1);
    std::copy(entries_.data, entries_.data + 4 * std::size_t(size_), res.data);
    res.move_to(entries_);
  }
};

}  // namespace watershed_detail
}  // namespace kelm

template<typename T>
Kelm<T>& Kelm<T>::watershed(const Kelm<T>& priority, const bool is_high_connectivity) {
  using namespace kelm::watershed_detail;
  if (is_empty()) return *this;
  if (priority.width != width || priority.height != height || priority.depth != depth ||
      priority.is_empty())
    throw KelmArgumentException(KELM_INSTANCE "watershed(): image instance and specified priority "
                                "(%u,%u,%u,%u,%p) have different dimensions.",
                                KELM_INSTANCE_ARGS, priority.width, priority.height, priority.depth,
                                priority.spectrum, static_cast<const void*>(priority.data));
  if (spectrum != 1) {
    for (unsigned int c = 0; c < spectrum; ++c) {
      const unsigned int pc = c % priority.spectrum;
      get_shared_channels(c, c).watershed(priority.get_shared_channels(pc, pc), is_high_connectivity);
    }
    return *this;
  }

  const unsigned int W = width, H = height, D = depth;
  step set[26];
  const unsigned int count_neighbours = active_neighbours(D > 1, is_high_connectivity, set);
  T* const img = data;
  const T* const pri = priority.data;
  const auto offset_of = [W, H](const unsigned int x, const unsigned int y, const unsigned int z) {
    return x + W * (y + static_cast<std::size_t>(H) * z);
  };

  // Per pixel: 0 not queued yet; the number of its seed (1-based) for a
  // seed or a flooded pixel; the number it was queued with while queued.
  Kelm<unsigned int> numbers(W, H, D, 1, 0u);
  // Column k: x, y, z of seed k + 1, in the order found.
  Kelm<unsigned int> seeds(64, 3, 1, 1);
  front_queue queue;
  unsigned int count = 0;

  std::size_t o = 0;
  kelm::Abort_poll poll;
  for (unsigned int z = 0; z < D; ++z)
    for (unsigned int y = 0; y < H; ++y) {
      poll(W);
      for (unsigned int x = 0; x < W; ++x, ++o) {
        if (img[o] == 0) continue;
        if (count == seeds.width) grow_seed_list(seeds);
        const std::size_t m = seeds.width;
        seeds.data[count] = x;
        seeds.data[m + count] = y;
        seeds.data[2 * m + count] = z;
        ++count;
        for (unsigned int k = 0; k < count_neighbours; ++k) {
          const step& s = set[k];
          if (!inside(x, s.dx, W) || !inside(y, s.dy, H) || !inside(z, s.dz, D)) continue;
          const unsigned int nx = x + s.dx, ny = y + s.dy, nz = z + s.dz;
          const std::size_t n = offset_of(nx, ny, nz);
          if (img[n] == 0 && !numbers.data[n]) {
            numbers.data[n] = count;
            queue.push(pri[n], nx, ny, nz);
          }
        }
        numbers.data[o] = count;
      }
    }

  while (queue.size()) {
    poll(8 * count_neighbours);  // a pixel flooded: a pop and its neighbours
    // Coordinates are exact below 2^24; clamped so that a rounded one
    // beyond that still names a pixel of the image.
    const float* const top = queue.top();
    const unsigned int x = std::min(kelm::cast<unsigned int>(top[1]), W - 1),
                       y = std::min(kelm::cast<unsigned int>(top[2]), H - 1),
                       z = std::min(kelm::cast<unsigned int>(top[3]), D - 1);
    queue.pop();
    const std::size_t p = offset_of(x, y, z);
    const unsigned int n = numbers.data[p];
    const std::size_t m = seeds.width;
    T label = 0;
    unsigned int best = 0;
    float dmin = std::numeric_limits<float>::infinity();
    for (unsigned int k = 0; k < count_neighbours; ++k) {
      const step& s = set[k];
      if (!inside(x, s.dx, W) || !inside(y, s.dy, H) || !inside(z, s.dz, D)) continue;
      const unsigned int nx = x + s.dx, ny = y + s.dy, nz = z + s.dz;
      const std::size_t o2 = offset_of(nx, ny, nz);
      if (img[o2] != 0) {
        const unsigned int seed = numbers.data[o2] - 1;
        const unsigned int xs = seeds.data[seed], ys = seeds.data[m + seed], zs = seeds.data[2 * m + seed];
        const float ddx = static_cast<float>(x) - static_cast<float>(xs),
                    ddy = static_cast<float>(y) - static_cast<float>(ys),
                    ddz = static_cast<float>(z) - static_cast<float>(zs);
        const float d = ddz * ddz + (ddy * ddy + ddx * ddx);
        if (d < dmin) {
          dmin = d;
          best = seed;
          label = img[offset_of(xs, ys, zs)];
        }
      } else if (!numbers.data[o2]) {
        numbers.data[o2] = n;
        queue.push(pri[o2], nx, ny, nz);
      }
    }
    img[p] = label;
    numbers.data[p] = best + 1;
  }
  return *this;
}

}  // namespace kelm_library

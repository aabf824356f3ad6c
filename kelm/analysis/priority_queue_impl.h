// The priority queue of the front-propagation methods: a max-heap of
// (priority, x, y, z) columns in a capacity x 4 float image, growing by
// doubling, with a caller's state image that refuses pixels already queued.
// Included only by instantiation units.
#pragma once

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>

#include "kelm/core/image.h"

namespace kelm_library {

namespace kelm {
namespace heap_detail {

// Offset of pixel (x, y, z) in a state image.
template<typename t>
inline std::size_t state_offset(const Kelm<t>& state, const unsigned int x, const unsigned int y,
                                const unsigned int z) {
  return x + static_cast<std::size_t>(state.width) * (y + static_cast<std::size_t>(state.height) * z);
}

// Exchanges columns i and j (all four rows) of a queue of capacity m.
inline void swap_entries(float* const q, const std::size_t m, const std::size_t i, const std::size_t j) {
  for (std::size_t r = 0; r < 4 * m; r += m) {
    const float v = q[r + i];
    q[r + i] = q[r + j];
    q[r + j] = v;
  }
}

// Appends the entry (priority, x, y, z) to the queue q and sifts it up; the
// state test is the caller's. The capacity starts at 64 and doubles when
// size reaches it, the old entries keeping their columns and the new ones
// holding 0 (what an unfiltered in-place resize gives, without its int
// width limit). Nothing changes when the queue cannot grow; the pushes
// mark the state only once the entry is in.
inline void insert(Kelm<float>& q, unsigned int& size, const float priority, const unsigned int x,
                   const unsigned int y, const unsigned int z) {
  if (std::uint64_t(size) + 1 >= q.width) {
    if (q.is_empty()) {
      q.assign(64, 4, 1, 1);
    } else {
      // Twice the capacity, cut to the largest width the size counter can
      // address; a full queue of that width cannot grow any further.
      const std::uint64_t grown = std::min<std::uint64_t>(2 * std::uint64_t(q.width), UINT_MAX);
      if (grown <= std::uint64_t(size) + 1)
        throw KelmInstanceException("[instance(%u,%u,%u,%u,%p,%sshared)] Kelm<float>::heap_push(): "
                                    "Failed to allocate memory (%s) for image (%u,%u,%u,%u).",
                                    q.width, q.height, q.depth, q.spectrum, static_cast<const void*>(q.data),
                                    shared_word(q.is_shared), strbuffersize(SIZE_MAX), UINT_MAX, 4u, 1u, 1u);
      const std::size_t m = q.width, n = static_cast<std::size_t>(grown);
      Kelm<float> res(static_cast<unsigned int>(grown), 4, 1, 1, 0.0f);
      for (std::size_t r = 0; r < 4; ++r) std::copy(q.data + r * m, q.data + r * m + m, res.data + r * n);
      res.move_to(q);
    }
  }
  ++size;
  float* const d = q.data;
  const std::size_t m = q.width;
  std::size_t i = size - 1;
  d[i] = priority;
  d[m + i] = static_cast<float>(x);
  d[2 * m + i] = static_cast<float>(y);
  d[3 * m + i] = static_cast<float>(z);
  while (i > 0) {
    const std::size_t p = (i + 1) / 2 - 1;
    if (!(priority > d[p])) break;
    swap_entries(d, m, i, p);
    i = p;
  }
}

}  // namespace heap_detail
}  // namespace kelm

template<typename T>
void Kelm<T>::heap_push(Kelm<char>& state, unsigned int& size, const float priority, const unsigned int x,
                        const unsigned int y, const unsigned int z) {
  char& s = state.data[kelm::heap_detail::state_offset(state, x, y, z)];
  if (s > 0) return;
  kelm::heap_detail::insert(*this, size, priority, x, y, z);
  s = 0;
}

template<typename T>
bool Kelm<T>::heap_push(Kelm<bool>& state, unsigned int& size, const int priority, const unsigned int x,
                        const unsigned int y, const unsigned int z, const bool n) {
  return heap_push(state, size, static_cast<float>(priority), x, y, z, n);
}

template<typename T>
bool Kelm<T>::heap_push(Kelm<bool>& state, unsigned int& size, const float priority, const unsigned int x,
                        const unsigned int y, const unsigned int z, const bool n) {
  bool& s = state.data[kelm::heap_detail::state_offset(state, x, y, z)];
  if (s) return false;
  kelm::heap_detail::insert(*this, size, priority, x, y, z);
  s = n;
  return true;
}

template<typename T>
bool Kelm<T>::heap_push(Kelm<unsigned int>& state, unsigned int& size, const float priority, const unsigned int x,
                        const unsigned int y, const unsigned int z, const unsigned int n) {
  unsigned int& s = state.data[kelm::heap_detail::state_offset(state, x, y, z)];
  if (s) return false;
  kelm::heap_detail::insert(*this, size, priority, x, y, z);
  s = n;
  return true;
}

template<typename T>
Kelm<T>& Kelm<T>::heap_pop(unsigned int& size) {
  using kelm::heap_detail::swap_entries;
  if (!size) return *this;
  --size;
  T* const d = data;
  const std::size_t m = width, n = size;
  for (std::size_t r = 0; r < 4 * m; r += m) d[r] = d[r + n];
  const T v = d[0];
  std::size_t i = 0;
  for (;;) {
    const std::size_t l = 2 * i + 1, r = l + 1;
    const bool left_up = l < n && d[l] > v, right_up = r < n && d[r] > v;
    if (!left_up && !right_up) break;
    const std::size_t j = r < n && !(d[l] > d[r]) ? r : l;
    swap_entries(d, m, i, j);
    i = j;
  }
  return *this;
}

}  // namespace kelm_library

// The eikonal distance of Kelm<float>: fast marching from the pixels equal
// to a value, freezing pixels in increasing order of distance and giving
// each unfrozen neighbour the upwind root of its local quadratic, with the
// metric map as the step cost. Included only by instantiation units.
#pragma once

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>

#include "kelm/analysis/priority_queue_impl.h"
#include "kelm/core/abort.h"
#include "kelm/core/image.h"

namespace kelm_library {

namespace kelm {
namespace eikonal_detail {

// States of a pixel during the march.
const char far = -1, trial = 0, known = 1;

// The larger root of (u - a)^2 + (u - b)^2 = P^2 for a <= b, not below b;
// a + P when b is unknown or the root does not exist.
inline float two_terms(const float a, const float b, const float P) {
  if (b >= FLT_MAX) return a + P;
  const float s = a + b, B = -2 * s, delta = B * B - 8 * ((b * b + a * a) - P * P);
  if (delta < 0) return a + P;
  const float u = (std::sqrt(delta) - B) * 0.5f * 0.5f;
  return std::max(u, b);
}

// Calls f(x, y, z, offset) for the face neighbours of (x, y, z) inside a
// W x H x D grid, in the order x - 1, x + 1, y - 1, y + 1, z - 1, z + 1.
template<typename F>
inline void for_each_face_neighbour(const unsigned int x, const unsigned int y, const unsigned int z,
                                    const unsigned int W, const unsigned int H, const unsigned int D, F&& f) {
  const std::size_t o = x + static_cast<std::size_t>(W) * (y + static_cast<std::size_t>(H) * z),
                    slice = static_cast<std::size_t>(W) * H;
  if (x > 0) f(x - 1, y, z, o - 1);
  if (x + 1 < W) f(x + 1, y, z, o + 1);
  if (y > 0) f(x, y - 1, z, o - W);
  if (y + 1 < H) f(x, y + 1, z, o + W);
  if (z > 0) f(x, y, z - 1, o - slice);
  if (z + 1 < D) f(x, y, z + 1, o + slice);
}

}  // namespace eikonal_detail
}  // namespace kelm

template<typename T>
T Kelm<T>::eikonal_update(const Kelm<T>& res, const float P, const int x, const int y, const int z) const {
  using kelm::eikonal_detail::two_terms;
  const float M = FLT_MAX;
  const std::size_t W = width, H = height, D = depth, slice = W * H;
  const std::size_t X = static_cast<std::size_t>(x), Y = static_cast<std::size_t>(y), Z = static_cast<std::size_t>(z);
  const T* const r = res.data + X + W * (Y + H * Z);
  const float Tx = std::min(X > 0 ? r[-1] : M, X + 1 < W ? r[1] : M),
              Ty = std::min(Y > 0 ? r[-static_cast<std::ptrdiff_t>(W)] : M, Y + 1 < H ? r[W] : M),
              Tz = std::min(Z > 0 ? r[-static_cast<std::ptrdiff_t>(slice)] : M, Z + 1 < D ? r[slice] : M);
  if (H < 2 && D < 2) return P <= 0 ? Tx : Tx + P;
  if (D < 2) {
    const float a = std::min(Tx, Ty), b = std::max(Tx, Ty);
    return P <= 0 ? a : two_terms(a, b, P);
  }
  float a = Tx, b = Ty, c = Tz;
  if (b < a) std::swap(a, b);
  if (c < b) std::swap(b, c);
  if (b < a) std::swap(a, b);
  if (P <= 0) return a;
  if (c < M) {
    const float s = (a + b) + c, B = -2 * s, delta = B * B - 12 * ((c * c + (b * b + a * a)) - P * P);
    if (delta >= 0) {
      const float u = (std::sqrt(delta) - B) * 0.5f / 3;
      return std::max(u, c);
    }
  }
  return two_terms(a, b, P);
}

template<typename T>
Kelm<T> Kelm<T>::get_distance_eikonal(const T& value, const Kelm<T>& metric) const {
  using namespace kelm::eikonal_detail;
  if (is_empty()) return Kelm<T>();
  if (metric.width != width || metric.height != height || metric.depth != depth || metric.is_empty())
    throw KelmArgumentException(KELM_INSTANCE "distance_eikonal(): image instance and metric map (%u,%u,%u,%u) "
                                "have incompatible dimensions.",
                                KELM_INSTANCE_ARGS, metric.width, metric.height, metric.depth, metric.spectrum);
  const unsigned int W = width, H = height, D = depth;
  const std::size_t whd = static_cast<std::size_t>(W) * H * D;
  Kelm<T> res(W, H, D, spectrum, static_cast<T>(FLT_MAX));
  Kelm<char> state(W, H, D, 1);
  Kelm<T> queue;
  char* const st = state.data;
  kelm::Abort_poll poll;
  for (unsigned int c = 0; c < spectrum; ++c) {
    const T* const img = data + c * whd;
    const T* const met = metric.data + (c % metric.spectrum) * whd;
    const Kelm<T> res_c = res.get_shared_channels(c, c);
    T* const r = res_c.data;
    unsigned int size = 0;
    std::fill(st, st + whd, far);
    kelm::for_polled_runs(whd, 1, [&](const uint64 begin, const uint64 end) {
      for (uint64 k = begin; k < end; ++k)
        if (img[k] == value) {
          r[k] = 0;
          st[k] = known;
        }
    });
    // The first trial values: the neighbours of the seeds.
    std::size_t o = 0;
    for (unsigned int z = 0; z < D; ++z)
      for (unsigned int y = 0; y < H; ++y) {
        poll(W);
        for (unsigned int x = 0; x < W; ++x, ++o) {
          if (st[o] != known) continue;
          for_each_face_neighbour(x, y, z, W, H, D, [&](unsigned int nx, unsigned int ny, unsigned int nz,
                                                        std::size_t n) {
            if (st[n] != far) return;
            const T d = eikonal_update(res_c, met[n], int(nx), int(ny), int(nz));
            r[n] = d;
            queue.heap_push(state, size, -d, nx, ny, nz);
          });
        }
      }
    // Freeze the closest trial pixel, then update its unfrozen neighbours;
    // entries of pixels frozen earlier are stale and skipped.
    while (size) {
      poll(64);  // a pixel frozen: heap operations and updates of its neighbours
      const std::size_t m = queue.width;
      unsigned int x = 0, y = 0, z = 0;
      bool found = false;
      while (size && !found) {
        x = std::min(kelm::cast<unsigned int>(queue.data[m]), W - 1);
        y = std::min(kelm::cast<unsigned int>(queue.data[2 * m]), H - 1);
        z = std::min(kelm::cast<unsigned int>(queue.data[3 * m]), D - 1);
        queue.heap_pop(size);
        char& s = st[x + static_cast<std::size_t>(W) * (y + static_cast<std::size_t>(H) * z)];
        if (s != known) {
          s = known;
          found = true;
        }
      }
      if (!found) break;
      for_each_face_neighbour(x, y, z, W, H, D, [&](unsigned int nx, unsigned int ny, unsigned int nz,
                                                    std::size_t n) {
        if (st[n] == known) return;
        const T d = eikonal_update(res_c, met[n], int(nx), int(ny), int(nz));
        if (d < r[n]) {
          r[n] = d;
          queue.heap_push(state, size, -d, nx, ny, nz);
        }
      });
    }
  }
  return res;
}

template<typename T>
Kelm<T>& Kelm<T>::distance_eikonal(const T& value, const Kelm<T>& metric) {
  return get_distance_eikonal(value, metric).move_to(*this);
}

}  // namespace kelm_library

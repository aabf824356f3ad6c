// The grid Dijkstra distance of Kelm<float>: a front from the pixels equal
// to a value over 4 / 6 or 8 / 26 neighbours, each pixel queued once with the
// cost of the step that first reached it, and optionally the direction code
// of that step. Included only by instantiation units.
#pragma once

#include <algorithm>
#include <cfloat>
#include <cstddef>

#include "kelm/analysis/priority_queue_impl.h"
#include "kelm/core/abort.h"
#include "kelm/core/image.h"

namespace kelm_library {

namespace kelm {
namespace dijkstra_detail {

// One step of the front: the offset of the neighbour, the step factor and
// the direction code the neighbour gets (1 / 2 when reached from x - 1 /
// x + 1, 4 / 8 along y, 16 / 32 along z, added up).
struct step {
  int dx, dy, dz;
  float factor;
  unsigned int code;
};

const float edge = 1.4142135f, corner = 1.7320508f;

// The face steps first, then the edge and corner steps of high
// connectivity; the order decides which pixel reaches a neighbour first.
const step steps[26] = {
  { -1, 0, 0, 1, 2 },       { 1, 0, 0, 1, 1 },        { 0, -1, 0, 1, 8 },       { 0, 1, 0, 1, 4 },
  { 0, 0, -1, 1, 32 },      { 0, 0, 1, 1, 16 },       { -1, -1, 0, edge, 10 },   { 1, -1, 0, edge, 9 },
  { -1, 1, 0, edge, 6 },    { 1, 1, 0, edge, 5 },     { -1, 0, -1, edge, 34 },  { 1, 0, -1, edge, 33 },
  { 0, -1, -1, edge, 40 },  { 0, 1, -1, edge, 36 },   { -1, -1, -1, corner, 42 }, { 1, -1, -1, corner, 41 },
  { -1, 1, -1, corner, 38 }, { 1, 1, -1, corner, 37 }, { -1, 0, 1, edge, 18 },   { 1, 0, 1, edge, 17 },
  { 0, -1, 1, edge, 24 },   { 0, 1, 1, edge, 20 },    { -1, -1, 1, corner, 26 }, { 1, -1, 1, corner, 25 },
  { -1, 1, 1, corner, 22 }, { 1, 1, 1, corner, 21 },
};

// Is p + d inside [0, n)?
inline bool inside(const unsigned int p, const int d, const unsigned int n) {
  return d < 0 ? p > 0 : d > 0 ? p + 1 < n : true;
}

}  // namespace dijkstra_detail
}  // namespace kelm

template<typename T>
Kelm<T> Kelm<T>::get_distance_dijkstra(const T& value, const Kelm<T>& metric, const bool is_high_connectivity,
                                       Kelm<T>& return_path) const {
  using namespace kelm::dijkstra_detail;
  if (is_empty()) {
    return_path.assign();
    return Kelm<T>();
  }
  if (metric.width != width || metric.height != height || metric.depth != depth || metric.is_empty())
    throw KelmArgumentException(KELM_INSTANCE "distance_dijkstra(): image instance and metric map (%u,%u,%u,%u) "
                                "have incompatible dimensions.",
                                KELM_INSTANCE_ARGS, metric.width, metric.height, metric.depth, metric.spectrum);
  const unsigned int W = width, H = height, D = depth;
  const std::size_t whd = static_cast<std::size_t>(W) * H * D;
  const bool with_path = !return_path.is_empty();
  Kelm<T> res(W, H, D, spectrum), path, queue;
  Kelm<bool> queued(W, H, D, 1);
  if (with_path) path.assign(W, H, D, spectrum);
  // In a single slice no step with a z component exists.
  const unsigned int count = is_high_connectivity ? (D > 1 ? 26 : 10) : 6;
  kelm::Abort_poll poll;
  for (unsigned int c = 0; c < spectrum; ++c) {
    const T* const img = data + c * whd;
    const T* const met = metric.data + (c % metric.spectrum) * whd;
    T* const r = res.data + c * whd;
    T* const p = with_path ? path.data + c * whd : nullptr;
    unsigned int size = 0;
    std::fill(queued.data, queued.data + whd, false);
    std::size_t o = 0;
    for (unsigned int z = 0; z < D; ++z)
      for (unsigned int y = 0; y < H; ++y) {
        poll(W);
        for (unsigned int x = 0; x < W; ++x, ++o)
          if (img[o] == value) {
            queue.heap_push(queued, size, 0, x, y, z, true);
            r[o] = 0;
            if (p) p[o] = 0;
          }
      }
    if (!size) {  // nothing to start from
      std::fill(r, r + whd, static_cast<T>(FLT_MAX));
      if (p) std::fill(p, p + whd, static_cast<T>(0));
      continue;
    }
    while (size) {
      poll(8 * count);  // a pixel taken: a heap pop and its neighbours' pushes
      const std::size_t m = queue.width;
      const T P = queue.data[0];
      const unsigned int x = std::min(kelm::cast<unsigned int>(queue.data[m]), W - 1),
                         y = std::min(kelm::cast<unsigned int>(queue.data[2 * m]), H - 1),
                         z = std::min(kelm::cast<unsigned int>(queue.data[3 * m]), D - 1);
      queue.heap_pop(size);
      for (unsigned int k = 0; k < count; ++k) {
        const step& s = steps[k];
        if (!inside(x, s.dx, W) || !inside(y, s.dy, H) || !inside(z, s.dz, D)) continue;
        const unsigned int nx = x + s.dx, ny = y + s.dy, nz = z + s.dz;
        const std::size_t n = nx + W * (ny + static_cast<std::size_t>(H) * nz);
        const T d = met[n] * s.factor - P;
        if (queue.heap_push(queued, size, -d, nx, ny, nz, true)) {
          r[n] = d;
          if (p) p[n] = static_cast<T>(s.code);
        }
      }
    }
  }
  if (with_path) path.move_to(return_path);
  return res;
}

template<typename T>
Kelm<T>& Kelm<T>::distance_dijkstra(const T& value, const Kelm<T>& metric, const bool is_high_connectivity) {
  Kelm<T> no_path;
  return get_distance_dijkstra(value, metric, is_high_connectivity, no_path).move_to(*this);
}

}  // namespace kelm_library

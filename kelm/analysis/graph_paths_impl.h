// Shortest paths of Kelm<float> in a graph given as an adjacency matrix:
// Dijkstra's algorithm with a min-heap of node numbers ordered by the
// current distances, stopping once the ending node is settled. Included only
// by instantiation units.
#pragma once

#include <cfloat>
#include <cstddef>
#include <utility>

#include "kelm/core/abort.h"
#include "kelm/core/image.h"

namespace kelm_library {

template<typename T>
Kelm<T> Kelm<T>::dijkstra(const Kelm<T>& matrix, const unsigned int nb_nodes, const unsigned int starting_node,
                          const unsigned int ending_node, Kelm<T>& previous_node) {
  if (starting_node >= nb_nodes)
    throw KelmArgumentException("Kelm<%s>::dijkstra(): Specified indice of starting node %u is higher than number "
                                "of nodes %u.",
                                pixel_type(), starting_node, nb_nodes);
  // The weights are read at v + u * nb_nodes: the matrix must hold them all.
  if (!matrix.data || static_cast<uint64>(nb_nodes) * nb_nodes > matrix.size())
    throw KelmArgumentException("Kelm<%s>::dijkstra(): Specified adjacency matrix (%u,%u,%u,%u,%p) holds fewer "
                                "than %u x %u weights.",
                                pixel_type(), matrix.width, matrix.height, matrix.depth, matrix.spectrum,
                                static_cast<const void*>(matrix.data), nb_nodes, nb_nodes);
  const unsigned int N = nb_nodes;
  // The predecessors are built apart and handed over at the end, so that the
  // matrix may also be the caller's output image.
  Kelm<T> dist(1, N, 1, 1, static_cast<T>(FLT_MAX)), previous(1, N, 1, 1, static_cast<T>(-1));
  dist.data[starting_node] = 0;
  previous.data[starting_node] = static_cast<T>(starting_node);
  T* const d = dist.data;
  T* const prev = previous.data;

  // Q(0 .. size - 1): a min-heap of node numbers on d, the start on top.
  Kelm<unsigned int> queue(N, 1, 1, 1);
  unsigned int* const Q = queue.data;
  for (unsigned int i = 0; i < N; ++i) Q[i] = i;
  std::swap(Q[starting_node], Q[0]);
  unsigned int size = N;

  kelm::Abort_poll poll;
  for (;;) {
    poll(2 * static_cast<uint64>(size));  // the relaxation of every queued node
    const unsigned int u = Q[0];
    if (u == ending_node) break;
    const T* const weights = matrix.data + static_cast<std::size_t>(u) * N;
    const T du = d[u];
    // Relax the edges from u to every node still queued; an improved node
    // moves up towards the top.
    for (unsigned int q = 1; q < size; ++q) {
      const unsigned int v = Q[q];
      const T w = weights[v];
      if (!(w < static_cast<T>(FLT_MAX))) continue;
      const T alt = w + du;
      if (d[v] > alt) {
        d[v] = alt;
        prev[v] = static_cast<T>(u);
        for (unsigned int p = q; p > 0;) {
          const unsigned int parent = (p + 1) / 2 - 1;
          if (!(d[Q[parent]] > alt)) break;
          Q[p] = Q[parent];
          Q[parent] = v;
          p = parent;
        }
      }
    }
    // Remove the top entry and let the last one sink to its place.
    Q[0] = Q[--size];
    const T e = d[Q[0]];
    for (unsigned int p = 0;;) {
      const unsigned int left = 2 * p + 1, right = left + 1;
      const bool down_left = left < size && e > d[Q[left]], down_right = right < size && e > d[Q[right]];
      if (!down_left && !down_right) break;
      const unsigned int child = right < size ? (d[Q[left]] < d[Q[right]] ? left : right) : left;
      std::swap(Q[p], Q[child]);
      p = child;
    }
    if (!size) break;
  }
  previous.move_to(previous_node);
  return dist;
}

template<typename T>
Kelm<T> Kelm<T>::get_dijkstra(const unsigned int starting_node, const unsigned int ending_node,
                              Kelm<T>& previous_node) const {
  if (is_empty() || width != height || depth != 1 || spectrum != 1)
    throw KelmInstanceException(KELM_INSTANCE "dijkstra(): Instance is not a graph adjacency matrix.",
                                KELM_INSTANCE_ARGS);
  return dijkstra(*this, width, starting_node, ending_node, previous_node);
}

template<typename T>
Kelm<T>& Kelm<T>::dijkstra(const unsigned int starting_node, const unsigned int ending_node,
                           Kelm<T>& previous_node) {
  return get_dijkstra(starting_node, ending_node, previous_node).move_to(*this);
}

}  // namespace kelm_library

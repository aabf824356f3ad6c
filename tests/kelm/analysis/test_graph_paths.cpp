// Graph shortest paths: small graphs worked by hand (early stop, directed
// edges, unreachable nodes, the weights that mean no edge), random graphs
// against Floyd-Warshall in double precision with and without an ending
// node, the in-place form, and the shape and starting-node errors.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "kelm/core/image.h"
#include "tests/kelm/core/capture.h"

using namespace kelm_library;

namespace {

const float none = FLT_MAX;

// An N x N matrix without edges, then weight(u -> v) = w for each edge.
struct Edge {
  unsigned int u, v;
  float w;
};
Kelm<float> graph(unsigned int N, std::initializer_list<Edge> edges) {
  Kelm<float> m(N, N, 1, 1, none);
  for (const Edge& e : edges) m(e.v, e.u) = e.w;
  return m;
}

std::vector<float> values(const Kelm<float>& img) { return std::vector<float>(img.begin(), img.end()); }

TEST(GraphPaths, SmallGraphsWorkedByHand) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  const Kelm<float> chain = graph(3, { { 0, 1, 2 }, { 1, 2, 3 }, { 0, 2, 10 } });
  // Node 3 has edges to the others only; the weights of 0 -> 3 mean no edge.
  Kelm<float> directed = graph(4, { { 0, 1, 1 }, { 1, 2, 1 }, { 3, 0, 0.5f }, { 3, 1, 0.5f } });
  const struct {
    const char* what;
    Kelm<float> matrix;
    unsigned int start, end;
    std::vector<float> dist, previous;
  } cases[] = {
    { "whole run", chain, 0, 3, { 0, 2, 5 }, { 0, 0, 1 } },
    { "stop at node 1", chain, 0, 1, { 0, 2, 10 }, { 0, 0, 0 } },
    { "start is the end", chain, 1, 1, { none, 0, none }, { -1, 1, -1 } },
    { "from the middle", chain, 1, 7, { none, 0, 3 }, { -1, 1, 1 } },
    { "directed, unreachable", directed, 0, 4, { 0, 1, 2, none }, { 0, 0, 1, -1 } },
    { "directed, from 3", directed, 3, 4, { 0.5f, 0.5f, 1.5f, 0 }, { 3, 3, 1, 3 } },
    { "1 x 1", Kelm<float>(1, 1, 1, 1, 7), 0, 1, { 0 }, { 0 } },
    { "zero weights", graph(3, { { 0, 2, 0 }, { 2, 1, 0 } }), 0, 3, { 0, 0, 0 }, { 0, 2, 0 } },
  };
  for (const auto& t : cases) {
    Kelm<float> previous(5, 5, 1, 1, 9);  // re-assigned by the call
    const Kelm<float> dist = t.matrix.get_dijkstra(t.start, t.end, previous);
    EXPECT_EQ(dist.width, 1U) << t.what;
    EXPECT_EQ(previous.width, 1U) << t.what;
    EXPECT_EQ(values(dist), t.dist) << t.what;
    EXPECT_EQ(values(previous), t.previous) << t.what;
  }
  // FLT_MAX, +inf and NaN are no edges; a diagonal weight is never read.
  for (const float w : { none, inf, nan }) {
    Kelm<float> m = graph(3, { { 0, 1, w }, { 0, 2, 4 }, { 2, 1, 1 }, { 1, 1, -5 }, { 0, 0, -5 } });
    Kelm<float> previous;
    EXPECT_EQ(values(m.get_dijkstra(0, 3, previous)), (std::vector<float>{ 0, 5, 4 })) << w;
    EXPECT_EQ(values(previous), (std::vector<float>{ 0, 2, 0 })) << w;
  }
  // The largest weight below FLT_MAX is an edge.
  Kelm<float> previous;
  const float big = std::nextafter(FLT_MAX, 0.0f);
  EXPECT_EQ(values(graph(2, { { 0, 1, big } }).get_dijkstra(0, 2, previous)), (std::vector<float>{ 0, big }));
  EXPECT_EQ(values(previous), (std::vector<float>{ 0, 0 }));
}

// Floyd-Warshall distances in double precision; +inf where no path leads.
std::vector<double> reference(const Kelm<float>& m, unsigned int start) {
  const unsigned int N = m.width;
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> d(static_cast<std::size_t>(N) * N, inf);
  for (unsigned int u = 0; u < N; ++u)
    for (unsigned int v = 0; v < N; ++v)
      if (u == v)
        d[u * N + v] = 0;
      else if (m(v, u) < FLT_MAX)
        d[u * N + v] = m(v, u);
  for (unsigned int k = 0; k < N; ++k)
    for (unsigned int u = 0; u < N; ++u)
      for (unsigned int v = 0; v < N; ++v)
        if (d[u * N + k] + d[k * N + v] < d[u * N + v]) d[u * N + v] = d[u * N + k] + d[k * N + v];
  return std::vector<double>(d.begin() + static_cast<std::ptrdiff_t>(start) * N,
                             d.begin() + static_cast<std::ptrdiff_t>(start + 1) * N);
}

TEST(GraphPaths, RandomGraphsMatchFloydWarshall) {
  std::uint64_t state = 12345;
  const auto next = [&state](unsigned int n) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<unsigned int>((state >> 33) % n);
  };
  for (unsigned int trial = 0; trial < 60; ++trial) {
    const unsigned int N = 1 + next(24), density = 2 + next(6);
    // Small integer weights keep every float sum exact; ties are frequent.
    Kelm<float> m(N, N, 1, 1);
    for (float& w : m) w = next(density) == 0 ? static_cast<float>(next(10)) : none;
    const unsigned int start = next(N), end = trial % 3 ? next(N + 1) : N;
    const std::vector<double> ref = reference(m, start);
    Kelm<float> previous;
    const Kelm<float> dist = m.get_dijkstra(start, end, previous);
    ASSERT_EQ(dist.height, N);
    ASSERT_EQ(previous.height, N);
    for (unsigned int v = 0; v < N; ++v) {
      const std::string at = "trial " + std::to_string(trial) + " node " + std::to_string(v);
      const bool is_whole_run = end >= N;
      if (is_whole_run || v == end) {
        // Settled: the exact distance.
        EXPECT_EQ(dist[v], std::isinf(ref[v]) ? none : static_cast<float>(ref[v])) << at;
      } else {
        // Left in the queue by the early stop: an upper bound.
        EXPECT_GE(static_cast<double>(dist[v]), ref[v] == HUGE_VAL ? static_cast<double>(none) : ref[v]) << at;
      }
      // Every predecessor explains the distance through one edge.
      const float p = previous[v];
      if (v == start) {
        EXPECT_EQ(p, static_cast<float>(start)) << at;
        EXPECT_EQ(dist[v], 0.0f) << at;
      } else if (p < 0) {
        EXPECT_EQ(p, -1.0f) << at;
        EXPECT_EQ(dist[v], none) << at;
      } else {
        const unsigned int u = static_cast<unsigned int>(p);
        ASSERT_LT(u, N) << at;
        EXPECT_EQ(dist[u] + m(v, u), dist[v]) << at;
      }
    }
  }
}

TEST(GraphPaths, InPlaceAndAliasedOutput) {
  const Kelm<float> m = graph(4, { { 2, 0, 1 }, { 0, 3, 2 }, { 2, 3, 4 }, { 3, 1, 1 } });
  Kelm<float> previous, img(m);
  EXPECT_EQ(&img.dijkstra(2, 9, previous), &img);
  EXPECT_EQ(img.width, 1U);
  EXPECT_EQ(img.height, 4U);
  EXPECT_EQ(values(img), (std::vector<float>{ 1, 4, 0, 3 }));
  EXPECT_EQ(values(previous), (std::vector<float>{ 2, 3, 2, 0 }));
  // The output image may be the matrix itself: the weights are read first.
  Kelm<float> same(m);
  const Kelm<float> dist = same.get_dijkstra(2, 9, same);
  EXPECT_EQ(values(dist), (std::vector<float>{ 1, 4, 0, 3 }));
  EXPECT_EQ(values(same), (std::vector<float>{ 2, 3, 2, 0 }));
  // Static form on the first nb_nodes x nb_nodes weights of a buffer.
  const Kelm<float> flat(9, 1, 1, 1, { 0, 1, none, none, 0, 2, none, none, 0 });
  EXPECT_EQ(values(Kelm<float>::dijkstra(flat, 3, 0, 3, previous)), (std::vector<float>{ 0, 1, 3 }));
  EXPECT_EQ(values(previous), (std::vector<float>{ 0, 0, 1 }));
}

TEST(GraphPaths, ShapeAndStartingNodeErrors) {
  kelm_test::Message_capture quiet(0);
  Kelm<float> previous(2, 1, 1, 1, 5);
  for (const auto& sizes : std::vector<std::vector<unsigned int>>{ { 3, 2, 1, 1 }, { 3, 3, 2, 1 }, { 3, 3, 1, 2 } }) {
    Kelm<float> img(sizes[0], sizes[1], sizes[2], sizes[3], 1);
    const float* const data = img.data;
    try {
      img.dijkstra(0, 1, previous);
      ADD_FAILURE() << sizes[0] << "x" << sizes[1] << "x" << sizes[2] << "x" << sizes[3];
    } catch (const KelmInstanceException& e) {
      const std::string message = e.what();
      EXPECT_EQ(message.find("[instance(" + std::to_string(sizes[0]) + "," + std::to_string(sizes[1])), 0U)
          << message;
      EXPECT_NE(message.find("] Kelm<float>::dijkstra(): Instance is not a graph adjacency matrix."),
                std::string::npos)
          << message;
    }
    EXPECT_EQ(img.data, data);
    EXPECT_EQ(img.width, sizes[0]);
  }
  EXPECT_THROW(Kelm<float>().get_dijkstra(0, 0, previous), KelmInstanceException);

  Kelm<float> m(4, 4, 1, 1, 1);
  try {
    m.dijkstra(5, 0, previous);
    ADD_FAILURE();
  } catch (const KelmArgumentException& e) {
    EXPECT_STREQ(e.what(), "Kelm<float>::dijkstra(): Specified indice of starting node 5 is higher than number of "
                           "nodes 4.");
  }
  EXPECT_THROW(m.get_dijkstra(4, 0, previous), KelmArgumentException);
  EXPECT_EQ(m.width, 4U);
  EXPECT_EQ(values(previous), (std::vector<float>{ 5, 5 }));
  // The static form refuses a node count whose weights the matrix lacks.
  EXPECT_THROW(Kelm<float>::dijkstra(m, 5, 0, 5, previous), KelmArgumentException);
  EXPECT_EQ(values(previous), (std::vector<float>{ 5, 5 }));
}

}  // namespace

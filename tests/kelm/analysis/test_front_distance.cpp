// The priority queue (heap order, growth, the refusals of its four forms),
// the eikonal distance (exact sums in 1D and across layered metrics, the
// Euclidean distance within the scheme's error for a constant metric) and
// the grid Dijkstra distance against a brute-force shortest-path search,
// with the consistency of its path codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "kelm/core/image.h"
#include "tests/kelm/filters/helpers.h"

using namespace kelm_library;
using filters_test::expect_argument_error;

namespace {

// An entry of the queue image q.
struct entry {
  float priority;
  unsigned int x, y, z;
};
entry read(const Kelm<float>& q, unsigned int i) {
  const unsigned int m = q.width;
  return { q[i], unsigned(q[m + i]), unsigned(q[2 * m + i]), unsigned(q[3 * m + i]) };
}

// Every live entry is at most its parent.
void expect_heap(const Kelm<float>& q, unsigned int size) {
  for (unsigned int i = 1; i < size; ++i) ASSERT_FALSE(q[i] > q[(i + 1) / 2 - 1]) << "entry " << i;
}

Kelm<float> random_image(unsigned int w, unsigned int h, unsigned int d, unsigned int s, std::mt19937& rng,
                         float lo, float hi) {
  Kelm<float> img(w, h, d, s);
  std::uniform_real_distribution<float> u(lo, hi);
  for (float& v : img) v = u(rng);
  return img;
}

// Random seeds (value 1, about one pixel in k) in an image of 0, at least
// one in every channel but those listed as seedless.
Kelm<float> random_seeds(unsigned int w, unsigned int h, unsigned int d, unsigned int s, std::mt19937& rng,
                         unsigned int k, int seedless = -1) {
  Kelm<float> img(w, h, d, s, 0.0f);
  const std::uint64_t whd = std::uint64_t(w) * h * d;
  for (unsigned int c = 0; c < s; ++c) {
    if (int(c) == seedless) continue;
    for (std::uint64_t o = 0; o < whd; ++o)
      if (rng() % k == 0) img[c * whd + o] = 1;
    img[c * whd + rng() % whd] = 1;
  }
  return img;
}

//--- Priority queue -----------------------------------------------------------

TEST(PriorityQueue, PopsInPriorityOrderAndGrowsByDoubling) {
  Kelm<float> q;
  Kelm<bool> state(300, 127, 4, 1, false);
  unsigned int size = 0;
  // Decreasing priorities never sift up: every entry stays where it lands.
  for (unsigned int i = 0; i < 63; ++i) ASSERT_TRUE(q.heap_push(state, size, 100.0f - i, i, 2 * i, 3, true));
  EXPECT_EQ(q.width, 64u);
  EXPECT_EQ(q.height, 4u);
  EXPECT_EQ(q.depth, 1u);
  EXPECT_EQ(q.spectrum, 1u);
  EXPECT_EQ(size, 63u);
  ASSERT_TRUE(q.heap_push(state, size, 37.0f, 63, 126, 3, true));  // size reaches 64
  EXPECT_EQ(q.width, 128u);
  EXPECT_EQ(size, 64u);
  for (unsigned int i = 0; i < 64; ++i) {
    const entry e = read(q, i);
    ASSERT_EQ(e.priority, 100.0f - i);
    ASSERT_EQ(e.x, i);
    ASSERT_EQ(e.y, 2 * i);
    ASSERT_EQ(e.z, 3u);
  }
  for (unsigned int i = 64; i < 128; ++i)
    for (unsigned int r = 0; r < 4; ++r) ASSERT_EQ(q[r * 128 + i], 0.0f);

  // Random priorities with many ties: the heap order holds after every
  // operation, and the pops come out sorted with their coordinates.
  std::mt19937 rng(7);
  std::vector<float> priority(300);
  for (unsigned int i = 64; i < 300; ++i) {
    priority[i] = float(int(rng() % 40) - 20);
    ASSERT_TRUE(q.heap_push(state, size, priority[i], i, 0, 0, true));
    expect_heap(q, size);
    if (i == 254 || i == 255) {  // size 255, then 256: the capacity doubles
      EXPECT_EQ(q.width, i == 254 ? 256u : 512u);
    }
  }
  EXPECT_EQ(q.width, 512u);
  for (unsigned int i = 0; i < 64; ++i) priority[i] = 100.0f - i;
  std::vector<float> sorted(priority);
  std::sort(sorted.rbegin(), sorted.rend());
  for (unsigned int k = 0; k < 300; ++k) {
    const entry top = read(q, 0);
    ASSERT_EQ(top.priority, sorted[k]) << k;
    ASSERT_EQ(priority[top.x], top.priority);
    q.heap_pop(size);
    expect_heap(q, size);
  }
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(q.width, 512u);  // never shrinks
  q.heap_pop(size);          // nothing to pop: left alone
  EXPECT_EQ(size, 0u);
}

TEST(PriorityQueue, FormsRefuseWhatTheirStateSays) {
  Kelm<float> q;
  unsigned int size = 0;
  // Trial: accepted while the pixel is far (-1) or trial (0), refused once known.
  Kelm<char> trial(3, 2, 2, 1, char(-1));
  q.heap_push(trial, size, 1.5f, 2, 1, 1);
  EXPECT_EQ(size, 1u);
  EXPECT_EQ(trial(2, 1, 1), 0);
  q.heap_push(trial, size, 2.5f, 2, 1, 1);
  EXPECT_EQ(size, 2u);
  trial(2, 1, 1) = 1;
  q.heap_push(trial, size, 3.5f, 2, 1, 1);
  EXPECT_EQ(size, 2u);
  EXPECT_EQ(read(q, 0).priority, 2.5f);

  // Seed (integer priority) and grid forms share the flags: once per pixel.
  Kelm<float> g;
  size = 0;
  Kelm<bool> flags(4, 3, 2, 1, false);
  EXPECT_TRUE(g.heap_push(flags, size, -7, 3, 2, 1, true));
  EXPECT_TRUE(flags(3, 2, 1));
  EXPECT_FALSE(g.heap_push(flags, size, 5.0f, 3, 2, 1, true));
  EXPECT_FALSE(g.heap_push(flags, size, 5, 3, 2, 1, true));
  EXPECT_TRUE(g.heap_push(flags, size, -1.25f, 0, 1, 0, true));
  EXPECT_EQ(size, 2u);
  EXPECT_EQ(read(g, 0).priority, -1.25f);
  EXPECT_EQ(read(g, 1).priority, -7.0f);
  EXPECT_EQ(read(g, 1).x, 3u);
  EXPECT_EQ(read(g, 1).y, 2u);
  EXPECT_EQ(read(g, 1).z, 1u);

  // Label: refused while the seed number is not 0, which it then holds.
  Kelm<float> l;
  size = 0;
  Kelm<unsigned int> labels(5, 1, 1, 1, 0u);
  labels(4) = 2;
  EXPECT_FALSE(l.heap_push(labels, size, 1.0f, 4, 0, 0, 9u));
  EXPECT_TRUE(l.heap_push(labels, size, 1.0f, 1, 0, 0, 9u));
  EXPECT_EQ(labels(1), 9u);
  EXPECT_FALSE(l.heap_push(labels, size, 2.0f, 1, 0, 0, 3u));
  EXPECT_EQ(labels(1), 9u);
  EXPECT_EQ(size, 1u);
}

TEST(PriorityQueue, TiesAndNaN) {
  // A later entry equal to its parent stays below it.
  Kelm<float> q;
  unsigned int size = 0;
  Kelm<bool> flags(8, 1, 1, 1, false);
  q.heap_push(flags, size, 5.0f, 0, 0, 0, true);
  q.heap_push(flags, size, 5.0f, 1, 0, 0, true);
  EXPECT_EQ(read(q, 0).x, 0u);
  // Of two equal children the right one moves up: 9, 5 (x1), 5 (x2), 1.
  q.assign();
  size = 0;
  flags.assign(8, 1, 1, 1);
  std::fill(flags.begin(), flags.end(), false);
  const float p[4] = { 9, 5, 5, 1 };
  for (unsigned int i = 0; i < 4; ++i) q.heap_push(flags, size, p[i], i, 0, 0, true);
  q.heap_pop(size);
  EXPECT_EQ(read(q, 0).x, 2u);
  EXPECT_EQ(read(q, 1).x, 1u);
  // A NaN priority never rises in a push, and stays on top when moved there.
  q.heap_push(flags, size, std::nanf(""), 4, 0, 0, true);
  EXPECT_EQ(read(q, 0).x, 2u);
  EXPECT_TRUE(std::isnan(read(q, 3).priority));
  q.heap_pop(size);
  EXPECT_TRUE(std::isnan(read(q, 0).priority));
  EXPECT_EQ(size, 3u);
}

//--- Eikonal distance -----------------------------------------------------------

TEST(EikonalDistance, OneRowIsTheSumOfTheMetricFromTheNearestSeed) {
  std::mt19937 rng(11);
  for (int round = 0; round < 6; ++round) {
    const unsigned int w = 5 + rng() % 30;
    const Kelm<float> img = random_seeds(w, 1, 1, 1, rng, 9);
    Kelm<float> metric = random_image(w, 1, 1, 1, rng, 0.1f, 3.0f);
    if (round == 0) std::fill(metric.begin(), metric.end(), 1.0f);
    if (round == 1) std::fill(metric.begin(), metric.end(), 2.0f);
    const Kelm<float> res = img.get_distance_eikonal(1, metric);
    for (unsigned int x = 0; x < w; ++x) {
      double best = std::numeric_limits<double>::infinity();
      for (unsigned int s = 0; s < w; ++s) {
        if (img(s) != 1) continue;
        double sum = 0;
        for (unsigned int k = std::min(s, x) + 1; k <= std::max(s, x); ++k) sum += metric(s < x ? k : k - 1);
        best = std::min(best, sum);
      }
      if (round < 2) {
        ASSERT_EQ(res(x), float(best)) << round << " x " << x;
      } else {
        ASSERT_NEAR(res(x), best, 1e-5 * best) << round << " x " << x;
      }
    }
  }
}

// The documented values of one seed with metric 1.
TEST(EikonalDistance, ConstantMetricFromOneSeed) {
  Kelm<float> img(9, 7, 1, 1, 0.0f);
  img(3, 3) = 5;
  const Kelm<float> res = img.get_distance_eikonal(5, Kelm<float>(9, 7, 1, 1, 1.0f));
  EXPECT_EQ(res(3, 3), 0.0f);
  EXPECT_FLOAT_EQ(res(4, 4), 1.7071068f);
  EXPECT_FLOAT_EQ(res(2, 2), 1.7071068f);
  EXPECT_FLOAT_EQ(res(5, 4), 2.545329f);
  EXPECT_FLOAT_EQ(res(2, 5), 2.545329f);
  for (unsigned int x = 0; x < 9; ++x) EXPECT_EQ(res(x, 3), std::abs(int(x) - 3)) << x;
  for (unsigned int y = 0; y < 7; ++y) EXPECT_EQ(res(3, y), std::abs(int(y) - 3)) << y;
}

// With a constant metric the march gives the Euclidean distance to the
// nearest seed times the metric, exact along the axes through a lone seed
// and otherwise above it by the first-order scheme's error, which grows
// slowly with the distance (about 1 pixel at a distance of 30 in 2D).
TEST(EikonalDistance, ConstantMetricApproachesTheEuclideanDistance) {
  struct Case {
    unsigned int w, h, d, seeds;
    float metric, error;
  };
  const Case cases[] = { { 41, 33, 1, 1, 1.0f, 1.15f }, { 30, 27, 1, 4, 2.5f, 0.95f },
                         { 15, 13, 11, 1, 1.0f, 1.35f }, { 12, 11, 10, 3, 0.5f, 1.2f } };
  std::mt19937 rng(5);
  for (const Case& t : cases) {
    Kelm<float> img(t.w, t.h, t.d, 1, 0.0f);
    std::vector<std::vector<int>> seeds;
    if (t.seeds == 1) seeds.push_back({ int(t.w / 2), int(t.h / 3), int(t.d / 2) });
    while (seeds.size() < t.seeds) seeds.push_back({ int(rng() % t.w), int(rng() % t.h), int(rng() % t.d) });
    for (const auto& s : seeds) img(s[0], s[1], s[2]) = 1;
    const Kelm<float> res = img.get_distance_eikonal(1, Kelm<float>(t.w, t.h, t.d, 1, t.metric));
    // Where the fronts of two seeds meet, a pixel reached along x from one
    // and along y from the other gets 1 + 1/sqrt 2 for a true distance of 2.
    const double below = t.seeds == 1 ? 1e-5 : 1 - std::sqrt(0.5) + 1e-5;
    for (int z = 0; z < int(t.d); ++z)
      for (int y = 0; y < int(t.h); ++y)
        for (int x = 0; x < int(t.w); ++x) {
          double euclid = std::numeric_limits<double>::infinity();
          for (const auto& s : seeds)
            euclid = std::min(euclid, std::sqrt(double((x - s[0]) * (x - s[0]) + (y - s[1]) * (y - s[1]) +
                                                      (z - s[2]) * (z - s[2]))));
          const double v = res(x, y, z) / t.metric;
          ASSERT_GE(v, euclid - below) << x << "," << y << "," << z;
          ASSERT_LE(v, euclid + t.error) << x << "," << y << "," << z;
          const int on_axes = (x == seeds[0][0]) + (y == seeds[0][1]) + (z == seeds[0][2]);
          if (t.seeds == 1 && on_axes == 2) {
            ASSERT_NEAR(v, euclid, 1e-6 * euclid) << x << "," << y << "," << z;
          }
        }
  }
}

// A seed row (2D) or plane (3D) and a metric that only changes across the
// rows or planes: every pixel gets the sum of the metric over the layers
// between it and the seeds.
TEST(EikonalDistance, LayeredMetricFromASeedLayer) {
  std::mt19937 rng(3);
  for (const bool volume : { false, true }) {
    const unsigned int w = 7, h = volume ? 5 : 12, d = volume ? 9 : 1, n = volume ? d : h;
    std::vector<float> layer(n);
    for (float& v : layer) v = 0.25f + float(rng() % 12) / 4;  // sums stay exact
    layer[n / 2] = 0;                                          // a free layer
    Kelm<float> img(w, h, d, 1, 0.0f), metric(w, h, d, 1);
    for (unsigned int z = 0; z < d; ++z)
      for (unsigned int y = 0; y < h; ++y)
        for (unsigned int x = 0; x < w; ++x) {
          const unsigned int k = volume ? z : y;
          metric(x, y, z) = layer[k];
          if (k == 0) img(x, y, z) = 1;
        }
    const Kelm<float> res = img.get_distance_eikonal(1, metric);
    float sum = 0;
    for (unsigned int k = 0; k < n; ++k) {
      if (k) sum += layer[k];
      for (unsigned int a = 0; a < w; ++a)
        for (unsigned int b = 0; b < (volume ? h : 1); ++b)
          ASSERT_EQ(volume ? res(a, b, k) : res(a, k), sum) << volume << " layer " << k;
    }
  }
}

TEST(EikonalDistance, ZeroMetricRegionDoesNotGrow) {
  Kelm<float> img(9, 4, 1, 1, 0.0f), metric(9, 4, 1, 1, 1.0f);
  for (unsigned int y = 0; y < 4; ++y) {
    img(0, y) = 1;
    for (unsigned int x = 3; x <= 5; ++x) metric(x, y) = y % 2 ? 0.0f : -2.0f;
  }
  const Kelm<float> res = img.get_distance_eikonal(1, metric);
  const float want[9] = { 0, 1, 2, 2, 2, 2, 3, 4, 5 };
  for (unsigned int y = 0; y < 4; ++y)
    for (unsigned int x = 0; x < 9; ++x) EXPECT_EQ(res(x, y), want[x]) << x << "," << y;
}

TEST(EikonalDistance, ChannelsSeedsAndErrors) {
  // Channel c uses metric channel c mod 2; a channel without seed, and NaN
  // values (never seeds, also when NaN is looked for), stay FLT_MAX.
  Kelm<float> img(6, 1, 1, 4, 0.0f);
  img(0, 0, 0, 0) = img(0, 0, 0, 1) = img(0, 0, 0, 2) = 3;
  img(2, 0, 0, 3) = std::nanf("");
  Kelm<float> metric(6, 1, 1, 2, 1.0f);
  for (unsigned int x = 0; x < 6; ++x) metric(x, 0, 0, 1) = 2;
  const Kelm<float> res = img.get_distance_eikonal(3, metric);
  for (unsigned int x = 0; x < 6; ++x) {
    EXPECT_EQ(res(x, 0, 0, 0), float(x));
    EXPECT_EQ(res(x, 0, 0, 1), float(2 * x));
    EXPECT_EQ(res(x, 0, 0, 2), float(x));
    EXPECT_EQ(res(x, 0, 0, 3), FLT_MAX);
  }
  const Kelm<float> nan_res = img.get_distance_eikonal(std::nanf(""), metric);
  for (const float v : nan_res) EXPECT_EQ(v, FLT_MAX);

  // In place: the same values.
  Kelm<float> in_place(img);
  in_place.distance_eikonal(3, metric);
  ASSERT_EQ(in_place.size(), res.size());
  for (std::uint64_t k = 0; k < res.size(); ++k) EXPECT_EQ(in_place[k], res[k]);

  // An empty instance does not look at the metric; a metric of another
  // depth is refused and leaves the instance alone.
  EXPECT_TRUE(Kelm<float>().get_distance_eikonal(0, Kelm<float>(3, 3, 3, 1, 1.0f)).is_empty());
  Kelm<float> flat(5, 4, 1, 1, 0.0f);
  expect_argument_error([&] { flat.distance_eikonal(0, Kelm<float>(5, 4, 2, 1, 1.0f)); },
                        "distance_eikonal(): image instance and metric map (5,4,2,1) have incompatible dimensions.");
  EXPECT_EQ(flat.width, 5u);
  EXPECT_EQ(flat(0, 0), 0.0f);
}

//--- Grid Dijkstra distance -----------------------------------------------------

// The predecessor of a pixel reached by a step of direction code, and the
// factor of that step; false for codes that are no step.
bool predecessor(int code, int& dx, int& dy, int& dz, float& factor) {
  const int axis[3][2] = { { 1, 2 }, { 4, 8 }, { 16, 32 } };
  int* const out[3] = { &dx, &dy, &dz };
  int axes = 0;
  for (int a = 0; a < 3; ++a) {
    const int from_below = code & axis[a][0], from_above = code & axis[a][1];
    if (from_below && from_above) return false;
    *out[a] = from_below ? -1 : from_above ? 1 : 0;
    axes += from_below || from_above;
    code &= ~(axis[a][0] | axis[a][1]);
  }
  factor = axes == 1 ? 1.0f : axes == 2 ? 1.4142135f : 1.7320508f;
  return !code && axes;
}

// The shortest path costs of one channel, a step into pixel n costing
// metric(n) times 1, sqrt 2 or sqrt 3, over 4 / 6 or 8 / 26 neighbours: an
// O(n^2) Dijkstra in double precision.
std::vector<double> shortest_paths(const Kelm<float>& img, const Kelm<float>& metric, unsigned int c, bool high) {
  const int W = img.width, H = img.height, D = img.depth, n = W * H * D;
  const unsigned int mc = c % metric.spectrum;
  std::vector<double> dist(n, std::numeric_limits<double>::infinity());
  std::vector<bool> done(n, false);
  for (int o = 0; o < n; ++o)
    if (img[c * std::uint64_t(n) + o] == 1) dist[o] = 0;
  for (;;) {
    int best = -1;
    for (int o = 0; o < n; ++o)
      if (!done[o] && !std::isinf(dist[o]) && (best < 0 || dist[o] < dist[best])) best = o;
    if (best < 0) break;
    done[best] = true;
    const int x = best % W, y = best / W % H, z = best / (W * H);
    for (int dz = -1; dz <= 1; ++dz)
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int axes = (dx != 0) + (dy != 0) + (dz != 0);
          if (!axes || (!high && axes > 1)) continue;
          const int nx = x + dx, ny = y + dy, nz = z + dz;
          if (nx < 0 || ny < 0 || nz < 0 || nx >= W || ny >= H || nz >= D) continue;
          const double k = axes == 1 ? 1 : axes == 2 ? std::sqrt(2.0) : std::sqrt(3.0);
          const int m = nx + W * (ny + H * nz);
          dist[m] = std::min(dist[m], dist[best] + k * metric(nx, ny, nz, mc));
        }
  }
  return dist;
}

// Every pixel of a channel with seeds is a seed (0, code 0) or holds the
// cost of the step from the predecessor its code names: that predecessor's
// value plus the metric times the step factor, in single precision. So
// every value is the cost of a real path back to a seed.
void expect_consistent_paths(const Kelm<float>& img, const Kelm<float>& metric, const Kelm<float>& res,
                             const Kelm<float>& path, unsigned int c, bool high) {
  const int W = img.width, H = img.height, D = img.depth;
  for (int z = 0; z < D; ++z)
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const float v = res(x, y, z, c), code = path(x, y, z, c);
        if (img(x, y, z, c) == 1) {
          ASSERT_EQ(v, 0.0f);
          ASSERT_EQ(code, 0.0f);
          continue;
        }
        int dx = 0, dy = 0, dz = 0;
        float k = 0;
        ASSERT_TRUE(code == std::floor(code) && predecessor(int(code), dx, dy, dz, k))
            << "code " << code << " at " << x << "," << y << "," << z;
        if (!high) {
          ASSERT_EQ(k, 1.0f);
        }
        const int px = x + dx, py = y + dy, pz = z + dz;
        ASSERT_TRUE(px >= 0 && py >= 0 && pz >= 0 && px < W && py < H && pz < D);
        const float want = metric(x, y, z, c % metric.spectrum) * k + res(px, py, pz, c);
        if (std::isnan(want)) {
          ASSERT_TRUE(std::isnan(v));
        } else {
          ASSERT_EQ(v, want) << x << "," << y << "," << z;
        }
      }
}

TEST(DijkstraDistance, LowConnectivityGivesTheShortestPathCosts) {
  struct Case {
    unsigned int w, h, d, s, ms;
  };
  const Case cases[] = { { 13, 9, 1, 2, 1 }, { 1, 17, 1, 1, 1 }, { 6, 5, 4, 2, 2 }, { 21, 1, 1, 3, 2 } };
  std::mt19937 rng(19);
  for (const Case& t : cases) {
    const Kelm<float> img = random_seeds(t.w, t.h, t.d, t.s, rng, 25);
    Kelm<float> metric(t.w, t.h, t.d, t.ms);
    for (float& v : metric) v = float(rng() % 10);  // zero-cost pixels too; sums exact
    Kelm<float> path(1, 1, 1, 1);
    const Kelm<float> res = img.get_distance_dijkstra(1, metric, false, path);
    ASSERT_EQ(path.width, t.w);
    ASSERT_EQ(path.height, t.h);
    ASSERT_EQ(path.depth, t.d);
    ASSERT_EQ(path.spectrum, t.s);
    const std::uint64_t whd = std::uint64_t(t.w) * t.h * t.d;
    for (unsigned int c = 0; c < t.s; ++c) {
      const std::vector<double> want = shortest_paths(img, metric, c, false);
      for (std::uint64_t o = 0; o < whd; ++o) ASSERT_EQ(res[c * whd + o], want[o]) << t.w << "x" << t.h << " " << o;
      expect_consistent_paths(img, metric, res, path, c, false);
    }
    // The in-place form computes the same distances.
    Kelm<float> in_place(img);
    in_place.distance_dijkstra(1, metric, false);
    for (std::uint64_t k = 0; k < res.size(); ++k) ASSERT_EQ(in_place[k], res[k]);
  }
}

// High connectivity keeps the cost of the first step that reached a pixel:
// the cost of a real path, never below the shortest one; with a constant
// metric and one seed, the shortest (the octile distance in 2D).
TEST(DijkstraDistance, HighConnectivityValuesAreCostsOfRealPaths) {
  std::mt19937 rng(23);
  for (const unsigned int d : { 1u, 5u }) {
    const Kelm<float> img = random_seeds(11, 8, d, 2, rng, 30);
    const Kelm<float> metric = random_image(11, 8, d, 1, rng, 0.5f, 2.0f);
    Kelm<float> path(1, 1, 1, 1);
    const Kelm<float> res = img.get_distance_dijkstra(1, metric, true, path);
    for (unsigned int c = 0; c < 2; ++c) {
      expect_consistent_paths(img, metric, res, path, c, true);
      const std::vector<double> low = shortest_paths(img, metric, c, true);
      for (std::size_t o = 0; o < low.size(); ++o) ASSERT_GE(res[c * low.size() + o], low[o] * (1 - 1e-6)) << o;
    }
  }
  Kelm<float> one(12, 9, 1, 1, 0.0f);
  one(4, 3) = 1;
  const Kelm<float> res = one.get_distance_dijkstra(1, Kelm<float>(12, 9, 1, 1, 1.0f), true, Kelm<float>::empty());
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 12; ++x) {
      const double ax = std::abs(x - 4), ay = std::abs(y - 3);
      const double octile = std::max(ax, ay) + (std::sqrt(2.0) - 1) * std::min(ax, ay);
      ASSERT_NEAR(res(x, y), octile, 1e-5 * octile) << x << "," << y;
    }
}

TEST(DijkstraDistance, DocumentedValuesAndCodes) {
  // One row, metric 1: codes 1 from a seed on the left, 2 from the right.
  Kelm<float> row(6, 1, 1, 1, 0.0f), path(1, 1, 1, 1);
  row(0) = 1;
  Kelm<float> res = row.get_distance_dijkstra(1, Kelm<float>(6, 1, 1, 1, 1.0f), false, path);
  for (unsigned int x = 0; x < 6; ++x) {
    EXPECT_EQ(res(x), float(x));
    EXPECT_EQ(path(x), x ? 1.0f : 0.0f);
  }
  row(0) = 0;
  row(5) = 1;
  res = row.get_distance_dijkstra(1, Kelm<float>(6, 1, 1, 1, 1.0f), false, path);
  for (unsigned int x = 0; x < 5; ++x) EXPECT_EQ(path(x), 2.0f);
  // Seeds at both ends: the middle pixel goes to the seed queued first.
  Kelm<float> two(5, 1, 1, 1, 0.0f);
  two(0) = two(4) = 1;
  res = two.get_distance_dijkstra(1, Kelm<float>(5, 1, 1, 1, 1.0f), false, path);
  EXPECT_EQ(res(2), 2.0f);
  EXPECT_EQ(path(2), 1.0f);

  // High connectivity in 2D: faces 1, diagonals sqrt 2, (2, 1) reached
  // diagonally from (1, 0).
  Kelm<float> img(7, 6, 1, 1, 0.0f);
  img(3, 2) = 1;
  res = img.get_distance_dijkstra(1, Kelm<float>(7, 6, 1, 1, 1.0f), true, path);
  const int faces[4][2] = { { -1, 0 }, { 1, 0 }, { 0, -1 }, { 0, 1 } };
  for (const auto& f : faces) EXPECT_EQ(res(3 + f[0], 2 + f[1]), 1.0f);
  const float diagonal_codes[4] = { 10, 9, 6, 5 };
  for (int k = 0; k < 4; ++k) {
    const int dx = k % 2 ? 1 : -1, dy = k < 2 ? -1 : 1;
    EXPECT_EQ(res(3 + dx, 2 + dy), 1.4142135f);
    EXPECT_EQ(path(3 + dx, 2 + dy), diagonal_codes[k]);
  }
  EXPECT_EQ(res(5, 3), 1.4142135f + 1);
  EXPECT_EQ(path(5, 3), 5.0f);

  // A pixel keeps the cost of the step that first reached it: the diagonal
  // from the seed, though the way through (1, 0) is cheaper.
  Kelm<float> corner_seed(3, 2, 1, 1, 0.0f), costly(3, 2, 1, 1, 1.0f);
  corner_seed(0, 0) = 1;
  costly(1, 1) = 10;
  res = corner_seed.get_distance_dijkstra(1, costly, true, path);
  EXPECT_EQ(res(1, 1), 10 * 1.4142135f);
  EXPECT_EQ(path(1, 1), 5.0f);
  res = corner_seed.get_distance_dijkstra(1, costly, false, path);
  EXPECT_EQ(res(1, 1), 11.0f);

  // 3D corner steps: from the centre of a 3 x 3 x 3 volume every corner is
  // reached directly.
  Kelm<float> cube(3, 3, 3, 1, 0.0f);
  cube(1, 1, 1) = 1;
  res = cube.get_distance_dijkstra(1, Kelm<float>(3, 3, 3, 1, 2.0f), true, path);
  EXPECT_EQ(res(0, 2, 0), 2 * 1.7320508f);
  EXPECT_EQ(path(0, 2, 0), 38.0f);  // from (x + 1, y - 1, z + 1)
  EXPECT_EQ(res(2, 1, 0), 2 * 1.4142135f);
  EXPECT_EQ(path(2, 1, 0), 33.0f);
}

TEST(DijkstraDistance, PathImageChannelsAndErrors) {
  std::mt19937 rng(29);
  const Kelm<float> metric = random_image(5, 4, 1, 1, rng, 0.5f, 1.5f);
  // Channel 1 has no seed: FLT_MAX and path codes 0; the one-channel
  // metric serves both channels alike.
  Kelm<float> img(5, 4, 1, 3, 0.0f);
  img(1, 2, 0, 0) = img(1, 2, 0, 2) = 1;
  img(3, 3, 0, 1) = std::nanf("");
  Kelm<float> path(1, 1, 1, 1);
  const Kelm<float> res = img.get_distance_dijkstra(1, metric, true, path);
  for (unsigned int y = 0; y < 4; ++y)
    for (unsigned int x = 0; x < 5; ++x) {
      EXPECT_EQ(res(x, y, 0, 1), FLT_MAX);
      EXPECT_EQ(path(x, y, 0, 1), 0.0f);
      EXPECT_EQ(res(x, y, 0, 0), res(x, y, 0, 2));
      EXPECT_EQ(path(x, y, 0, 0), path(x, y, 0, 2));
    }
  EXPECT_EQ(path(1, 2, 0, 0), 0.0f);
  // NaN is never a seed, also when NaN is looked for.
  for (const float v : img.get_distance_dijkstra(std::nanf(""), metric, false, path)) EXPECT_EQ(v, FLT_MAX);

  // An empty path image stays empty; an empty instance empties it.
  Kelm<float> none;
  img.get_distance_dijkstra(1, metric, false, none);
  EXPECT_TRUE(none.is_empty());
  EXPECT_TRUE(Kelm<float>().get_distance_dijkstra(1, Kelm<float>(2, 2, 2, 1, 1.0f), false, path).is_empty());
  EXPECT_TRUE(path.is_empty());

  // A metric of another size is refused before anything changes.
  Kelm<float> keep(1, 1, 1, 1, 4.0f);
  expect_argument_error([&] { img.get_distance_dijkstra(1, Kelm<float>(5, 4, 3, 2, 1.0f), true, keep); },
                        "distance_dijkstra(): image instance and metric map (5,4,3,2) have incompatible dimensions.");
  EXPECT_EQ(keep.width, 1u);
  EXPECT_EQ(keep(0), 4.0f);
  Kelm<float> in_place(img);
  expect_argument_error([&] { in_place.distance_dijkstra(1, Kelm<float>(4, 4, 1, 1, 1.0f)); },
                        "image instance and metric map (4,4,1,1)");
  EXPECT_EQ(in_place.spectrum, 3u);
}

// Negative and NaN metric values raise nothing: the front still reaches
// every pixel once, each value following from its predecessor's.
TEST(DijkstraDistance, NegativeAndNaNMetricsStillVisitEveryPixel) {
  std::mt19937 rng(31);
  for (const bool high : { false, true }) {
    const Kelm<float> img = random_seeds(9, 7, 3, 1, rng, 40);
    Kelm<float> metric = random_image(9, 7, 3, 1, rng, -1.0f, 2.0f);
    for (int k = 0; k < 5; ++k) metric[rng() % metric.size()] = std::nanf("");
    Kelm<float> path(1, 1, 1, 1);
    const Kelm<float> res = img.get_distance_dijkstra(1, metric, high, path);
    expect_consistent_paths(img, metric, res, path, 0, high);
  }
}

}  // namespace

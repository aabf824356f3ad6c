// Streamlines through image vector fields: the point counts of a length
// and a step, the box exit of a uniform field (forward and backward, in
// every mode), the faces of the box, the steps worked by hand (first,
// second and fourth order on a field whose x component is x), the
// orientation of alternating fields in 2D and 3D, the slice that a 2D
// field reads, and the refused fields, steps and lengths.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "kelm/core/abort.h"
#include "kelm/core/image.h"

using namespace kelm_library;

namespace {

const float nan = std::numeric_limits<float>::quiet_NaN();
const float inf = std::numeric_limits<float>::infinity();

// A field of constant vectors (2 or 3 channels).
Kelm<float> uniform(unsigned int w, unsigned int h, unsigned int d, std::vector<float> v) {
  Kelm<float> f(w, h, d, static_cast<unsigned int>(v.size()));
  for (unsigned int c = 0; c < f.spectrum; ++c)
    for (unsigned int z = 0; z < d; ++z)
      for (unsigned int y = 0; y < h; ++y)
        for (unsigned int x = 0; x < w; ++x) f(x, y, z, c) = v[c];
  return f;
}

struct Point {
  float x, y, z;
};
std::vector<Point> points_of(const Kelm<float>& p) {
  std::vector<Point> v;
  if (p.is_empty()) return v;
  EXPECT_EQ(p.height, 3U);
  for (unsigned int i = 0; i < p.width; ++i) v.push_back({ p(i, 0), p(i, 1), p(i, 2) });
  return v;
}
std::vector<float> xs_of(const Kelm<float>& p) {
  std::vector<float> v;
  for (const Point& q : points_of(p)) v.push_back(q.x);
  return v;
}

std::string message_of(const Kelm<float>& field, float L, float dl) {
  try {
    field.get_streamline(0, 0, 0, L, dl, 1, false, false);
  } catch (const KelmException& e) {
    return e.what();
  }
  return "";
}

TEST(Streamline, PointCountsInAZeroField) {
  // Every step is zero, the box is never left: floor(L / dl + 1.5) copies
  // of the start.
  const Kelm<float> zero = uniform(10, 10, 1, { 0, 0 });
  const struct {
    float L, dl;
    unsigned int n;
  } cases[] = { { 10, 1, 11 }, { 1, 0.4f, 4 }, { 0.5f, 1, 2 }, { 0.4f, 1, 1 }, { 3, 0.5f, 7 } };
  for (const auto& t : cases)
    for (unsigned int mode = 0; mode < 4; ++mode) {
      const std::vector<Point> p = points_of(zero.get_streamline(3, 4, 0, t.L, t.dl, mode, false, false));
      ASSERT_EQ(p.size(), t.n) << t.L << " " << t.dl << " mode " << mode;
      for (const Point& q : p) EXPECT_TRUE(q.x == 3 && q.y == 4 && q.z == 0);
    }
}

TEST(Streamline, UniformFieldLeavesTheBox) {
  // (1, 0) from (0, 5): the points x = 0 .. 9; the step to x = 10 leaves the
  // box, after 10 points. Backward, the first step leaves it.
  const Kelm<float> f = uniform(10, 10, 1, { 1, 0 });
  for (unsigned int mode = 0; mode < 4; ++mode) {
    const std::vector<Point> p = points_of(f.get_streamline(0, 5, 0, 100, 1, mode, false, false));
    ASSERT_EQ(p.size(), 10U) << mode;
    for (unsigned int i = 0; i < 10; ++i) {
      EXPECT_EQ(p[i].x, static_cast<float>(i)) << mode;
      EXPECT_EQ(p[i].y, 5.0f);
      EXPECT_EQ(p[i].z, 0.0f);
    }
    EXPECT_EQ(points_of(f.get_streamline(0, 5, 0, 100, 1, mode, true, false)).size(), 1U) << mode;
    // Oriented tracking of a uniform field is the same path.
    EXPECT_EQ(points_of(f.get_streamline(0, 5, 0, 100, 1, mode, false, true)).size(), 10U) << mode;
  }
  // A 3D field along z in a 4 x 4 x 4 box: z = 0 .. 3.
  const Kelm<float> g = uniform(4, 4, 4, { 0, 0, 1 });
  EXPECT_EQ(points_of(g.get_streamline(1, 1, 0, 10, 1, 1, false, false)).size(), 4U);
  EXPECT_EQ(points_of(g.get_streamline(1, 1, 0, 10, 1, 3, false, true)).size(), 4U);
}

TEST(Streamline, BoxFacesLengthsAndFieldsWithoutBox) {
  const Kelm<float> f = uniform(10, 10, 1, { 0, 0 });
  EXPECT_EQ(points_of(f.get_streamline(9, 9, 0, 2, 1, 1, false, false)).size(), 3U);  // on the faces
  EXPECT_TRUE(f.get_streamline(9.5f, 5, 0, 2, 1, 1, false, false).is_empty());
  EXPECT_TRUE(f.get_streamline(-0.5f, 5, 0, 2, 1, 1, false, false).is_empty());
  EXPECT_TRUE(f.get_streamline(5, 5, 1, 2, 1, 1, false, false).is_empty());  // z beyond the 2D box
  EXPECT_TRUE(f.get_streamline(5, 5, 0, 0, 1, 1, false, false).is_empty());
  EXPECT_TRUE(f.get_streamline(5, 5, 0, -1, 1, 1, false, false).is_empty());
  // A 1 x 1 field has no box: the path always has its n points.
  const Kelm<float> one2 = uniform(1, 1, 1, { 1, 0 }), one3 = uniform(1, 1, 1, { 0, 2, 0 });
  EXPECT_EQ(xs_of(one2.get_streamline(-3, 7, 0, 4, 1, 1, false, false)), (std::vector<float>{ -3, -2, -1, 0, 1 }));
  const std::vector<Point> p = points_of(one3.get_streamline(0, 0, 0, 2, 0.5f, 2, true, false));
  ASSERT_EQ(p.size(), 5U);
  EXPECT_EQ(p[4].y, -4.0f);
}

TEST(Streamline, StepsWorkedByHand) {
  // Channel 0 holds x, channel 1 is 0: bilinear reads give F = (x, 0)
  // exactly. From x = 1 with dl = 1, one step:
  //   first order:  1 + F(1) = 2
  //   second order: u0 = F(1) / 2 = 0.5, u1 = F(1.5) = 1.5: 2.5
  //   fourth order: u0 = 0.5, u1 = F(1.5) / 2 = 0.75, u2 = F(1.75) / 2 =
  //     0.875, u3 = F(1.875) / 2 = 0.9375 (half a step from p),
  //     s = (u0 + u3) / 3 + (u1 + u2) / 1.5 = 1.5625: 2.5625
  //   nearest:      F at the nearest whole position.
  Kelm<float> f(40, 1, 1, 2, 0.0f);
  for (unsigned int x = 0; x < 40; ++x) f(x, 0, 0, 0) = static_cast<float>(x);
  const struct {
    unsigned int mode;
    float start, next;
  } cases[] = { { 1, 1, 2 }, { 2, 1, 2.5f }, { 3, 1, 2.5625f }, { 7, 1, 2.5625f },
                { 0, 2.5f, 5.5f }, { 0, 2.4f, 4.4f }, { 0, 1.5f, 3.5f } };
  for (const auto& t : cases) {
    const std::vector<float> x = xs_of(f.get_streamline(t.start, 0, 0, 1, 1, t.mode, false, false));
    ASSERT_EQ(x.size(), 2U) << t.mode;
    EXPECT_NEAR(x[1], t.next, 1e-6) << "mode " << t.mode << " from " << t.start;
  }
  // Backward, the midpoint still lies ahead (p + u0): from 30 with dl =
  // 0.5, u0 = 0.25 * 30 = 7.5, u1 = 0.5 * F(37.5) = 18.75: 30 - 18.75.
  const std::vector<float> b = xs_of(f.get_streamline(30, 0, 0, 1, 0.5f, 2, true, false));
  ASSERT_EQ(b.size(), 3U);
  EXPECT_FLOAT_EQ(b[1], 11.25f);
}

TEST(Streamline, OrientationOfAlternatingFields) {
  // (1, 0) in even columns, (-1, 0) in odd ones, from (0, 5), L = 5,
  // dl = 1: oriented, every vector is turned to agree with the last step.
  Kelm<float> f(10, 10, 1, 2, 0.0f);
  for (unsigned int y = 0; y < 10; ++y)
    for (unsigned int x = 0; x < 10; ++x) f(x, y, 0, 0) = x % 2 ? -1.0f : 1.0f;
  EXPECT_EQ(xs_of(f.get_streamline(0, 5, 0, 5, 1, 1, false, true)), (std::vector<float>{ 0, 1, 2, 3, 4, 5 }));
  EXPECT_EQ(xs_of(f.get_streamline(0, 5, 0, 5, 1, 1, false, false)), (std::vector<float>{ 0, 1, 0, 1, 0, 1 }));
  // Fourth order: each of u0 .. u3 (u3 too) is turned; unturned, the
  // step from x = 1 would be (0.5 - 0.5) / 3 + 1 / 1.5.
  const std::vector<float> x4 = xs_of(f.get_streamline(0, 5, 0, 3, 1, 3, false, true));
  ASSERT_EQ(x4.size(), 4U);
  for (unsigned int i = 0; i < 4; ++i) EXPECT_NEAR(x4[i], static_cast<float>(i), 1e-6) << i;
  // The same along z in a 3D field whose slices alternate.
  Kelm<float> g(3, 3, 8, 3, 0.0f);
  for (unsigned int z = 0; z < 8; ++z)
    for (unsigned int y = 0; y < 3; ++y)
      for (unsigned int x = 0; x < 3; ++x) g(x, y, z, 2) = z % 2 ? -1.0f : 1.0f;
  std::vector<float> zs;
  for (const Point& q : points_of(g.get_streamline(1, 1, 0, 5, 1, 1, false, true))) zs.push_back(q.z);
  EXPECT_EQ(zs, (std::vector<float>{ 0, 1, 2, 3, 4, 5 }));
}

TEST(Streamline, TwoDimensionalFieldsKeepTheirSliceAndZ) {
  // Two slices of a 1 x 1 field (no box): slice 0 points along x, slice 1
  // along y. A z beyond the slices reads the nearest one; z never changes.
  Kelm<float> f(1, 1, 2, 2, 0.0f);
  f(0, 0, 0, 0) = 1;
  f(0, 0, 1, 1) = 1;
  for (const bool is_oriented : { false, true }) {
    const struct {
      float z, dx, dy;
    } cases[] = { { 0, 1, 0 }, { 0.9f, 1, 0 }, { 1, 0, 1 }, { 5, 0, 1 }, { -3, 1, 0 }, { 1e30f, 0, 1 }, { nan, 1, 0 } };
    for (const auto& t : cases) {
      const std::vector<Point> p = points_of(f.get_streamline(0, 0, t.z, 2, 1, 3, false, is_oriented));
      ASSERT_EQ(p.size(), 3U) << t.z;
      EXPECT_NEAR(p[2].x, 2 * t.dx, 1e-6) << t.z;
      EXPECT_NEAR(p[2].y, 2 * t.dy, 1e-6) << t.z;
      EXPECT_TRUE(p[2].z == t.z || (t.z != t.z && p[2].z != p[2].z)) << t.z;
    }
  }
}

TEST(Streamline, RefusedFieldsStepsAndLengths) {
  const Kelm<float> scalar(4, 4, 1, 1, 0.0f), empty;
  for (const Kelm<float>* f : { &scalar, &empty }) {
    const std::string m = message_of(*f, 10, 1);
    EXPECT_NE(m.find("] Kelm<float>::streamline(): Instance is not a 2d or 3d vector field."), std::string::npos) << m;
    EXPECT_EQ(m.find("[instance("), 0U) << m;
  }
  const Kelm<float> f = uniform(4, 4, 1, { 1, 0 });
  EXPECT_EQ(message_of(f, 10, 0), "Kelm<float>::streamline(): Invalid specified integration length 0 (should be >0).");
  EXPECT_EQ(message_of(f, -1, -0.5f),
            "Kelm<float>::streamline(): Invalid specified integration length -0.5 (should be >0).");
  // Point counts that do not fit (or are no number) are refused before
  // anything is allocated.
  const struct {
    float L, dl;
    const char* message;
  } counts[] = {
      { 1e30f, 1, "Kelm<float>::streamline(): Invalid specified length 1e+30 and integration length 1 (too many points)." },
      { 1, 1e-30f, "Kelm<float>::streamline(): Invalid specified length 1 and integration length 1e-30 (too many points)." },
      { inf, 1, "Kelm<float>::streamline(): Invalid specified length inf and integration length 1 (too many points)." },
      { nan, 1, "Kelm<float>::streamline(): Invalid specified length nan and integration length 1 (too many points)." },
      { 1, nan, "Kelm<float>::streamline(): Invalid specified length 1 and integration length nan (too many points)." },
      { 1, inf, "" },  // 1 point
  };
  for (const auto& t : counts) EXPECT_EQ(message_of(f, t.L, t.dl), t.message) << t.L << " " << t.dl;
}

std::atomic<bool> abort_requested(false);
std::atomic<bool>* abort_reader() { return &abort_requested; }

TEST(Streamline, AbortStopsTheTracer) {
  const Kelm<float> f = uniform(1, 1, 1, { 0, 0 });
  kelm::set_abort_flag_reader(abort_reader);
  abort_requested = true;
  EXPECT_THROW(f.get_streamline(0, 0, 0, 1e6f, 1, 1, false, false), KelmAbortException);
  abort_requested = false;
  EXPECT_EQ(f.get_streamline(0, 0, 0, 1e4f, 1, 1, false, false).width, 10001U);
  kelm::set_abort_flag_reader(nullptr);
}

}  // namespace

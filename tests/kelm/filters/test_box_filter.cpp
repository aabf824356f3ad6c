// Box filter: the vector-lane filter against a one-line transcription with
// a ring buffer (bit for bit) along every axis and with windows far wider
// than the line, the closed form of repeated additions, the worked lines of
// the window rules, the percentages and the multi-axis forms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "kelm/core/image.h"
#include "kelm/filters/box_filter.h"
#include "tests/kelm/filters/helpers.h"

using namespace kelm_library;
using namespace filters_test;

namespace {

// One line, as plainly written as possible: ring buffer of the core values,
// running sum in double precision.
void box_line(float* x, int n, int order, bool bc, unsigned int nb_iter, float boxsize) {
  auto v = [&](int i) -> float { return i < 0 ? (bc ? x[0] : 0.0f) : i >= n ? (bc ? x[n - 1] : 0.0f) : x[i]; };
  if (boxsize > 1 && nb_iter) {
    const int w2 = static_cast<int>(boxsize - 1) / 2, winsize = 2 * w2 + 1;
    const double frac = static_cast<double>(boxsize - static_cast<float>(winsize)) / 2;
    std::vector<float> ring(winsize);
    for (unsigned int it = 0; it < nb_iter; ++it) {
      double sum = 0;
      for (int i = -w2; i <= w2; ++i) {
        ring[i + w2] = v(i);
        sum += ring[i + w2];
      }
      int first = 0, last = winsize - 1;
      float prev = v(-w2 - 1), next = v(w2 + 1);
      for (int p = 0; p < n - 1; ++p) {
        x[p] = static_cast<float>((sum + frac * (prev + next)) / boxsize);
        prev = ring[first];
        sum -= prev;
        first = (first + 1) % winsize;
        last = (last + 1) % winsize;
        ring[last] = next;
        sum += next;
        next = v(p + w2 + 2);
      }
      x[n - 1] = static_cast<float>((sum + frac * (prev + next)) / boxsize);
    }
  }
  if (order == 1 || order == 2) {
    float p = v(-1), c = v(0), nx = v(1);
    for (int i = 0; i < n - 1; ++i) {
      x[i] = order == 1 ? (nx - p) / 2 : nx - 2 * c + p;
      p = c; c = nx; nx = v(i + 2);
    }
    x[n - 1] = order == 1 ? (nx - p) / 2 : nx - 2 * c + p;
  }
}

// The image with every line along axis filtered by box_line.
Kelm<float> box_lines(const Kelm<float>& img, char axis, int order, bool bc, unsigned int nb_iter, float boxsize) {
  Kelm<float> res(img);
  const axis_walk walk(res, axis);
  std::vector<float> line(walk.n);
  for (std::uint64_t start : walk.starts) {
    for (std::uint64_t m = 0; m < walk.n; ++m) line[m] = res[start + m * walk.stride];
    box_line(line.data(), int(walk.n), order, bc, nb_iter, boxsize);
    for (std::uint64_t m = 0; m < walk.n; ++m) res[start + m * walk.stride] = line[m];
  }
  return res;
}

Kelm<float> row(std::initializer_list<float> values) {
  Kelm<float> r(static_cast<unsigned int>(values.size()), 1, 1, 1);
  unsigned int k = 0;
  for (float v : values) r[k++] = v;
  return r;
}

void expect_row(const Kelm<float>& r, std::initializer_list<float> values, float tolerance = 0) {
  ASSERT_EQ(r.size(), values.size());
  unsigned int k = 0;
  for (float v : values) {
    if (tolerance > 0) EXPECT_NEAR(r[k], v, tolerance) << k;
    else EXPECT_EQ(r[k], v) << k;
    ++k;
  }
}

}  // namespace

TEST(BoxFilter, MatchesOneLineFilterBitForBit) {
  for_each_kernel_form([&] {
    for (const Kelm<float>& img : { random_image(41, 19, 6, 3, 81), random_image(300, 7, 3, 2, 83) }) {
    const struct {
      float size;
      int order;
      unsigned int iter;
    } cases[] = { { 3, 0, 1 }, { 2.5f, 0, 2 }, { 7.3f, 1, 1 }, { 4, 2, 3 }, { 30, 0, 1 }, { 1, 1, 1 }, { 5, 1, 0 },
                  { 131, 0, 2 } };  // wider than the ring of the values behind
    for (char axis : { 'x', 'y', 'z', 'c' })
      for (const auto& c : cases)
        for (bool bc : { false, true }) {
          const Kelm<float> expected = box_lines(img, axis, c.order, bc, c.iter, c.size);
          Kelm<float> res(img);
          res.boxfilter(c.size, c.order, axis, bc, c.iter);
          EXPECT_TRUE(identical(res, expected)) << axis << " size " << c.size << " order " << c.order << " iter "
                                                << c.iter << " bc " << bc;
        }
    }
    const Kelm<float> img = random_image(41, 19, 6, 3, 81);
    // The one-line member on a strided line.
    Kelm<float> one(img), other(img);
    for (unsigned int b = 0; b < one.depth * one.spectrum; ++b)
      for (unsigned int x = 0; x < one.width; ++x)
        Kelm<float>::box_filter_line(one.data + b * one.width * one.height + x, one.height, one.width, 1, true, 2, 3.5f);
    EXPECT_TRUE(identical(one, other.boxfilter(3.5f, 1, 'y', true, 2)));
  });
}

TEST(BoxFilter, NonFiniteAndTinyValuesMatchOneLineFilter) {
  // Infinities, NaN, pairs of huge values whose single-precision sum
  // overflows, subnormals and -0 at the window's rim and inside it: the same
  // values as the one-line filter (any NaN for NaN), odd sizes included,
  // whose rim weight is 0.
  Kelm<float> img = random_image(37, 23, 1, 2, 91);
  // Rows and columns of zeros, where a lone subnormal makes a mean that
  // rounds to -0.
  for (unsigned int c = 0; c < 2; ++c)
    for (unsigned int y = 0; y < 23; ++y)
      for (unsigned int x = 0; x < 37; ++x)
        if ((y >= 10 && y < 15) || (x >= 20 && x < 26)) img(x, y, 0, c) = 0;
  const float inf = std::numeric_limits<float>::infinity(), big = 3e38f, tiny = 1.4e-45f;
  const float specials[] = { inf, -inf, std::numeric_limits<float>::quiet_NaN(), big, big, -big, tiny, -tiny, -0.0f };
  for (std::uint64_t k = 0; k < img.size(); k += 7) img[k] = specials[(k / 7) % 9];
  for (std::uint64_t k = 3; k < img.size(); k += 11) img[k] = -tiny;
  for_each_kernel_form([&] {
    for (char axis : { 'x', 'y' })
      for (float size : { 3.0f, 5.0f, 4.0f, 2.5f })
        for (bool bc : { false, true }) {
          const Kelm<float> expected = box_lines(img, axis, 0, bc, 1, size);
          Kelm<float> res(img);
          res.boxfilter(size, 0, axis, bc, 1);
          unsigned int nans = 0;
          for (std::uint64_t k = 0; k < res.size(); ++k) {
            if (std::isnan(expected[k])) {
              ++nans;
              EXPECT_TRUE(std::isnan(res[k])) << axis << " size " << size << " at " << k;
            } else {
              ASSERT_TRUE(same_bits(res[k], expected[k]))
                  << axis << " size " << size << " bc " << bc << " at " << k << ": " << res[k] << " vs " << expected[k];
            }
          }
          EXPECT_GT(nans, 0u);
        }
  });
}

TEST(BoxFilter, WindowRules) {
  Kelm<float> a = row({ 0, 0, 3, 0, 0 }), b = row({ 0, 0, 3, 0, 0 }), c = row({ 1, 1, 1 });
  expect_row(a.boxfilter(3, 0, 'x', true, 1), { 0, 1, 1, 1, 0 });
  expect_row(b.boxfilter(2, 0, 'x', true, 1), { 0, 0.75f, 1.5f, 0.75f, 0 });
  expect_row(c.boxfilter(3, 0, 'x', false, 1), { 2 / 3.0f, 1, 2 / 3.0f }, 1e-7f);
  // Sizes up to 1 smooth nothing; the difference still applies.
  const Kelm<float> line = row({ 1, 4, 2, 8 });
  for (float s : { 1.0f, 0.5f }) {
    Kelm<float> u(line), v(line);
    EXPECT_TRUE(identical(u.boxfilter(s, 0, 'x', true, 1), line));
    expect_row(v.boxfilter(s, 1, 'x', true, 1), { 1.5f, 0.5f, 2, 3 });
  }
  // One value: order 1 gives 0, order 2 gives 0 or -2x.
  Kelm<float> o1 = row({ 3 }), o2 = row({ 3 }), o3 = row({ 3 });
  expect_row(o1.boxfilter(3, 1, 'x', false, 1), { 0 });
  expect_row(o2.boxfilter(1, 2, 'x', true, 1), { 0 });
  expect_row(o3.boxfilter(1, 2, 'x', false, 1), { -6 });
  // Two passes of 3 are the triangle 1 2 3 2 1 over 9 away from the ends.
  Kelm<float> t(15, 1, 1, 1, 0.0f);
  t[7] = 9;
  t.boxfilter(3, 0, 'x', true, 2);
  expect_row(t, { 0, 0, 0, 0, 0, 1, 2, 3, 2, 1, 0, 0, 0, 0, 0 }, 1e-6f);
}

TEST(BoxFilter, PercentagesAndAxes) {
  const Kelm<float> img = random_image(50, 20, 1, 3, 82);
  for (int order = 0; order <= 2; ++order) {
    Kelm<float> p(img), q(img);
    EXPECT_TRUE(identical(p.boxfilter(-10, order, 'x', true, 1), q.boxfilter(5, order, 'x', true, 1))) << order;
  }
  Kelm<float> u(img), v(img);
  EXPECT_TRUE(identical(u.boxfilter(3, 0, 'Y', true, 1), v.boxfilter(3, 0, 'y', true, 1)));
  Kelm<float> w(img), z(img);
  EXPECT_TRUE(identical(w.boxfilter(3, 0, '?', true, 1), z.boxfilter(3, 0, 'c', true, 1)));
  Kelm<float> zero(img);
  EXPECT_TRUE(identical(zero.boxfilter(0, 1, 'x', true, 1), img));
  // A window no buffer can hold is an allocation failure; the image stays.
  Kelm<float> huge(img);
  EXPECT_THROW(huge.boxfilter(std::numeric_limits<float>::infinity(), 0, 'x', true, 1), KelmInstanceException);
  EXPECT_THROW(huge.boxfilter(1e12f, 0, 'y', true, 1), KelmInstanceException);
  EXPECT_TRUE(identical(huge, img));
  // get_blur_box: x and y with 10% of max(w, h, d), never the channels.
  Kelm<float> e(img);
  e.boxfilter(5, 1, 'x', false, 2).boxfilter(5, 1, 'y', false, 2);
  EXPECT_TRUE(identical(img.get_blur_box(-10, 1, false, 2), e));
  // The one-size blur: x and y, one pass of order 0.
  Kelm<float> f(img), g(img);
  g.boxfilter(7, 0, 'x', true, 1).boxfilter(7, 0, 'y', true, 1);
  EXPECT_TRUE(identical(f.blur_box(-14, true), g));
  // The per-axis form skips axes of size 1 and filters c when asked.
  Kelm<float> h(img), k(img);
  k.boxfilter(3, 0, 'x', true, 1).boxfilter(2, 0, 'c', true, 1);
  EXPECT_TRUE(identical(h.blur_box(3, 1, 4, 2, 0, true, 1), k));
}

// The closed form of repeated additions against the additions themselves:
// sums that start at zero, cross zero, meet the edge of a binade, or add
// steps of half the spacing or an odd number of half spacings (rounding
// ties), both ways, and the values that stop the sum.
TEST(BoxFilter, RepeatedSumEqualsTheAdditions) {
  using kelm::filters_detail::repeated_sum;
  const double u = std::ldexp(1.0, -40);  // spacing of the binade [2^12, 2^13)
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    double s, c;
    std::uint64_t m;
  } cases[] = {
      { 0, 200.3f, 1000000 },  { 0, -0.1f, 1000000 },        { 1e9, 0.1f, 2000000 },   { -1e9, 0.1f, 2000000 },
      { -3000, 0.7f, 9000 },   { 3000, -0.7f, 9000 },         { 4096 + 3 * u, 0.5 * u, 100000 },
      { 4096 + 2 * u, 0.5 * u, 100000 },                      { 4096 + 3 * u, 2.5 * u, 100000 },
      { -8191.5, 3.5 * u, 100000 },                           { 8191.9, 0.01, 100 },    { 1, 1e-17, 5 },
      { 5e-324, 1e-320, 1000 }, { 1e308, 1e307, 50 },         { 2, -1, 3 },             { -0.0, 0, 2 },
      { 1, inf, 4 },           { inf, -inf, 4 },              { nan, 1, 3 },            { 1, 2, 0 },
  };
  for (const auto& k : cases) {
    double expected = k.s;
    for (std::uint64_t l = 0; l < k.m; ++l) expected += k.c;
    const double got = repeated_sum(k.s, k.c, k.m);
    if (std::isnan(expected)) {
      EXPECT_TRUE(std::isnan(got)) << k.s << " + " << k.c << " x " << k.m;
    } else {
      EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0)
          << std::hexfloat << k.s << " + " << k.c << " x " << k.m << ": " << got << " instead of " << expected;
    }
  }
}

// Windows wider than the line, up to many times its length: the same bits
// as the one-line filter, which adds every value of the window one by one.
// Large values at the ends and small ones inside give sums whose additions
// round.
TEST(BoxFilter, WindowsFarWiderThanTheLineMatchOneLineFilter) {
  Kelm<float> img = random_image(23, 6, 1, 2, 87, 0, 1);
  for (unsigned int c = 0; c < 2; ++c)
    for (unsigned int y = 0; y < 6; ++y) {
      img(0, y, 0, c) = 200.3f + y;
      img(22, y, 0, c) = c ? -0.1f : 3e5f;
    }
  for_each_kernel_form([&] {
    for (float size : { 48.0f, 129.5f, 1000.0f, 250001.5f, 3000000.0f })
      for (bool bc : { false, true })
        for (unsigned int iter : { 1u, 2u }) {
          const Kelm<float> expected = box_lines(img, 'x', 0, bc, iter, size);
          Kelm<float> res(img);
          res.boxfilter(size, 0, 'x', bc, iter);
          EXPECT_TRUE(identical(res, expected)) << "size " << size << " bc " << bc << " iter " << iter;
        }
  });
}

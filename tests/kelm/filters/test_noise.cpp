// Added noise: every type against a reference that replays the library's
// generator from the same seed (draw order, formulas, float range), the
// statistics of each type on large images, percentages of the value range,
// and the cases that draw nothing or throw.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "kelm/core/image.h"
#include "kelm/core/random.h"
#include "tests/kelm/filters/helpers.h"

using namespace kelm_library;
using namespace filters_test;

namespace {

const float inf = std::numeric_limits<float>::infinity();
const float nan = std::numeric_limits<float>::quiet_NaN();
const float fmax = std::numeric_limits<float>::max();

void seed(unsigned int s) { kelm::_rand(s, true); }

// An independent copy of the generator: state * 1103515245 + 12345, the low
// 24 bits over 16777215.
struct replay {
  std::uint64_t state;
  explicit replay(unsigned int s) : state(s) {}
  double unit() {
    state = state * 1103515245ULL + 12345ULL;
    return static_cast<double>(state & 0xFFFFFF) / 16777215;
  }
  double normal() {
    for (;;) {
      const double a = 2 * unit() - 1, b = 2 * unit() - 1, w = a * a + b * b;
      if (w > 0 && w < 1) return b * std::sqrt(-2 * std::log(w) / w);
    }
  }
  double poisson(double z) {
    if (z <= 1e-10) return 0;
    if (z > 100) {
      const double n = normal();
      return std::isinf(z) ? z : std::fmax(0, std::trunc(z + n * std::sqrt(z)));
    }
    // At least one factor, so that a NaN mean (no comparison holds) gives 0.
    double p = 1;
    int k = -1;
    do {
      ++k;
      p *= unit();
    } while (p >= std::exp(-z));
    return k;
  }
};

float clamp_to_float(double v) { return v < -fmax ? -fmax : v > fmax ? fmax : static_cast<float>(v); }

// The expected image: values visited from the last to the first.
Kelm<float> reference_noise(const Kelm<float>& img, float sigma, unsigned int type, unsigned int s) {
  Kelm<float> res(img);
  replay r(s);
  float vmin = res[0], vmax = res[0];
  for (std::uint64_t k = 0; k < res.size(); ++k) {
    vmin = std::fmin(vmin, res[k]);
    vmax = std::fmax(vmax, res[k]);
  }
  if (type == 2 && vmin == vmax) vmin = 0, vmax = 1;
  for (std::uint64_t k = res.size(); k-- > 0;) {
    const float v = res[k];
    switch (type) {
      case 0: res[k] = clamp_to_float(v + static_cast<double>(sigma) * r.normal()); break;
      case 1: res[k] = clamp_to_float(v + static_cast<double>(sigma) * (2 * r.unit() - 1)); break;
      case 2:
        if (sigma > 100 * r.unit()) res[k] = r.unit() < 0.5 ? vmax : vmin;
        break;
      case 3: res[k] = clamp_to_float(r.poisson(v)); break;
      default: {
        const float h = v / 1.4142135f;
        const double na = r.normal(), nb = r.normal();
        const float c1 = clamp_to_float(h + sigma * na), c2 = clamp_to_float(h + sigma * nb);
        res[k] = clamp_to_float(std::sqrt(c1 * c1 + c2 * c2));
      }
    }
  }
  return res;
}

struct moments {
  double mean, deviation;
};
moments moments_of(const Kelm<float>& img) {
  double s = 0, s2 = 0;
  for (std::uint64_t k = 0; k < img.size(); ++k) {
    s += img[k];
    s2 += static_cast<double>(img[k]) * img[k];
  }
  const double n = static_cast<double>(img.size()), m = s / n;
  return { m, std::sqrt(s2 / n - m * m) };
}

// The values 0, 1, ..., 255 repeated: a value range of exactly 255.
Kelm<float> ramp_image(unsigned int w, unsigned int h) {
  Kelm<float> img(w, h, 1, 1);
  for (std::uint64_t k = 0; k < img.size(); ++k) img[k] = static_cast<float>(k % 256);
  return img;
}

// The next draw of the generator equals the first draw after seeding with s:
// nothing was drawn in between.
::testing::AssertionResult nothing_drawn_since(unsigned int s) {
  const unsigned int next = kelm::_rand();
  seed(s);
  const unsigned int first = kelm::_rand();
  if (next == first) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the generator was advanced";
}

TEST(Noise, EveryTypeReplaysTheGeneratorFromTheLastValue) {
  // Two channels of mixed values, with the extremes of the float range and
  // values that are not numbers.
  Kelm<float> img = random_image(7, 5, 2, 2, 11, -50, 300);
  img[0] = nan;
  img[3] = inf;
  img[8] = -inf;
  img[13] = fmax;
  img[21] = -fmax;
  img[30] = -4;
  img[31] = 0;
  img[40] = 1e-11f;
  img[57] = 150;
  img[66] = 5000;
  Kelm<float> finite = img;
  finite[0] = 1, finite[3] = 2, finite[8] = 3;  // extremes for salt and pepper
  const struct {
    unsigned int type;
    float sigma;
    const Kelm<float>* image;
  } cases[] = {
    { 0, 12.5f, &img }, { 0, 3e38f, &img }, { 1, 7.25f, &img }, { 1, 3e38f, &img }, { 2, 30, &finite },
    { 2, 100, &finite }, { 3, 0, &img }, { 3, 17, &img }, { 4, 6.5f, &img }, { 4, 2e38f, &img },
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.type) + ", sigma " + std::to_string(c.sigma));
    seed(2024);
    Kelm<float> r(*c.image);
    EXPECT_EQ(&r.noise(c.sigma, c.type), &r);
    EXPECT_TRUE(identical(r, reference_noise(*c.image, c.sigma, c.type, 2024)));
    for (std::uint64_t k = 0; k < r.size(); ++k) EXPECT_FALSE(std::isinf(r[k])) << "value " << k;
  }
}

TEST(Noise, NotANumberStaysAndInfinitiesAreClamped) {
  Kelm<float> img(3, 1, 1, 1);
  img[0] = nan, img[1] = inf, img[2] = -inf;
  for (unsigned int type : { 0u, 1u, 4u }) {
    SCOPED_TRACE(type);
    seed(5);
    Kelm<float> r(img);
    r.noise(2, type);
    EXPECT_TRUE(std::isnan(r[0]));
    EXPECT_EQ(r[1], fmax);
    EXPECT_EQ(r[2], type == 4 ? fmax : -fmax);  // rice: a magnitude
  }
}

TEST(Noise, SameSeedSameResult) {
  const Kelm<float> img = random_image(40, 30, 1, 3, 3, 0, 100);
  for (unsigned int type = 0; type <= 4; ++type) {
    Kelm<float> a(img), b(img), c(img);
    seed(77);
    a.noise(5, type);
    seed(77);
    b.noise(5, type);
    seed(78);
    c.noise(5, type);
    EXPECT_TRUE(identical(a, b)) << "type " << type;
    EXPECT_GT(max_difference(a, c), 0) << "type " << type;
  }
}

TEST(Noise, GaussianAndUniformStatistics) {
  const Kelm<float> zeros(256, 256, 1, 1, 0.0f);
  seed(1);
  Kelm<float> g(zeros);
  g.noise(10, 0);
  const moments mg = moments_of(g);
  EXPECT_NEAR(mg.mean, 0, 0.2);
  EXPECT_NEAR(mg.deviation, 10, 0.2);

  Kelm<float> u(zeros);
  u.noise(10, 1);
  const moments mu = moments_of(u);
  EXPECT_NEAR(mu.mean, 0, 0.15);
  EXPECT_NEAR(mu.deviation, 10 / std::sqrt(3.0), 0.1);
  float lo = 0, hi = 0;
  lo = u.min_max(hi);
  EXPECT_GE(lo, -10);
  EXPECT_LE(hi, 10);
  EXPECT_LT(lo, -9.9f);
  EXPECT_GT(hi, 9.9f);

  // Added, not replaced: the noise of a ramp has the same statistics.
  const Kelm<float> ramp = ramp_image(256, 256);
  Kelm<float> n(ramp);
  n.noise(4, 0);
  n -= ramp;
  const moments mn = moments_of(n);
  EXPECT_NEAR(mn.mean, 0, 0.08);
  EXPECT_NEAR(mn.deviation, 4, 0.08);
}

TEST(Noise, NegativeSigmaIsAPercentageOfTheValueRange) {
  // The range is 255: -10 stands for 25.5, whatever the type.
  const Kelm<float> ramp = ramp_image(64, 16);
  for (unsigned int type : { 0u, 1u, 2u, 4u }) {
    Kelm<float> a(ramp), b(ramp);
    seed(9);
    a.noise(-10, type);
    seed(9);
    b.noise(25.5, type);
    EXPECT_TRUE(identical(a, b)) << "type " << type;
  }
  // The range of an image from -3 to 5 over several channels: -50 is 4.
  Kelm<float> img = random_image(10, 10, 1, 3, 4, -2, 4);
  img[5] = -3, img[250] = 5;
  Kelm<float> a(img), b(img);
  seed(10);
  a.noise(-50, 1);
  seed(10);
  b.noise(4, 1);
  EXPECT_TRUE(identical(a, b));
  // A constant image has no range: the noise is 0 (but still drawn).
  Kelm<float> flat(20, 20, 1, 1, 3.0f);
  flat.noise(-10, 0);
  EXPECT_TRUE(identical(flat, Kelm<float>(20, 20, 1, 1, 3.0f)));
}

TEST(Noise, SaltAndPepper) {
  const Kelm<float> ramp = ramp_image(400, 500);
  auto count_hits = [&](const Kelm<float>& r, double& low_fraction) {
    std::uint64_t changed = 0, low = 0;
    for (std::uint64_t k = 0; k < r.size(); ++k)
      if (r[k] != ramp[k]) {
        EXPECT_TRUE(r[k] == 0 || r[k] == 255) << r[k];
        ++changed;
        low += r[k] == 0;
      }
    low_fraction = changed ? static_cast<double>(low) / changed : 0;
    return static_cast<double>(changed) / r.size();
  };
  // Values already at 0 or 255 may be hit unseen: 2 values in 256 in the
  // ramp, a negligible share of the bounds below.
  double low = 0;
  seed(21);
  Kelm<float> a(ramp);
  a.noise(0.5, 2);
  EXPECT_NEAR(count_hits(a, low), 0.005, 0.0008);
  Kelm<float> b(ramp);
  b.noise(-10, 2);  // 25.5 % of the values
  EXPECT_NEAR(count_hits(b, low), 0.255, 0.01);
  EXPECT_NEAR(low, 0.5, 0.02);
  // 100: every value is the minimum or the maximum, about half each.
  Kelm<float> c(ramp);
  c.noise(100, 2);
  std::uint64_t zeros = 0;
  for (std::uint64_t k = 0; k < c.size(); ++k) {
    ASSERT_TRUE(c[k] == 0 || c[k] == 255) << c[k];
    zeros += c[k] == 0;
  }
  EXPECT_NEAR(static_cast<double>(zeros) / c.size(), 0.5, 0.01);
  // A constant image takes 0 and 1.
  Kelm<float> flat(100, 100, 1, 1, 7.0f);
  flat.noise(50, 2);
  std::uint64_t kept = 0, ones = 0;
  for (std::uint64_t k = 0; k < flat.size(); ++k) {
    ASSERT_TRUE(flat[k] == 7 || flat[k] == 0 || flat[k] == 1) << flat[k];
    kept += flat[k] == 7;
    ones += flat[k] == 1;
  }
  EXPECT_NEAR(static_cast<double>(kept) / flat.size(), 0.5, 0.02);
  EXPECT_NEAR(static_cast<double>(ones) / flat.size(), 0.25, 0.02);
}

TEST(Noise, PoissonMeansAndIntegerValues) {
  // Product method (mean 5) and normal approximation (mean 400, whose
  // integer part lowers the mean by about 1/2).
  for (float mean : { 5.0f, 400.0f }) {
    SCOPED_TRACE(mean);
    Kelm<float> img(200, 200, 1, 1, mean);
    seed(31);
    img.noise(0, 3);  // sigma 0 still applies Poisson noise
    const moments m = moments_of(img);
    EXPECT_NEAR(m.mean, mean > 100 ? mean - 0.5 : mean, 0.03 * std::sqrt(mean));
    EXPECT_NEAR(m.deviation, std::sqrt(mean), 0.03 * std::sqrt(mean));
    for (std::uint64_t k = 0; k < img.size(); ++k) ASSERT_EQ(img[k], std::floor(img[k]));
  }
  // Sigma plays no part; values not above 1e-10 become 0 and draw nothing.
  const Kelm<float> img = random_image(30, 20, 1, 2, 8, 0, 50);
  Kelm<float> a(img), b(img);
  seed(32);
  a.noise(0, 3);
  seed(32);
  b.noise(-70, 3);
  EXPECT_TRUE(identical(a, b));
  Kelm<float> low(4, 1, 1, 1);
  low[0] = -5, low[1] = 0, low[2] = 9e-11f, low[3] = -inf;
  seed(33);
  low.noise(1, 3);
  EXPECT_TRUE(identical(low, Kelm<float>(4, 1, 1, 1, 0.0f)));
  EXPECT_TRUE(nothing_drawn_since(33));
}

TEST(Noise, PoissonOfLargeMeansStaysNearTheMean) {
  // Counts beyond 32 bits neither wrap nor vanish; an infinite mean gives
  // the largest float.
  Kelm<float> img(5, 1, 1, 1);
  img[0] = 4.2e9f, img[1] = 1e10f, img[2] = 3e20f, img[3] = fmax, img[4] = inf;
  seed(34);
  img.noise(0, 3);
  EXPECT_NEAR(img[0], 4.2e9, 1e6);
  EXPECT_NEAR(img[1], 1e10, 1e6);
  EXPECT_NEAR(img[2] / 3e20, 1, 1e-6);
  EXPECT_EQ(img[3], fmax);
  EXPECT_EQ(img[4], fmax);
}

TEST(Noise, RiceMagnitude) {
  // A tiny deviation gives the magnitude of two equal components v/sqrt(2).
  const Kelm<float> img = random_image(50, 40, 1, 2, 12, -100, 100);
  Kelm<float> r(img);
  seed(41);
  r.noise(1e-6, 4);
  for (std::uint64_t k = 0; k < r.size(); ++k) ASSERT_NEAR(r[k], std::fabs(img[k]), 1e-4 * (1 + std::fabs(img[k])));
  // On zeros: a Rayleigh law of scale sigma, mean sigma*sqrt(pi/2), second
  // moment 2*sigma^2.
  Kelm<float> zeros(256, 256, 1, 1, 0.0f);
  zeros.noise(3, 4);
  const moments m = moments_of(zeros);
  const double pi = 3.14159265358979323846;
  EXPECT_NEAR(m.mean, 3 * std::sqrt(pi / 2), 0.05);
  EXPECT_NEAR(m.mean * m.mean + m.deviation * m.deviation, 18, 0.3);
  EXPECT_GE(zeros.min(), 0);
}

TEST(Noise, NothingToDoDrawsNothing) {
  const Kelm<float> img = random_image(9, 8, 2, 3, 13, -5, 5);
  // Sigma 0 with every type but Poisson, an invalid type included.
  for (unsigned int type : { 0u, 1u, 2u, 4u, 5u, 100u }) {
    Kelm<float> r(img);
    seed(50);
    EXPECT_NO_THROW(r.noise(0, type));
    EXPECT_TRUE(identical(r, img)) << "type " << type;
    EXPECT_TRUE(nothing_drawn_since(50)) << "type " << type;
  }
  // An empty image, whatever the arguments.
  for (Kelm<float> empty : { Kelm<float>(), Kelm<float>(0, 3, 1, 1) }) {
    seed(51);
    for (unsigned int type : { 0u, 3u, 9u }) EXPECT_NO_THROW(empty.noise(-20, type));
    EXPECT_TRUE(empty.is_empty());
    EXPECT_TRUE(nothing_drawn_since(51));
  }
}

TEST(Noise, InvalidTypeThrowsAndLeavesTheImage) {
  const Kelm<float> img = random_image(6, 4, 1, 1, 14);
  for (double sigma : { 3.0, -10.0 }) {
    Kelm<float> r(img);
    seed(60);
    try {
      r.noise(sigma, 5);
      ADD_FAILURE() << "no exception";
    } catch (const KelmArgumentException& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find("Kelm<float>::noise(): Invalid specified noise type 5 (should be { 0=gaussian | "
                          "1=uniform | 2=salt&Pepper | 3=poisson })"),
                std::string::npos)
          << what;
    }
    EXPECT_TRUE(identical(r, img));
    EXPECT_TRUE(nothing_drawn_since(60));
  }
}

}  // namespace

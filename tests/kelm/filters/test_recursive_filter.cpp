// Recursive filters: Deriche's filter and the Young - van Vliet Gaussian
// against one-line transcriptions of their recursions (bit for bit) and
// against double-precision properties of the Gaussian, with the argument
// rules (thresholds, percentages, axes, orders).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "kelm/core/image.h"
#include "tests/kelm/filters/helpers.h"

using namespace kelm_library;
using namespace filters_test;

namespace {

// Deriche's filter on one line, as plainly written as possible, in the
// arithmetic type R.
template<typename R>
struct deriche_ref {
  // a0 and a1 weigh the current and the previous input in the forward pass, a2 and a3 the next two
  // inputs in the backward pass, and both passes share the feedback pair b1, b2. coefp and coefn
  // are what the two passes settle to on a constant input of 1.
  R a0, a1, a2, a3, b1, b2, coefp, coefn;
  deriche_ref(R sigma, unsigned int order) {
    // Sigma is raised to 0.1 at least, which keeps the division finite and e below 1. The
    // recursion has a double pole at e, so it decays.
    const R s = std::max(R(0.1), sigma), alpha = R(1.695) / s, e = std::exp(-alpha), e2 = std::exp(-2 * alpha);
    if (order == 0) {
      // This k makes coefp + coefn equal 1, so a constant line keeps its value in order 0. In
      // orders 1 and 2 the four a coefficients add up to 0 instead, and a constant line gives 0.
      const R k = (1 - e) * (1 - e) / (1 + 2 * alpha * e - e2);
      a0 = k; a1 = k * e * (alpha - 1); a2 = k * e * (alpha + 1); a3 = -k * e2;
    } else if (order == 1) {
      const R k = (1 - e) * (1 - e) * (1 - e) / (-2 * e * (1 + e));
      a0 = 0; a1 = k * e; a2 = -k * e; a3 = 0;
    } else {
      const R k = (e2 - 1) / (-2 * alpha * e);
      const R kn = -2 * (-1 + 3 * e - 3 * e * e + e * e * e) / (1 + 3 * e + 3 * e * e + e * e * e);
      a0 = kn; a1 = -kn * (1 + k * alpha) * e; a2 = kn * (1 - k * alpha) * e; a3 = -kn * e2;
    }
    b1 = -2 * e; b2 = e2;
    // The denominator equals (1 - e)^2, which is above 0 because e is below 1.
    coefp = (a0 + a1) / (1 + b1 + b2);
    coefn = (a2 + a3) / (1 + b1 + b2);
  }
  // Replaces the line in place by the sum of a forward and a backward pass. The forward results go
  // to Y because the backward pass still needs the original inputs. With bc the line must hold at
  // least one value.
  void line(R* X, std::uint64_t n, bool bc) const {
    std::vector<R> Y(n);
    R xp = 0, yp = 0, yb = 0;
    // Starts as if X[0] had been repeated for ever before the line: the past outputs are then the
    // settled value coefp * X[0]. Without bc everything before the line counts as 0.
    if (bc) { xp = X[0]; yp = yb = coefp * X[0]; }
    for (std::uint64_t m = 0; m < n; ++m) {
      Y[m] = a0 * X[m] + a1 * xp - b1 * yp - b2 * yb;
      yb = yp; yp = Y[m]; xp = X[m];
    }
    R xn = 0, xa = 0, yn = 0, ya = 0;
    if (bc) { xn = xa = X[n - 1]; yn = ya = coefn * X[n - 1]; }
    for (std::uint64_t m = n; m-- > 0;) {
      // Reads only inputs to the right of m, so the sample at m itself enters once, through a0 in
      // the forward pass. For a single value without bc, yc is 0 and the result is a0 * x.
      const R yc = a2 * xn + a3 * xa - b1 * yn - b2 * ya;
      // X[m] has to be saved in xn before the next line overwrites it with the result.
      xa = xn; xn = X[m]; ya = yn; yn = yc;
      X[m] = Y[m] + yc;
    }
  }
};

// Filters every line of img along axis with a one-line filter f(line, n).
template<typename R, typename F>
Kelm<float> by_lines(const Kelm<float>& img, char axis, F&& f) {
  // The result starts as a copy of the input and each line is gathered into one contiguous buffer
  // of type R. With R = double the recursion runs wholly in double precision and is rounded to
  // float only when written back.
  Kelm<float> res(img);
  const axis_walk walk(res, axis);
  std::vector<R> line(walk.n);
  for (std::uint64_t start : walk.starts) {
    for (std::uint64_t m = 0; m < walk.n; ++m) line[m] = res[start + m * walk.stride];
    f(line.data(), walk.n);
    for (std::uint64_t m = 0; m < walk.n; ++m) res[start + m * walk.stride] = static_cast<float>(line[m]);
  }
  return res;
}

// The Young - van Vliet filter of one line in double precision, stored as
// floats after each pass.
struct vanvliet_ref {
  // B is the scaling constant and a1 to a3 are the feedback of both passes. M, a 3 x 3 matrix in
  // row order, turns the last three forward outputs into the three values that start the backward
  // pass.
  double B, a1, a2, a3, M[9];
  explicit vanvliet_ref(float sigma) {
    const double s = std::max(0.5f, sigma);
    // The two branches meet at 3.556, where the first gives about 2.5094 and the second 2.5091.
    // Sigma 2 takes the first: 0.2244 + 1.1568 - 0.2568 = 1.1244.
    const double q = s < 3.556 ? 0.0561 * s * s + 0.5784 * s - 0.2568 : 0.9804 * (s - 3.556) + 2.5091;
    const double scale = (1.1668 + q) * (q * q + 2.21566 * q + 3.2037296485000004);
    // With these coefficients 1 - a1 - a2 - a3 equals B up to rounding, so one unscaled pass
    // multiplies a constant by 1 / B. Two passes give 1 / B^2, which the factor B * B in line()
    // cancels.
    B = 3.7381117538698008 / scale;
    a1 = q * (3 * q * q + 6.76492 * q + 5.788961736500001) / scale;
    a2 = -q * q * (3 * q + 3.38246) / scale;
    a3 = q * q * q / scale;
    const double k = 1 / ((1 + a1 - a2 + a3) * (1 - a1 - a2 - a3) * (1 + a2 + (a1 - a3) * a3));
    M[0] = k * (1 - a1 * a3 - a3 * a3 - a2);
    M[1] = k * (a3 + a1) * (a2 + a1 * a3);
    M[2] = k * a3 * (a1 + a2 * a3);
    M[3] = k * (a1 + a2 * a3);
    M[4] = -k * (a2 - 1) * (a2 + a1 * a3);
    M[5] = -k * a3 * (a1 * a3 + a3 * a3 + a2 - 1);
    M[6] = k * (a1 * a1 + a2 + a1 * a3 - a2 * a2);
    M[7] = k * (a1 * a2 + a2 * a2 * a3 - a1 * a3 * a3 - a3 * a3 * a3 - a2 * a3 + a3);
    M[8] = M[2];
  }
  // x: the line (floats); the result replaces it.
  void line(float* x, std::int64_t n, unsigned int order, bool bc) const {
    const double sum = B * B;
    // The three extra places in front hold the outputs before the line. They start at 0, so the
    // recursions and the M products can reach back to index -3 even when the line has one value.
    std::vector<double> y(n + 3), w(n + 3);  // y[i + 3] is y(i)
    auto Y = [&](std::int64_t i) -> double& { return y[i + 3]; };
    if (order == 0) {
      // The last input is read here because the forward loop overwrites x[n - 1].
      const double iplus = bc ? x[n - 1] : 0;
      Y(-1) = Y(-2) = Y(-3) = bc ? x[0] / B : 0;
      for (std::int64_t i = 0; i < n; ++i) {
        // The feedback uses the unrounded doubles in y, while the backward pass below reads the
        // floats stored in x. Bit-for-bit agreement depends on this mixture.
        Y(i) = x[i] + a1 * Y(i - 1) + a2 * Y(i - 2) + a3 * Y(i - 3);
        x[i] = static_cast<float>(Y(i));
      }
      // uplus and vplus are the levels the two unscaled passes settle to if the last input goes on
      // for ever. On a constant line of c, uplus is c / B, the differences u0 to u2 are 0 and w0
      // is B^2 * c / B^2 = c.
      const double uplus = iplus / (1 - a1 - a2 - a3), vplus = uplus / (1 - a1 - a2 - a3);
      const double u0 = Y(n - 1) - uplus, u1 = Y(n - 2) - uplus, u2 = Y(n - 3) - uplus;
      // w0, w1 and w2 are the backward outputs at n - 1, n and n + 1, so the loop can start at n -
      // 2 with a full history.
      double w0 = sum * (M[0] * u0 + M[1] * u1 + M[2] * u2 + vplus);
      double w1 = sum * (M[3] * u0 + M[4] * u1 + M[5] * u2 + vplus);
      double w2 = sum * (M[6] * u0 + M[7] * u1 + M[8] * u2 + vplus);
      x[n - 1] = static_cast<float>(w0);
      for (std::int64_t i = n - 2; i >= 0; --i) {
        const double v = sum * static_cast<double>(x[i]) + a1 * w0 + a2 * w1 + a3 * w2;
        x[i] = static_cast<float>(v);
        w2 = w1; w1 = w0; w0 = v;
      }
      return;
    }
    std::vector<float> in(x, x + n);
    const double b0 = bc ? in[0] : 0;
    // Left of the line the first value is repeated with bc, and 0 is read without it. No
    // right-hand rule is needed, since the forward loop stops at n - 2 and reads X(i + 1) at most.
    auto X = [&](std::int64_t i) -> double { return i < 0 ? b0 : in[i]; };
    for (std::int64_t i = 0; i + 1 < n; ++i) {
      // Each order splits its differences between the passes. Order 1 takes a central difference
      // here and none later, order 2 a one-sided difference in each pass, and order 3 a second
      // difference here and a central one later.
      double d = order == 1 ? (X(i + 1) - X(i - 1)) / 2 : order == 2 ? X(i) - X(i - 1)
                                                                     : X(i + 1) - 2 * X(i) + X(i - 1);
      Y(i) = d + a1 * Y(i - 1) + a2 * Y(i - 2) + a3 * Y(i - 3);
      x[i] = static_cast<float>(Y(i));
    }
    // The forward pass ended at n - 2, so the start values come from there and no settled level is
    // added. With one value all three outputs read are the zeros in front of the line.
    double w0 = sum * (M[0] * Y(n - 2) + M[1] * Y(n - 3) + M[2] * Y(n - 4));
    double w1 = sum * (M[3] * Y(n - 2) + M[4] * Y(n - 3) + M[5] * Y(n - 4));
    double w2 = sum * (M[6] * Y(n - 2) + M[7] * Y(n - 3) + M[8] * Y(n - 4));
    x[n - 1] = static_cast<float>(w0);
    // The causal results as stored; the differences at n - 2 and n - 3 read
    // the two last input values in place of the missing causal results.
    const std::vector<float> yc(x, x + n);
    for (std::int64_t p = n - 2; p >= 1; --p) {
      // With n = 6, p = 4 takes in[4] as next and in[5] as cur, p = 3 takes in[5] as next and
      // yc[3] as cur, and from p = 2 down both come from yc. The copy yc is needed because x[p +
      // 1] already holds a final result.
      const double next = p == n - 2 ? in[n - 2] : p == n - 3 ? in[n - 1] : yc[p + 1];
      const double cur = p == n - 2 ? in[n - 1] : yc[p];
      double d;
      if (order == 1) d = yc[p];
      else if (order == 2) d = next - cur;
      else d = (next - yc[p - 1]) / 2;
      const double v = sum * d + a1 * w0 + a2 * w1 + a3 * w2;
      x[p] = static_cast<float>(v);
      w2 = w1; w1 = w0; w0 = v;
    }
    // The backward loop stops at 1, and position 0 is set to 0 whatever the order or boundary. For
    // a line of one value this also replaces w0.
    x[0] = 0;
  }
};

}  // namespace

TEST(Deriche, MatchesOneLineRecursionBitForBit) {
  for_each_kernel_form([&] {
    const Kelm<float> img = random_image(37, 19, 5, 3, 1);
    for (char axis : { 'x', 'y', 'z', 'c' })
      for (unsigned int order = 0; order <= 2; ++order)
        for (bool bc : { false, true }) {
          const float sigma = 2.5f;
          const deriche_ref<float> ref(sigma, order);
          // The reference runs in float, since a wider type would round differently and break the
          // bitwise comparison.
          const Kelm<float> expected = by_lines<float>(img, axis, [&](float* l, std::uint64_t n) { ref.line(l, n, bc); });
          Kelm<float> res(img);
          res.deriche(sigma, order, axis, bc);
          EXPECT_TRUE(identical(res, expected)) << axis << " order " << order << " bc " << bc;
        }
    // Wide rows: lines filtered where they lie, in groups and remainders.
    const Kelm<float> wide = random_image(300, 9, 3, 2, 2);
    for (char axis : { 'x', 'y', 'z', 'c' }) {
      const deriche_ref<float> ref(7.0f, 0);
      const Kelm<float> expected = by_lines<float>(wide, axis, [&](float* l, std::uint64_t n) { ref.line(l, n, true); });
      Kelm<float> res(wide);
      EXPECT_TRUE(identical(res.deriche(7.0f, 0, axis, true), expected)) << axis;
    }
  });
}

TEST(Deriche, CloseToDoublePrecision) {
  const Kelm<float> img = random_image(64, 3, 1, 1, 3);
  for (unsigned int order = 0; order <= 2; ++order) {
    const deriche_ref<double> ref(3.0, order);
    // Both sides use the same formulas, so the tolerance measures the rounding gathered by the
    // float recursion.
    const Kelm<float> expected = by_lines<double>(img, 'x', [&](double* l, std::uint64_t n) { ref.line(l, n, true); });
    Kelm<float> res(img);
    res.deriche(3.0f, order, 'x', true);
    EXPECT_LT(max_difference(res, expected), 2e-5) << order;
  }
}

TEST(Deriche, GaussianLikeImpulseResponse) {
  // Order 0 keeps the mean; the response to an impulse samples
  // k*(a*|x| + 1)*exp(-a*|x|) with a = 1.695/sigma, whose variance is 4/a^2
  // (1.39 sigma^2).
  for (float sigma : { 2.0f, 5.0f, 12.0f }) {
    // The impulse lies 200 positions from either end. Even for sigma 12, where a is 0.14125, the
    // response has decayed by about exp(-28) there, so the cut-off tails do not affect the
    // moments.
    Kelm<float> img(401, 1, 1, 1, 0.0f);
    img[200] = 1;
    img.deriche(sigma, 0, 'x', false);
    double s = 0, m2 = 0;
    for (int x = 0; x < 401; ++x) {
      s += img[x];
      m2 += img[x] * double(x - 200) * (x - 200);
    }
    EXPECT_NEAR(s, 1, 1e-4) << sigma;
    const double a = 1.695 / sigma;
    // For sigma 2, a is 0.8475 and the expected variance about 5.57, with a tolerance of 0.08.
    EXPECT_NEAR(m2 / s, 4 / (a * a), 0.02 * sigma * sigma) << sigma;
  }
}

TEST(Deriche, ArgumentRules) {
  const Kelm<float> img = random_image(20, 40, 1, 2, 4);
  // Order 0 below 0.1 changes nothing; orders 1 and 2 use 0.1.
  for (float sigma : { 0.0f, 0.05f, -0.0f }) {
    Kelm<float> r(img);
    EXPECT_TRUE(identical(r.deriche(sigma, 0, 'x', true), img));
  }
  Kelm<float> a(img), b(img);
  EXPECT_TRUE(identical(a.deriche(0.05f, 1, 'y', true), b.deriche(0.1f, 1, 'y', true)));
  // Percentages of the filtered axis; axis letters.
  Kelm<float> p(img), q(img);
  // The axis y has 40 values, so -50 means 50 percent of 40, a sigma of 20.
  EXPECT_TRUE(identical(p.deriche(-50, 0, 'y', true), q.deriche(20, 0, 'y', true)));
  Kelm<float> u(img), v(img), w(img), x(img);
  EXPECT_TRUE(identical(u.deriche(1.5f, 0, 'w', true), v.deriche(1.5f, 0, 'c', true)));
  EXPECT_TRUE(identical(w.deriche(1.5f, 0, 'X', false), x.deriche(1.5f, 0, 'x', false)));
  // Order 3: silent on an empty image, an error otherwise, image unchanged.
  Kelm<float> empty;
  EXPECT_NO_THROW(empty.deriche(2, 3, 'x', true));
  Kelm<float> r(img);
  // FAIL() makes a call that returns normally fail the test; the comparison after the handler then
  // shows that the error came before any value was changed.
  try {
    r.deriche(2, 3, 'x', true);
    FAIL();
  } catch (const KelmArgumentException& e) {
    EXPECT_NE(std::string(e.what()).find("deriche(): Invalid specified filter order 3 (should be { 0=smoothing | "
                                         "1=1st-derivative | 2=2nd-derivative })."),
              std::string::npos)
        << e.what();
  }
  EXPECT_TRUE(identical(r, img));
}

TEST(Deriche, ConstantAndShortLines) {
  Kelm<float> c(50, 1, 1, 1, 3.0f);
  c.deriche(4, 0, 'x', true);
  for (int x = 0; x < 50; ++x) EXPECT_NEAR(c[x], 3.0f, 1e-5);
  for (unsigned int order : { 1u, 2u }) {
    Kelm<float> d(50, 1, 1, 1, 3.0f);
    d.deriche(4, order, 'x', true);
    for (int x = 0; x < 50; ++x) EXPECT_NEAR(d[x], 0.0f, 1e-5) << order;
  }
  // One value: a0*x without boundary, unchanged with it.
  const deriche_ref<float> ref(2.0f, 0);
  Kelm<float> one(1, 1, 1, 1, 5.0f);
  one.deriche(2, 0, 'x', false);
  // Without a boundary the backward pass adds nothing to a single value, so only a0 remains. With
  // it the two settled values coefp * 5 and coefn * 5 add up to 5.
  EXPECT_FLOAT_EQ(one[0], ref.a0 * 5.0f);
  Kelm<float> kept(1, 1, 1, 1, 5.0f);
  EXPECT_NEAR(kept.deriche(2, 0, 'x', true)[0], 5.0f, 1e-5);
}

TEST(VanVliet, MatchesOneLineRecursionBitForBit) {
  for_each_kernel_form([&] {
    // The short axes matter as well: two channels give lines of two values, where the derivative
    // orders skip the backward loop entirely, and depths 3 and 4 reach the special cases near the
    // end of the line.
    for (const Kelm<float>& img : { random_image(29, 21, 4, 2, 5), random_image(290, 7, 3, 2, 6) })
    for (char axis : { 'x', 'y', 'z', 'c' })
      for (unsigned int order = 0; order <= 3; ++order)
        for (bool bc : { false, true }) {
          // The two sigmas lie on either side of 3.556, so both formulas for q are used.
          const float sigma = order ? 1.7f : 4.2f;
          const vanvliet_ref ref(sigma);
          Kelm<float> expected(img);
          const axis_walk walk(expected, axis);
          std::vector<float> line(walk.n);
          for (std::uint64_t start : walk.starts) {
            for (std::uint64_t m = 0; m < walk.n; ++m) line[m] = expected[start + m * walk.stride];
            ref.line(line.data(), static_cast<std::int64_t>(walk.n), order, bc);
            for (std::uint64_t m = 0; m < walk.n; ++m) expected[start + m * walk.stride] = line[m];
          }
          Kelm<float> res(img);
          res.vanvliet(sigma, order, axis, bc);
          EXPECT_TRUE(identical(res, expected)) << axis << " order " << order << " bc " << bc;
          // The one-line member on a strided line gives the same.
          if (axis == 'y') {
            Kelm<float> one(img);
            const double filter[4] = { ref.B, ref.a1, ref.a2, ref.a3 };
            // Each call filters one column of the first slice and channel: it starts at pixel x of
            // the top row and steps by the width. The comparison below covers just that plane.
            for (unsigned int x = 0; x < one.width; ++x)
              Kelm<float>::recursive_filter_line(one.data + x, filter, one.height, one.width, order, bc);
            for (unsigned int x = 0; x < one.width; ++x)
              for (unsigned int y = 0; y < one.height; ++y)
                ASSERT_TRUE(same_bits(one(x, y), expected(x, y))) << order << " " << x << "," << y;
          }
        }
  });
}

TEST(VanVliet, ImpulseResponseGoldenValues) {
  // Response to an impulse in the middle of 601 zeros: sum, variance, peak
  // and value 10 positions away, from a double-precision evaluation of the
  // two recursions (the impulse lies far enough from the ends for their
  // start states not to matter).
  const struct {
    float sigma;
    // The variances belong to the recursion and not to an ideal Gaussian: sigma 10 gives about 119
    // where sigma^2 is 100.
    double sum, variance, peak, at10;
  } cases[] = {
    { 1.0f, 1, 1.337758141, 0.4322705661, 6.291170575e-07 },
    { 3.0f, 1, 10.77288138, 0.1370004407, 0.001758900828 },
    { 10.0f, 1, 119.0491174, 0.04008939507, 0.02339498394 },
  };
  for (const auto& c : cases) {
    Kelm<float> img(601, 1, 1, 1, 0.0f);
    img[300] = 1;
    img.vanvliet(c.sigma, 0, 'x', false);
    double s = 0, m2 = 0;
    for (int x = 0; x < 601; ++x) {
      s += img[x];
      m2 += img[x] * double(x - 300) * (x - 300);
    }
    EXPECT_NEAR(s, c.sum, 1e-5) << c.sigma;
    // The tolerance is relative, about 0.012 for sigma 10, because the variance grows with the
    // square of sigma.
    EXPECT_NEAR(m2 / s, c.variance, 1e-4 * c.variance) << c.sigma;
    EXPECT_NEAR(img[300], c.peak, 1e-6) << c.sigma;
    EXPECT_NEAR(img[310], c.at10, 1e-6) << c.sigma;
  }
}

TEST(VanVliet, ArgumentRulesAndShortLines) {
  const Kelm<float> img = random_image(300, 6, 1, 1, 6);
  for (float sigma : { 0.0f, 0.3f }) {
    Kelm<float> r(img);
    EXPECT_TRUE(identical(r.vanvliet(sigma, 0, 'x', true), img));
  }
  Kelm<float> a(img), b(img);
  // Derivative orders raise a small sigma to 0.5, whereas order 0 above leaves the image as it is.
  EXPECT_TRUE(identical(a.vanvliet(0.2f, 2, 'x', true), b.vanvliet(0.5f, 2, 'x', true)));
  Kelm<float> p(img), q(img);
  // Ten percent of the 300 values along x is a sigma of 30.
  EXPECT_TRUE(identical(p.vanvliet(-10, 0, 'x', true), q.vanvliet(30, 0, 'x', true)));
  Kelm<float> o4(img);
  // An order above 3 is ignored without an error, unlike the invalid order in deriche().
  EXPECT_TRUE(identical(o4.vanvliet(3, 4, 'x', true), img));
  // Constant lines stay; derivatives start with 0.
  Kelm<float> c(40, 1, 1, 1, 2.0f);
  c.vanvliet(5, 0, 'x', true);
  for (int x = 0; x < 40; ++x) EXPECT_NEAR(c[x], 2.0f, 1e-5);
  for (unsigned int order = 1; order <= 3; ++order) {
    Kelm<float> d(img);
    d.vanvliet(2, order, 'x', true);
    for (unsigned int y = 0; y < d.height; ++y) EXPECT_EQ(d(0, y), 0.0f);
    // One value: 0. Two values: position 1 is sum*M0*y[0], position 0 is 0.
    Kelm<float> one(1, 1, 1, 1, 4.0f);
    EXPECT_EQ(one.vanvliet(2, order, 'x', true)[0], 0.0f);
    Kelm<float> two(2, 1, 1, 1);
    two[0] = 1; two[1] = 5;
    const vanvliet_ref ref(2);
    // The only forward output for the values 1 and 5, with the 1 repeated to the left: order 1
    // gives (5 - 1) / 2 = 2, order 2 gives 1 - 1 = 0 and order 3 gives 5 - 2 + 1 = 4. The outputs
    // before it are 0, which leaves M[0] as the only matrix entry that counts.
    const double y0 = order == 1 ? (5.0 - 1.0) / 2 : order == 2 ? 0.0 : 5.0 - 2.0 + 1.0;
    two.vanvliet(2, order, 'x', true);
    EXPECT_EQ(two[0], 0.0f);
    EXPECT_FLOAT_EQ(two[1], static_cast<float>(ref.B * ref.B * ref.M[0] * y0)) << order;
  }
}

// Linear resize and the pass frame of the interpolating modes: running
// positions, the step by boundary code, truncation per pass, the fallbacks
// of shrinking axes and axes of size 1, and results that own their buffers.
#include "kelm/core/simd.h"
#include "resize_test_helpers.h"

using namespace kelm_library;
using namespace resize_test;

namespace {
template<typename T> std::vector<double> grown(const std::vector<double>& v, unsigned int n, unsigned int bc,
                                               int interpolation = 3, char axis = 'x') {
  const Kelm<T> src = line<T>(v, axis);
  const unsigned int s[4] = { axis == 'x' ? n : 1, axis == 'y' ? n : 1, axis == 'z' ? n : 1, axis == 'c' ? n : 1 };
  return values(src.get_resize(s[0], s[1], s[2], s[3], interpolation, bc, 0.3f, 0.6f, 1, 0));
}
}  // namespace

TEST(ResizeLinear, EightBitAndSixteenBitLines) {
  for (const char axis : {'x', 'y', 'z', 'c'}) {
    EXPECT_EQ(grown<unsigned char>({0, 255}, 8, 0, 3, axis), (std::vector<double>{0, 36, 72, 109, 145, 182, 218, 254}));
    EXPECT_EQ(grown<unsigned char>({10, 20, 30}, 5, 0, 3, axis), (std::vector<double>{10, 15, 20, 25, 30}));
    EXPECT_EQ(grown<unsigned char>({10, 20, 30}, 5, 1, 3, axis), (std::vector<double>{10, 16, 22, 27, 30}));
  }
  EXPECT_EQ(grown<float>({0, 255}, 8, 0).back(), 255);
  for (const unsigned int bc : {1u, 2u, 3u, 7u, 4294967295u})
    EXPECT_EQ(grown<unsigned char>({0, 255}, 8, bc), (std::vector<double>{0, 63, 127, 191, 255, 255, 255, 255}));
  EXPECT_EQ(grown<char>({-10, -20}, 4, 0), (std::vector<double>{-10, -13, -16, -20}));
  EXPECT_EQ(grown<unsigned char>({10, 20, 30}, 4, 0, 3, 'c'), (std::vector<double>{10, 16, 23, 30}));
  EXPECT_EQ(grown<unsigned short>({0, 65535}, 3, 0), (std::vector<double>{0, 32767, 65535}));
}

TEST(ResizeLinear, WideTypes) {
  EXPECT_EQ(grown<int>({0, 0, 10}, 7, 0), (std::vector<double>{0, 0, 0, 0, 3, 6, 9}));
  for (const unsigned int bc : {1u, 2u, 3u})
    EXPECT_EQ(grown<int>({0, 10, 20}, 7, bc), (std::vector<double>{0, 4, 8, 12, 17, 20, 20}));
  EXPECT_EQ(grown<int>({3, 3}, 11, 1), (std::vector<double>{3, 2, 3, 3, 3, 3, 3, 3, 3, 3, 3}));
  EXPECT_EQ(grown<int>({-10, 0}, 4, 0), (std::vector<double>{-10, -6, -3, 0}));
  EXPECT_EQ(grown<unsigned int>({4294967295.0, 4294967295.0}, 3, 0), std::vector<double>(3, 4294967295.0));
  const uint64 p53 = 9007199254740993ULL;
  Kelm<uint64> u(2, 1, 1, 1, p53);
  Kelm<int64> s(2, 1, 1, 1, static_cast<int64>(p53));
  for (unsigned int k = 0; k < 3; ++k) {
    EXPECT_EQ(u.get_resize(3, 1, 1, 1, 3)[k], 9007199254740992ULL);
    EXPECT_EQ(s.get_resize(3, 1, 1, 1, 3)[k], 9007199254740992LL);
  }
  // Near the top of the 64-bit ranges a value reads as 2^63 or 2^64 in double;
  // the stored value saturates instead of wrapping.
  Kelm<int64> top(2, 1, 1, 1, 9223372036854775807LL);
  Kelm<uint64> utop(2, 1, 1, 1, 18446744073709551615ULL);
  for (unsigned int k = 0; k < 3; ++k) {
    EXPECT_EQ(top.get_resize(3, 1, 1, 1, 3)[k], 9223372036854775807LL);
    EXPECT_EQ(utop.get_resize(3, 1, 1, 1, 3)[k], 18446744073709551615ULL);
  }
  // A uint64 value above 2^63 is interpolated as an unsigned number.
  Kelm<uint64> hi(2, 1, 1, 1);
  hi[0] = 10000000000000000000ULL; hi[1] = 12000000000000000000ULL;
  EXPECT_EQ(hi.get_resize(3, 1, 1, 1, 3)[1], 11000000000000000000ULL);
}

TEST(ResizeLinear, FloatingValues) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_TRUE(same_values(grown<float>({0, inf}, 3, 0), {NAN, inf, NAN}));
  EXPECT_TRUE(same_values(grown<double>({1, inf}, 3, 0), {NAN, inf, NAN}));
  // 1/3 steps in double, stored as the nearest float.
  EXPECT_EQ(grown<float>({0, 1}, 4, 0), (std::vector<double>{0, static_cast<double>(static_cast<float>(1.0 / 3)),
                                                             static_cast<double>(static_cast<float>(1.0 / 3 + 1.0 / 3)),
                                                             1}));
}

TEST(ResizeLinear, PassFrame) {
  // Width 1 grows by repetition, shrinking axes are averaged, only changed
  // axes are passed.
  const Kelm<int> one(1, 1, 1, 1, 5);
  EXPECT_EQ(values(one.get_resize(3, 2, 1, 1, 3)), std::vector<double>(6, 5));
  const Kelm<int> col = image<int>({1, 2, 3}, 1, 3);
  EXPECT_EQ(values(col.get_resize(2, 3, 1, 1, 3)), (std::vector<double>{1, 1, 2, 2, 3, 3}));
  EXPECT_EQ(grown<int>({0, 10, 20, 30}, 1, 0), (std::vector<double>{15}));
  Kelm<float> sq(4, 4, 1, 1);
  for (int k = 0; k < 16; ++k) sq[k] = static_cast<float>(k * k % 11);
  const Kelm<float> wide = sq.get_resize(8, 4, 1, 1, 3, 1);
  EXPECT_EQ(values(sq.get_resize(8, 2, 1, 1, 3, 1)), values(wide.get_resize(8, 2, 1, 1, 2)));
  // Enlarging along x and y interpolates the truncated x results.
  const Kelm<unsigned char> two = image<unsigned char>({0, 1, 2, 3}, 2, 2);
  const Kelm<unsigned char> via_x = two.get_resize(4, 2, 1, 1, 3);
  EXPECT_EQ(values(two.get_resize(4, 4, 1, 1, 3)), values(via_x.get_resize(4, 4, 1, 1, 3)));
  // The result owns a new buffer, also for a shared source and one changed axis.
  double buf[3] = { 1, 2, 3 };
  const Kelm<double> shared(buf, 1, 1, 1, 3, true);
  const Kelm<double> r = shared.get_resize(1, 1, 1, 5, 3);
  EXPECT_FALSE(r.is_shared);
  EXPECT_NE(r.data, buf);
  EXPECT_EQ(values(r), (std::vector<double>{1, 1.5, 2, 2.5, 3}));
  // The centering factors play no part.
  EXPECT_EQ(values(sq.get_resize(7, 9, 1, 1, 3, 0, 0, 0)), values(sq.get_resize(7, 9, 1, 1, 3, 0, 1, 0.5f)));
}

namespace {
// Reference of the separable modes on float images, written from the rules
// value by value: one pass per axis, each value computed on its own.
struct reference_image {
  unsigned int s[4];
  std::vector<float> v;
  float& at(const unsigned int* p) { return v[p[0] + s[0] * (p[1] + s[1] * (p[2] + static_cast<std::size_t>(s[2]) * p[3]))]; }
};
float ref_lanczos(float u) {
  if (u <= -2 || u >= 2) return 0;
  if (u == 0) return 1;
  const float x = u * 3.1415927f, h = x * 0.5f;
  return (std::sin(h) * std::sin(x)) / (h * x);
}
float ref_clamp(double v) {
  const double F = 3.4028234663852886e38;
  return v < -F ? -3.4028234663852886e38f : v >= F ? 3.4028234663852886e38f : static_cast<float>(v);
}
reference_image ref_pass(const reference_image& in, int a, unsigned int n, int mode, unsigned int bc) {
  reference_image out = in;
  out.s[a] = n;
  out.v.assign(static_cast<std::size_t>(out.s[0]) * out.s[1] * out.s[2] * out.s[3], 0.0f);
  const unsigned int old = in.s[a];
  // Positions of a growing pass.
  std::vector<unsigned int> k(n);
  std::vector<double> t(n);
  if (n > old && old > 1) {
    const double step = bc ? double(old) / n : (double(old) - 1) / double(n - 1);
    double p = 0;
    for (unsigned int i = 0; i < n; ++i) {
      k[i] = static_cast<unsigned int>(p);
      t[i] = p - k[i];
      p = p + step < old - 1 ? p + step : old - 1;
    }
  }
  unsigned int q[4];
  for (q[3] = 0; q[3] < out.s[3]; ++q[3])
    for (q[2] = 0; q[2] < out.s[2]; ++q[2])
      for (q[1] = 0; q[1] < out.s[1]; ++q[1])
        for (q[0] = 0; q[0] < out.s[0]; ++q[0]) {
          unsigned int r[4] = { q[0], q[1], q[2], q[3] };
          auto src = [&](long long j) {
            r[a] = static_cast<unsigned int>(j < 0 ? 0 : j >= old ? old - 1 : j);
            return static_cast<double>(const_cast<reference_image&>(in).at(r));
          };
          const unsigned int i = q[a];
          const long long ki = k[i];
          float value;
          if (old == 1) {
            value = static_cast<float>(src(0));
          } else if (n < old || mode == 2) {
            float acc = 0;
            for (unsigned long long s2 = 0; s2 < old; ++s2) {
              const unsigned long long b = std::max(s2 * n, 1ULL * i * old), e = std::min((s2 + 1) * n, (i + 1ULL) * old);
              if (e > b) acc = acc + static_cast<float>(src(s2)) * static_cast<float>(e - b);
            }
            value = acc / static_cast<float>(old);
          } else if (mode == 3) {
            value = static_cast<float>(src(ki + 1) * t[i] + src(ki) * (1.0 - t[i]));
          } else if (mode == 5) {
            const double A = src(ki - 1), B = src(ki), C = src(ki + 1), D = src(ki + 2), u = t[i];
            const double u2 = u * u, u3 = u2 * u;
            const double c2 = ((-5 * B + 2 * A) + 4 * C) - D, c3 = ((3 * B - A) - 3 * C) + D;
            value = ref_clamp(((c3 * u3) + ((c2 * u2) + (C - A) * u)) * 0.5 + B);
          } else {
            const double u = t[i];
            const double w[5] = { ref_lanczos(float(u + 2)), ref_lanczos(float(u + 1)), ref_lanczos(float(u)),
                                  ref_lanczos(float(u - 1)), ref_lanczos(float(u - 2)) };
            const double num = (((src(ki - 1) * w[1] + src(ki - 2) * w[0]) + src(ki) * w[2]) + src(ki + 1) * w[3]) +
                               src(ki + 2) * w[4];
            value = ref_clamp(num / (((w[2] + w[1]) + w[3]) + w[4]));
          }
          out.at(q) = value;
        }
  return out;
}
}  // namespace

TEST(ResizeSeparable, FloatImagesMatchTheValueByValueRules) {
  // The AVX2 form where the processor has it, then the base form.
  for (const bool base : { false, true }) {
    struct form_scope {
      explicit form_scope(bool b) { kelm::simd::base_form_only() = b; }
      ~form_scope() { kelm::simd::base_form_only() = false; }
    } scope(base);
    // Sizes that reach every path of the float passes: strips of rows with a
    // short last strip, widths that are not multiples of four, both axes at
    // once, and the z and c passes.
    const unsigned int shapes[][8] = {
      {37, 21, 1, 2, 53, 45, 1, 2}, {37, 21, 1, 2, 19, 8, 1, 2},  {40, 33, 1, 1, 83, 17, 1, 1},
      {23, 34, 1, 3, 11, 70, 1, 3}, {18, 5, 3, 2, 18, 5, 7, 4},   {6, 17, 2, 1, 13, 17, 1, 1},
      {35, 1, 1, 1, 70, 1, 1, 1},   {1, 40, 1, 1, 7, 81, 1, 1},   {70, 30, 1, 2, 35, 15, 1, 2},
      {34, 20, 1, 1, 17, 41, 1, 1}, {66, 9, 2, 1, 33, 9, 2, 1},
    };
    for (const auto& sh : shapes) {
      reference_image img;
      for (int a = 0; a < 4; ++a) img.s[a] = sh[a];
      img.v.resize(static_cast<std::size_t>(sh[0]) * sh[1] * sh[2] * sh[3]);
      for (std::size_t i = 0; i < img.v.size(); ++i)
        img.v[i] = static_cast<float>((i * 2654435761u) % 1000) * 0.37f - 120.0f + ((i % 7 == 3) ? 1000.0f : 0.0f);
      Kelm<float> src(sh[0], sh[1], sh[2], sh[3]);
      std::memcpy(src.data, img.v.data(), img.v.size() * sizeof(float));
      for (const int mode : {2, 3, 5, 6})
        for (const unsigned int bc : {0u, 1u}) {
          reference_image r = img;
          for (int a = 0; a < 4; ++a)
            if (sh[4 + a] != r.s[a]) r = ref_pass(r, a, sh[4 + a], mode, bc);
          const Kelm<float> got = src.get_resize(sh[4], sh[5], sh[6], sh[7], mode, bc);
          ASSERT_EQ(got.size(), r.v.size());
          for (std::size_t i = 0; i < r.v.size(); ++i)
            ASSERT_EQ(got[i], r.v[i]) << "base form " << base << " mode " << mode << " bc " << bc << " shape " << sh[0]
                                      << "x" << sh[1] << " at " << i;
        }
    }
  }
}

TEST(ResizeSeparable, LargeFloatResultsMatchTheValueByValueRules) {
  // A result of more than 32 MiB (its buffer handled as a large one) at the
  // widest vector form, with rows that are no multiple of the vector width:
  // its values stay those of the rules.
  const unsigned int sw = 1450, sh = 1500, tw = 2 * sw, th = 2 * sh;
  reference_image img;
  img.s[0] = sw; img.s[1] = sh; img.s[2] = 1; img.s[3] = 1;
  img.v.resize(static_cast<std::size_t>(sw) * sh);
  for (std::size_t i = 0; i < img.v.size(); ++i)
    img.v[i] = static_cast<float>((i * 2654435761u) % 1000) * 0.37f - 120.0f + ((i % 7 == 3) ? 1000.0f : 0.0f);
  Kelm<float> src(sw, sh, 1, 1);
  std::memcpy(src.data, img.v.data(), img.v.size() * sizeof(float));
  for (const int mode : {3, 5}) {
    const reference_image r = ref_pass(ref_pass(img, 0, tw, mode, 0), 1, th, mode, 0);
    const Kelm<float> got = src.get_resize(tw, th, 1, 1, mode, 0);
    ASSERT_EQ(got.size(), r.v.size());
    std::size_t bad = 0;
    for (std::size_t i = 0; i < r.v.size(); ++i)
      if (got[i] != r.v[i] && !bad++) ADD_FAILURE() << "mode " << mode << " at " << i;
    EXPECT_EQ(bad, 0u) << "mode " << mode;
  }
}

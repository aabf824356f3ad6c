// Area-average resize: exact overlap weights along each changed axis, the
// float or double accumulator, truncation after every pass, long lines,
// and the saturation at the top of the integer ranges.
#include "kelm/geometry/resize_types.h"
#include "resize_test_helpers.h"

using namespace kelm_library;
using namespace resize_test;

namespace {
// Reference of one pass over a line, from the closed form: target t is the
// sum over increasing s of overlap(s, t) * v(s), in the accumulator type A,
// divided by old.
template<typename A, typename T> std::vector<A> reference_line(const std::vector<T>& v, std::uint64_t n) {
  const std::uint64_t m = v.size();
  std::vector<A> out(n);
  for (std::uint64_t t = 0; t < n; ++t) {
    A acc = 0;
    for (std::uint64_t s = (t * m) / n; s < m; ++s) {
      const std::uint64_t b = std::max(s * n, t * m), e = std::min((s + 1) * n, (t + 1) * m);
      if (e <= b) break;
      acc = acc + static_cast<A>(v[s]) * static_cast<A>(e - b);
    }
    out[t] = acc / static_cast<A>(m);
  }
  return out;
}
}  // namespace

TEST(ResizeAverage, FloatRows) {
  struct { std::vector<double> v; unsigned int n; std::vector<double> want; } cases[] = {
    {{1, 2, 3, 4}, 2, {1.5, 3.5}},
    {{1, 2}, 3, {1, 1.5, 2}},
    {{0, 3, 6}, 2, {1, 5}},
    {{10, 20, 30}, 5, {10, static_cast<double>(40.0f / 3.0f), 20, static_cast<double>(80.0f / 3.0f), 30}},
    {{10, 20, 30, 40, 50}, 3, {14, 30, 46}},
    {{7}, 4, {7, 7, 7, 7}},
    {{1, 2, 4}, 1, {static_cast<double>(7.0f / 3.0f)}},
  };
  for (const auto& k : cases)
    for (const char axis : {'x', 'y', 'z', 'c'}) {
      const Kelm<float> src = line<float>(k.v, axis);
      const unsigned int s[4] = { axis == 'x' ? k.n : 1, axis == 'y' ? k.n : 1, axis == 'z' ? k.n : 1,
                                  axis == 'c' ? k.n : 1 };
      EXPECT_EQ(values(src.get_resize(s[0], s[1], s[2], s[3], 2, 3, 1, 1, 1, 1)), k.want) << axis;
    }
  EXPECT_EQ(static_cast<float>(40.0 / 3.0), 40.0f / 3.0f);
}

TEST(ResizeAverage, IntegerTypesTruncateAfterEveryPass) {
  EXPECT_EQ(values(line<unsigned char>({0, 1}).get_resize(3, 1, 1, 1, 2)), (std::vector<double>{0, 0, 1}));
  EXPECT_EQ(values(line<char>({-1, -2}).get_resize(1, 1, 1, 1, 2)), (std::vector<double>{-1}));
  EXPECT_EQ(values(line<int>({1, 2, 3, 4}).get_resize(2, 1, 1, 1, 2)), (std::vector<double>{1, 3}));
  EXPECT_EQ(values(line<double>({1, 2, 3, 4}).get_resize(2, 1, 1, 1, 2)), (std::vector<double>{1.5, 3.5}));
  EXPECT_EQ(values(line<int>({10, 20}).get_resize(3, 1, 1, 1, 2)), (std::vector<double>{10, 15, 20}));
  // 2x2 with rows (1, 2) and (2, 3) to 1x1: the x pass gives 1.5 and 2.5,
  // stored as 1 and 2, then the y pass 1.5, stored as 1.
  const std::vector<double> v = { 1, 2, 2, 3 };
  EXPECT_EQ(values(image<unsigned char>(v, 2, 2).get_resize(1, 1, 1, 1, 2)), (std::vector<double>{1}));
  EXPECT_EQ(values(image<int>(v, 2, 2).get_resize(1, 1, 1, 1, 2)), (std::vector<double>{1}));
  EXPECT_EQ(values(image<unsigned short>(v, 2, 2).get_resize(1, 1, 1, 1, 2)), (std::vector<double>{1}));
  EXPECT_EQ(values(image<float>(v, 2, 2).get_resize(1, 1, 1, 1, 2)), (std::vector<double>{2}));
  EXPECT_EQ(values(image<double>(v, 2, 2).get_resize(1, 1, 1, 1, 2)), (std::vector<double>{2}));
  // Only the spectrum changes: the mean of the channels at each position.
  Kelm<short> rgb(2, 1, 1, 3);
  const short c[6] = { 1, -5, 2, -6, 4, -8 };
  for (int k = 0; k < 6; ++k) rgb[k] = c[k];
  EXPECT_EQ(values(rgb.get_resize(-100, -100, -100, 1, 2)), (std::vector<double>{2, -6}));
  // A constant image stays constant while its sums are exact.
  const Kelm<unsigned char> white(65793, 1, 1, 1, 255);
  EXPECT_EQ(values(white.get_resize(1000, 1, 1, 1, 2)), std::vector<double>(1000, 255));
  // A one-axis request (as the interpolating modes make) runs one pass.
  Kelm<unsigned char> block(5, 3, 1, 1);
  for (int k = 0; k < 15; ++k) block[k] = static_cast<unsigned char>(k);
  EXPECT_EQ(values(block.get_resize(5, 2, 1, 1, 2)), (std::vector<double>{1, 2, 3, 4, 5, 8, 9, 10, 11, 12}));
}

TEST(ResizeAverage, AccumulatorPrecision) {
  // Values pass through float (32-bit types) or double (64-bit types).
  EXPECT_EQ(values(Kelm<int>(1, 1, 1, 1, 16777217).get_resize(2, 1, 1, 1, 2)),
            (std::vector<double>{16777216, 16777216}));
  EXPECT_EQ(Kelm<uint64>(1, 1, 1, 1, 9007199254740993ULL).get_resize(2, 1, 1, 1, 2)[1], 9007199254740992ULL);
  EXPECT_EQ(Kelm<int64>(1, 1, 1, 1, 9007199254740993LL).get_resize(2, 1, 1, 1, 2)[0], 9007199254740992LL);
  const double big = 33554405;  // 2^25 - 27
  EXPECT_EQ(values(line<int>({big, big, big}).get_resize(1, 1, 1, 1, 2)), (std::vector<double>{33554406}));
  EXPECT_EQ(values(line<double>({big, big, big}).get_resize(1, 1, 1, 1, 2)), (std::vector<double>{big}));
  // An infinite double reaches only the targets whose cells overlap it.
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(values(line<double>({inf, 0, 0, 0}).get_resize(2, 1, 1, 1, 2)), (std::vector<double>{inf, 0}));
}

TEST(ResizeAverage, TopOfRangeSaturates) {
  // Read into the accumulator, the largest values round up past the range;
  // their mean is stored as the largest value, not wrapped.
  EXPECT_EQ(Kelm<int>(2, 1, 1, 1, 2147483647).get_resize(1, 1, 1, 1, 2)[0], 2147483647);
  EXPECT_EQ(Kelm<unsigned int>(2, 1, 1, 1, 4294967295u).get_resize(1, 1, 1, 1, 2)[0], 4294967295u);
  EXPECT_EQ(Kelm<int64>(3, 1, 1, 1, 9223372036854775807LL).get_resize(2, 1, 1, 1, 2)[1], 9223372036854775807LL);
  EXPECT_EQ(Kelm<uint64>(3, 1, 1, 1, 18446744073709551615ULL).get_resize(1, 1, 1, 1, 2)[0],
            18446744073709551615ULL);
  EXPECT_EQ(Kelm<int>(2, 1, 1, 1, std::numeric_limits<int>::min()).get_resize(1, 1, 1, 1, 2)[0],
            std::numeric_limits<int>::min());
  // The 8- and 16-bit passes store their accumulator the same way: clamped to
  // the range, then the value kept (never the low bits of an overflow).
  using kelm::resize_detail::pixel_rules;
  EXPECT_EQ(pixel_rules<unsigned char>::store(256.0f), 255);
  EXPECT_EQ(pixel_rules<unsigned char>::store(-0.5f), 0);
  EXPECT_EQ(pixel_rules<char>::store(-129.0f), -128);
  EXPECT_EQ(pixel_rules<char>::store(127.9f), 127);
  EXPECT_EQ(pixel_rules<unsigned short>::store(65536.0f), 65535);
  EXPECT_EQ(pixel_rules<short>::store(32768.0f), 32767);
  EXPECT_EQ(pixel_rules<short>::store(-2.75f), -2);
}

TEST(ResizeAverage, LongLines) {
  // 70000 to 65537: the line has 70000 * 65537 units, beyond 32 bits.
  std::vector<unsigned char> v(70000);
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<unsigned char>((i * 37 + i / 7) % 256);
  Kelm<unsigned char> src(70000, 1, 1, 1);
  std::memcpy(src.data, v.data(), v.size());
  const Kelm<unsigned char> r = src.get_resize(65537, 1, 1, 1, 2);
  const std::vector<float> want = reference_line<float>(v, 65537);
  ASSERT_EQ(r.width, 65537u);
  for (unsigned int t = 0; t < 65537; ++t)
    ASSERT_EQ(r[t], static_cast<unsigned char>(static_cast<int>(want[t]))) << t;
  // The same along y, in float.
  Kelm<float> col(1, 70000, 1, 1);
  for (unsigned int i = 0; i < 70000; ++i) col[i] = v[i] * 0.5f;
  std::vector<float> fv(col.begin(), col.end());
  const std::vector<float> fwant = reference_line<float>(fv, 65537);
  const Kelm<float> fr = col.get_resize(1, 65537, 1, 1, 2);
  for (unsigned int t = 0; t < 65537; ++t) ASSERT_EQ(fr[t], fwant[t]) << t;
  // 100000 to 50000: the means of consecutive pairs.
  Kelm<double> d(100000, 1, 1, 1);
  for (unsigned int i = 0; i < 100000; ++i) d[i] = i;
  const Kelm<double> h = d.get_resize(50000, 1, 1, 1, 2);
  for (unsigned int t = 0; t < 50000; t += 997) EXPECT_EQ(h[t], 2.0 * t + 0.5);
}

TEST(ResizeAverage, MixedAxesAgainstReference) {
  // A 3-D float image resized on three axes: pass by pass, each line by the
  // closed form.
  const unsigned int W = 7, H = 5, D = 3, w = 3, h = 8, d = 2;
  Kelm<float> src(W, H, D, 1);
  for (uint64 i = 0; i < src.size(); ++i) src[i] = static_cast<float>((i * 13) % 17) - 4.25f;
  const Kelm<float> r = src.get_resize(w, h, d, 1, 2);
  std::vector<float> px(w * H * D), py(w * h * D), pz(w * h * d);
  for (unsigned int z = 0; z < D; ++z)
    for (unsigned int y = 0; y < H; ++y) {
      std::vector<float> l(src.data + src.offset(0, y, z), src.data + src.offset(0, y, z) + W);
      const std::vector<float> o = reference_line<float>(l, w);
      for (unsigned int x = 0; x < w; ++x) px[x + w * (y + H * z)] = o[x];
    }
  for (unsigned int z = 0; z < D; ++z)
    for (unsigned int x = 0; x < w; ++x) {
      std::vector<float> l;
      for (unsigned int y = 0; y < H; ++y) l.push_back(px[x + w * (y + H * z)]);
      const std::vector<float> o = reference_line<float>(l, h);
      for (unsigned int y = 0; y < h; ++y) py[x + w * (y + h * z)] = o[y];
    }
  for (unsigned int y = 0; y < h; ++y)
    for (unsigned int x = 0; x < w; ++x) {
      std::vector<float> l;
      for (unsigned int z = 0; z < D; ++z) l.push_back(py[x + w * (y + h * z)]);
      const std::vector<float> o = reference_line<float>(l, d);
      for (unsigned int z = 0; z < d; ++z) pz[x + w * (y + h * z)] = o[z];
    }
  ASSERT_EQ(r.size(), pz.size());
  for (std::size_t i = 0; i < pz.size(); ++i) EXPECT_EQ(r[i], pz[i]) << i;
}

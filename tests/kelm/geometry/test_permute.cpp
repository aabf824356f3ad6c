// Axis permutation against a naive index reference, the invalid orders, the
// in-place form and unrolling.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "kelm/core/image.h"
#include "tests/kelm/core/capture.h"
#include "tests/kelm/vector_forms.h"

using namespace kelm_library;

namespace {

template<typename T> Kelm<T> ramp(unsigned int w, unsigned int h, unsigned int d, unsigned int s) {
  Kelm<T> img(w, h, d, s);
  for (uint64 i = 0; i < img.size(); ++i) img[i] = static_cast<T>(i);
  return img;
}

// The k-th letter names the source axis that becomes result axis k.
template<typename T> void check_order(const Kelm<T>& src, const char* order) {
  unsigned int code[4] = { 0, 1, 2, 3 };
  for (unsigned int k = 0; order[k]; ++k) code[k] = std::string("xyzc").find(static_cast<char>(order[k] | 0x20));
  const unsigned int sz[4] = { src.width, src.height, src.depth, src.spectrum };
  const Kelm<T> res = src.get_permute_axes(order);
  ASSERT_EQ(res.width, sz[code[0]]) << order;
  ASSERT_EQ(res.height, sz[code[1]]) << order;
  ASSERT_EQ(res.depth, sz[code[2]]) << order;
  ASSERT_EQ(res.spectrum, sz[code[3]]) << order;
  EXPECT_FALSE(res.is_shared);
  unsigned int p[4];
  for (p[3] = 0; p[3] < res.spectrum; ++p[3])
    for (p[2] = 0; p[2] < res.depth; ++p[2])
      for (p[1] = 0; p[1] < res.height; ++p[1])
        for (p[0] = 0; p[0] < res.width; ++p[0]) {
          unsigned int q[4];
          for (unsigned int k = 0; k < 4; ++k) q[code[k]] = p[k];
          const T a = res(p[0], p[1], p[2], p[3]), b = src(q[0], q[1], q[2], q[3]);
          ASSERT_EQ(std::memcmp(&a, &b, sizeof(T)), 0) << order;  // the bits: NaN included
        }
}

}  // namespace

TEST(Permute, EveryOrderAgainstReference) {
  const Kelm<float> f = ramp<float>(2, 3, 4, 5);
  const Kelm<double> d = ramp<double>(2, 3, 4, 5);
  std::string axes = "xyzc";
  std::sort(axes.begin(), axes.end());
  do {
    check_order(f, axes.c_str());
    check_order(d, axes.c_str());
  } while (std::next_permutation(axes.begin(), axes.end()));
  for (const char* order : { "yx", "YX", "yXzC", "x", "xy", "XYZ", "zyx", "yzx" }) check_order(f, order);
  // The interleaving shapes of the plug-in, with 1 to 4 channels.
  for (unsigned int s = 1; s <= 5; ++s) {
    const Kelm<unsigned char> planar = ramp<unsigned char>(3, 2, 2, s);
    check_order(planar, "cxyz");
    const Kelm<unsigned char> inter = planar.get_permute_axes("cxyz");
    check_order(inter, "yzcx");
    const Kelm<unsigned char> back = inter.get_permute_axes("yzcx");
    EXPECT_EQ(std::memcmp(back.data, planar.data, planar.size()), 0);
  }
  // The worked transposition.
  const Kelm<float> t = ramp<float>(3, 2, 1, 1).get_permute_axes("yxzc");
  const float expected[6] = { 0, 3, 1, 4, 2, 5 };
  for (int i = 0; i < 6; ++i) EXPECT_EQ(t[i], expected[i]);
  // A large transposition crosses tile borders.
  check_order(ramp<float>(70, 45, 2, 1), "yx");
}

TEST(Permute, TranspositionOfFloatsInEachVectorForm) {
  // Tiles of blocks transposed in vector registers: sizes below one block,
  // at and past the edges of blocks and tiles, several planes; the values
  // are the bit patterns of the special floats too.
  vector_forms_test::for_each_form([](bool) {
    const unsigned int sizes[][2] = { { 1, 1 },  { 3, 5 },   { 8, 8 },   { 4, 9 },  { 9, 4 },
                                      { 17, 23 }, { 64, 64 }, { 65, 63 }, { 130, 7 }, { 7, 131 } };
    for (const auto& wh : sizes) {
      check_order(ramp<float>(wh[0], wh[1], 2, 2), "yxzc");
      check_order(vector_forms_test::fixture<float>(wh[0], wh[1], 1, 1, wh[0] * 31 + wh[1]), "yxzc");
    }
  });
}

TEST(Permute, InvalidOrders) {
  kelm_test::Message_capture quiet(0);
  const Kelm<unsigned char> img = ramp<unsigned char>(2, 2, 1, 1);
  for (const char* order : { "", "c", "zx", "xyc", "xx", "xyzcx", "xyzw", "x y", "1", "XX" }) {
    try {
      img.get_permute_axes(order);
      FAIL() << order;
    } catch (const KelmArgumentException& e) {
      const std::string expected = std::string(",non-shared)] Kelm<unsigned char>::permute_axes(): Invalid specified "
                                               "permutation '") + order + "'.";
      EXPECT_NE(std::string(e.what()).find(expected), std::string::npos) << e.what();
    }
  }
  Kelm<float> f = ramp<float>(2, 2, 1, 1);
  EXPECT_THROW(f.permute_axes("cc"), KelmArgumentException);
  EXPECT_EQ(f[1], 1.0f);
  // An empty image never raises, a null order copies.
  EXPECT_TRUE(Kelm<float>().get_permute_axes("nonsense").is_empty());
  EXPECT_EQ(f.get_permute_axes(nullptr).size(), 4u);
}

TEST(Permute, InPlaceAndUnroll) {
  float buf[24];
  for (int i = 0; i < 24; ++i) buf[i] = static_cast<float>(i);
  Kelm<float> view(buf, 4, 2, 1, 3, true);
  view.permute_axes("cxyz");
  EXPECT_TRUE(view.is_shared);
  EXPECT_EQ(view.data, buf);
  EXPECT_EQ(view.width, 3u);
  EXPECT_EQ(view.height, 4u);
  EXPECT_EQ(view.depth, 2u);
  EXPECT_EQ(buf[1], 8.0f);  // channel 1 of pixel 0
  const Kelm<float> copy = Kelm<float>(buf, 3, 4, 2, 1, true).get_permute_axes("xyzc");
  EXPECT_FALSE(copy.is_shared);

  const Kelm<float> img = ramp<float>(2, 3, 4, 5);
  const struct {
    char axis;
    unsigned int w, h, d, s;
  } cases[] = { { 'x', 120, 1, 1, 1 }, { 'Y', 1, 120, 1, 1 }, { 'z', 1, 1, 120, 1 }, { 'c', 1, 1, 1, 120 },
                { 'C', 1, 1, 1, 120 }, { '?', 1, 1, 1, 120 } };
  for (const auto& c : cases) {
    const Kelm<float> u = img.get_unroll(c.axis);
    EXPECT_EQ(u.width, c.w);
    EXPECT_EQ(u.height, c.h);
    EXPECT_EQ(u.depth, c.d);
    EXPECT_EQ(u.spectrum, c.s);
    EXPECT_EQ(std::memcmp(u.data, img.data, 120 * sizeof(float)), 0);
  }
  EXPECT_TRUE(Kelm<float>().get_unroll('x').is_empty());
  // 2^32 values or more do not fit one size: refused before any copy.
  kelm_test::Message_capture quiet(0);
  const Kelm<float> huge(buf, 65536, 65536, 1, 1, true);
  EXPECT_THROW(huge.get_unroll('x'), KelmInstanceException);
}

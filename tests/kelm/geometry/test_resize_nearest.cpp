// Nearest-neighbour resize: the source index of each target index per axis,
// repeated rows, slices and channels, values copied bit for bit.
#include "kelm/geometry/resize_index.h"
#include "resize_test_helpers.h"

using namespace kelm_library;
using namespace resize_test;

namespace {
template<typename T> class ResizeNearest : public ::testing::Test {};
typedef ::testing::Types<unsigned char, char, unsigned short, short, unsigned int, int, uint64, int64, float, double>
    ResizeTypes;
TYPED_TEST_SUITE(ResizeNearest, ResizeTypes);
}  // namespace

TYPED_TEST(ResizeNearest, IndicesPerAxis) {
  typedef TypeParam T;
  struct { unsigned int n, N; std::vector<double> want; } cases[] = {
    {3, 2, {0, 1}}, {2, 3, {0, 0, 1}}, {5, 3, {0, 1, 3}}, {5, 2, {0, 2}}, {2, 5, {0, 0, 0, 1, 1}},
    {3, 7, {0, 0, 0, 1, 1, 2, 2}}, {8, 3, {0, 2, 5}}, {8, 1, {0}}, {1, 4, {0, 0, 0, 0}}};
  for (const auto& k : cases) {
    std::vector<double> v;
    for (unsigned int i = 0; i < k.n; ++i) v.push_back(10 + i);
    std::vector<double> want;
    for (const double w : k.want) want.push_back(10 + w);
    // The same rule on every axis, whatever the boundary code and centering.
    for (const char axis : {'x', 'y', 'z', 'c'}) {
      const Kelm<T> src = line<T>(v, axis);
      const unsigned int s[4] = { axis == 'x' ? k.N : 1, axis == 'y' ? k.N : 1, axis == 'z' ? k.N : 1,
                                  axis == 'c' ? k.N : 1 };
      EXPECT_EQ(values(src.get_resize(s[0], s[1], s[2], s[3], 1, 3, 0.5f, 1, 0.3f, 0.7f)), want)
          << k.n << "->" << k.N << " along " << axis;
    }
  }
}

TYPED_TEST(ResizeNearest, BlocksAndRepeats) {
  typedef TypeParam T;
  // A whole factor repeats each value in blocks.
  const Kelm<T> two = image<T>({1, 2, 3, 4}, 2, 2);
  EXPECT_EQ(values(two.get_resize(4, 4, 1, 1, 1)),
            (std::vector<double>{1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4}));
  EXPECT_EQ(values(Kelm<T>(1, 1, 1, 1, T(9)).get_resize(3, 2, 1, 4, 1)), std::vector<double>(24, 9.0));
  // Spectrum 3 to 6 at every position; frames to one slice of 3 channels.
  Kelm<T> rgb(2, 1, 1, 3);
  for (int k = 0; k < 6; ++k) rgb[k] = static_cast<T>(k + 1);
  EXPECT_EQ(values(rgb.get_resize(-100, -100, -100, 6, 1)),
            (std::vector<double>{1, 2, 1, 2, 3, 4, 3, 4, 5, 6, 5, 6}));
  Kelm<T> frame(1, 1, 5, 4);
  for (int k = 0; k < 20; ++k) frame[k] = static_cast<T>(k + 1);
  EXPECT_EQ(values(frame.get_resize(-100, -100, 1, 3, 1)), (std::vector<double>{1, 6, 11}));
  EXPECT_EQ(values(line<T>({5, 7}, 'c').get_resize(-100, -100, 1, 3, 1)), (std::vector<double>{5, 5, 7}));
  // Only y changes: target rows are verbatim copies of source rows.
  const Kelm<T> rows = image<T>({1, 2, 3, 4, 5, 6}, 2, 3);
  EXPECT_EQ(values(rows.get_resize(2, 5, 1, 1, 1)), (std::vector<double>{1, 2, 1, 2, 3, 4, 3, 4, 5, 6}));
}

TEST(ResizeNearestValues, BitsAndLargeAxes) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  const Kelm<double> d = line<double>({nan, -0.0, inf});
  const Kelm<double> r = d.get_resize(6, 1, 1, 1, 1);
  EXPECT_TRUE(std::isnan(r[0]) && std::isnan(r[1]));
  EXPECT_TRUE(std::signbit(r[2]) && r[2] == 0);
  EXPECT_EQ(r[5], inf);
  Kelm<float> f(1, 1, 1, 1);
  const std::uint32_t payload = 0x7fc12345u;
  std::memcpy(f.data, &payload, 4);
  std::uint32_t got;
  std::memcpy(&got, f.get_resize(3, 1, 1, 1, 1).data + 2, 4);
  EXPECT_EQ(got, payload);
  Kelm<uint64> u(1, 1, 1, 1, 18446744073709551615ULL);
  EXPECT_EQ(u.get_resize(2, 2, 1, 1, 1)[3], 18446744073709551615ULL);
  // The index is formed in double precision: on an axis of 2000000011 values
  // resized to 1500000001 the exact quotient would be 1793103457.
  EXPECT_EQ(kelm::resize_nearest_index(1344827587, 2000000011, 1500000001), 1793103458ULL);
  EXPECT_EQ(kelm::resize_nearest_index(4, 7, 5), 5ULL);
}

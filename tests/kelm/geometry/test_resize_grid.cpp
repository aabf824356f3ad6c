// Grid resize: source slices spread over a regular grid of target positions
// shifted by the centering factor in single precision, zeros between them,
// nearest-neighbour sampling on shrinking axes.
#include "resize_test_helpers.h"

using namespace kelm_library;
using namespace resize_test;

namespace {
template<typename T> class ResizeGrid : public ::testing::Test {};
typedef ::testing::Types<unsigned char, char, unsigned short, short, unsigned int, int, uint64, int64, float, double>
    ResizeTypes;
TYPED_TEST_SUITE(ResizeGrid, ResizeTypes);

// Positions 1.. hold the source slices V0, V1, ...; 0 is an empty position.
std::vector<double> slots(const char* s) {
  std::vector<double> v;
  for (; *s; ++s) v.push_back(*s == '0' ? 0 : *s - '0');
  return v;
}
}  // namespace

TYPED_TEST(ResizeGrid, PlacementTable) {
  typedef TypeParam T;
  struct { unsigned int n, N; float k; const char* want; } cases[] = {
    {2, 4, 0, "1020"},     {2, 4, 0.5f, "0102"},   {2, 5, 0, "10020"},      {2, 5, 0.5f, "01002"},
    {2, 5, 1, "00102"},    {3, 7, 0.5f, "0102003"}, {3, 9, 0.5f, "010020030"}, {4, 6, 0.5f, "012034"},
    {1, 5, 0, "10000"},    {1, 5, 0.5f, "00100"},  {1, 5, 1, "00001"},      {1, 6, 0.7f, "000010"},
    {1, 4, 0, "1000"},     {1, 4, 0.5f, "0010"},   {1, 4, 1, "0001"},       {3, 4, 0, "1023"},
    {3, 4, 0.5f, "0123"},  {3, 4, 1, "0123"},      {4, 9, 0.25f, "010203040"},
    {1, 2, std::nextafter(0.5f, 0.0f), "01"},      {1, 2, 0.4f, "10"},
  };
  for (const auto& k : cases) {
    std::vector<double> v;
    for (unsigned int i = 0; i < k.n; ++i) v.push_back(i + 1);
    for (const char axis : {'x', 'y', 'z', 'c'}) {
      const Kelm<T> src = line<T>(v, axis);
      const unsigned int s[4] = { axis == 'x' ? k.N : 1, axis == 'y' ? k.N : 1, axis == 'z' ? k.N : 1,
                                  axis == 'c' ? k.N : 1 };
      float c[4] = { 0.9f, 0.9f, 0.9f, 0.9f };  // the factors of other axes play no part
      c[axis == 'x' ? 0 : axis == 'y' ? 1 : axis == 'z' ? 2 : 3] = k.k;
      EXPECT_EQ(values(src.get_resize(s[0], s[1], s[2], s[3], 4, 2, c[0], c[1], c[2], c[3])), slots(k.want))
          << k.n << "->" << k.N << " at " << k.k << " along " << axis;
    }
  }
}

TYPED_TEST(ResizeGrid, AxesPassByPass) {
  typedef TypeParam T;
  const Kelm<T> two = image<T>({1, 2, 3, 4}, 2, 2);
  EXPECT_EQ(values(two.get_resize(4, 4, 1, 1, 4)),
            (std::vector<double>{1, 0, 2, 0, 0, 0, 0, 0, 3, 0, 4, 0, 0, 0, 0, 0}));
  // Width grows, height shrinks by nearest neighbour (rows 0, 2, 4).
  const Kelm<T> tall = image<T>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 2, 6);
  EXPECT_EQ(values(tall.get_resize(4, 3, 1, 1, 4, 0, 0.5f, 0.5f)),
            (std::vector<double>{0, 1, 0, 2, 0, 5, 0, 6, 0, 9, 0, 10}));
  // A shrinking axis is the nearest result whatever its factor and code.
  const Kelm<T> row = line<T>({1, 2, 3, 4, 5, 6, 7, 8});
  EXPECT_EQ(values(row.get_resize(3, 1, 1, 1, 4, 3, 1)), values(row.get_resize(3, 1, 1, 1, 1)));
  // Channels 0, 1, 2 of 3 land at 0, 2, 4 of 5.
  Kelm<T> rgb(1, 1, 1, 3);
  rgb[0] = 1; rgb[1] = 2; rgb[2] = 3;
  EXPECT_EQ(values(rgb.get_resize(1, 1, 1, 5, 4)), (std::vector<double>{1, 0, 2, 0, 3}));
  EXPECT_EQ(values(Kelm<T>(2, 1, 1, 1, T(7)).get_resize(2, 1, 1, 3, 4, 0, 0, 0, 0, 0.5f)),
            (std::vector<double>{0, 0, 7, 7, 0, 0}));
}

TEST(ResizeGridValues, BitsComeThrough) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Kelm<double> d = line<double>({nan, -0.0});
  const Kelm<double> r = d.get_resize(4, 1, 1, 1, 4);
  EXPECT_TRUE(std::isnan(r[0]));
  EXPECT_TRUE(std::signbit(r[2]));
  EXPECT_FALSE(std::signbit(r[1]));
  Kelm<uint64> u(1, 1, 1, 1, 18446744073709551615ULL);
  EXPECT_EQ(u.get_resize(3, 1, 1, 1, 4, 0, 0.5f)[1], 18446744073709551615ULL);
}

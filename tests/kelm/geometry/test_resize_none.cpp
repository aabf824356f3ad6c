// Resize without interpolation on every pixel type: placement by the
// centering factors and the four boundary conditions, against the worked
// rows of a ten-value line and a per-value reference on 4-D images.
#include <random>

#include "resize_test_helpers.h"

using namespace kelm_library;
using namespace resize_test;

namespace {
template<typename T> class ResizeNone : public ::testing::Test {};
typedef ::testing::Types<unsigned char, char, unsigned short, short, unsigned int, int, uint64, int64, float, double>
    ResizeTypes;
TYPED_TEST_SUITE(ResizeNone, ResizeTypes);

// Letters a.. stand for 1.., '0' for 0.
std::vector<double> letters(const char* s) {
  std::vector<double> v;
  for (; *s; ++s) v.push_back(*s == '0' ? 0 : *s - 'a' + 1);
  return v;
}

// Reference: the value of one result coordinate along an axis of old size n
// at offset o, or -1 for the zero fill.
long long reference_index(long long v, long long o, long long n, unsigned int bc) {
  const long long s = v - o;
  switch (bc) {
    case 1: return s < 0 ? 0 : s >= n ? n - 1 : s;
    case 2: return ((s % n) + n) % n;
    case 3: {
      const long long m = ((s % (2 * n)) + 2 * n) % (2 * n);
      return m < n ? m : 2 * n - 1 - m;
    }
    default: return s >= 0 && s < n ? s : -1;
  }
}
}  // namespace

TYPED_TEST(ResizeNone, TenValueLine) {
  typedef TypeParam T;
  const Kelm<T> src = line<T>(letters("abcdefghij"));
  // To 15 values: centering 0 (offset 0), 0.5 (offset 2), 1 (offset 5).
  struct { float c; unsigned int bc; const char* want; } cases[] = {
    {0, 0, "abcdefghij00000"},   {0.5f, 0, "00abcdefghij000"},   {1, 0, "00000abcdefghij"},
    {0, 1, "abcdefghijjjjjj"},   {0.5f, 1, "aaabcdefghijjjj"},   {1, 1, "aaaaaabcdefghij"},
    {0, 2, "abcdefghijabcde"},   {0.5f, 2, "ijabcdefghijabc"},   {1, 2, "fghijabcdefghij"},
    {0, 3, "abcdefghijjihgf"},   {0.5f, 3, "baabcdefghijjih"},   {1, 3, "edcbaabcdefghij"},
  };
  for (const auto& k : cases)
    EXPECT_EQ(values(src.get_resize(15, 1, 1, 1, 0, k.bc, k.c)), letters(k.want)) << k.c << " " << k.bc;
  // 0.3 * 2 truncates to offset 0; cropping to 5 at 0.5 starts at c for every code.
  EXPECT_EQ(values(src.get_resize(12, 1, 1, 1, 0, 0, 0.3f)), letters("abcdefghij00"));
  for (unsigned int bc = 0; bc < 4; ++bc)
    EXPECT_EQ(values(src.get_resize(5, 1, 1, 1, 0, bc, 0.5f)), letters("cdefg"));
  // Uneven splits, codes 4 and -1 as 0, a single value, mirror far from the source.
  EXPECT_EQ(values(line<T>(letters("ab")).get_resize(5, 1, 1, 1, 0, 0, 0.5f)), letters("0ab00"));
  EXPECT_EQ(values(line<T>(letters("abcde")).get_resize(2, 1, 1, 1, 0, 1, 0.5f)), letters("bc"));
  for (const unsigned int bc : {4u, 100u, 4294967295u})
    EXPECT_EQ(values(src.get_resize(15, 1, 1, 1, 0, bc, 0.5f)), letters("00abcdefghij000"));
  const Kelm<T> one = line<T>(letters("e"));
  for (unsigned int bc = 1; bc < 4; ++bc)
    EXPECT_EQ(values(one.get_resize(4, 1, 1, 1, 0, bc, 0.5f)), letters("eeee"));
  EXPECT_EQ(values(one.get_resize(4, 1, 1, 1, 0, 0, 0.5f)), letters("0e00"));
  EXPECT_EQ(values(line<T>(letters("abc")).get_resize(14, 1, 1, 1, 0, 3, 1)), letters("bccbaabccbaabc"));
  EXPECT_EQ(values(line<T>(letters("abc")).get_resize(7, 1, 1, 1, 0, 2, 0.5f)), letters("bcabcab"));
  EXPECT_EQ(values(line<T>(letters("abc")).get_resize(8, 1, 1, 1, 0, 3, 0.5f)), letters("baabccba"));
  // The centering of an unchanged axis plays no part.
  const Kelm<T> two = image<T>({1, 2, 3, 4}, 2, 2);
  EXPECT_EQ(values(two.get_resize(3, 2, 1, 1, 0, 0, 0, 1)), (std::vector<double>{1, 2, 0, 3, 4, 0}));
}

TYPED_TEST(ResizeNone, FourAxesAgainstReference) {
  typedef TypeParam T;
  std::mt19937 rng(7);
  const float centerings[] = { 0, 0.25f, 0.5f, 0.7f, 1 };
  for (int round = 0; round < 40; ++round) {
    unsigned int n[4], N[4];
    for (int a = 0; a < 4; ++a) { n[a] = 1 + rng() % 4; N[a] = 1 + rng() % 7; }
    const unsigned int bc = rng() % 5;
    float c[4];
    for (int a = 0; a < 4; ++a) c[a] = centerings[rng() % 5];
    Kelm<T> src(n[0], n[1], n[2], n[3]);
    for (uint64 i = 0; i < src.size(); ++i) src[i] = static_cast<T>(1 + i % 100);
    const Kelm<T> res = src.get_resize(N[0], N[1], N[2], N[3], 0, bc, c[0], c[1], c[2], c[3]);
    expect_sizes(res, N[0], N[1], N[2], N[3]);
    long long o[4];
    for (int a = 0; a < 4; ++a)
      o[a] = static_cast<long long>(static_cast<float>(static_cast<int>(N[a]) - static_cast<int>(n[a])) * c[a]);
    for (unsigned int q = 0; q < N[3]; ++q)
      for (unsigned int z = 0; z < N[2]; ++z)
        for (unsigned int y = 0; y < N[1]; ++y)
          for (unsigned int x = 0; x < N[0]; ++x) {
            const long long i[4] = { reference_index(x, o[0], n[0], bc), reference_index(y, o[1], n[1], bc),
                                     reference_index(z, o[2], n[2], bc), reference_index(q, o[3], n[3], bc) };
            const bool zero = i[0] < 0 || i[1] < 0 || i[2] < 0 || i[3] < 0;
            const double want = zero ? 0 : static_cast<double>(src(i[0], i[1], i[2], i[3]));
            ASSERT_EQ(static_cast<double>(res(x, y, z, q)), want) << round << " at " << x << "," << y << "," << z << "," << q;
          }
  }
}

TEST(ResizeNoneValues, ExtremeValuesComeThroughUnchanged) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  const Kelm<double> d = line<double>({nan, -inf, -0.0, inf});
  for (unsigned int bc = 0; bc < 4; ++bc) {
    const Kelm<double> r = d.get_resize(6, 1, 1, 1, 0, bc, 0);
    EXPECT_EQ(std::memcmp(r.data, d.data, 4 * sizeof(double)), 0);
  }
  Kelm<uint64> u(2, 1, 1, 1);
  u[0] = 18446744073709551615ULL; u[1] = 0;
  EXPECT_EQ(u.get_resize(3, 1, 1, 1, 0, 1)[2], 0ULL);
  EXPECT_EQ(u.get_resize(3, 1, 1, 1, 0, 2)[2], 18446744073709551615ULL);
  Kelm<int64> i(1, 1, 1, 1, std::numeric_limits<int64>::min());
  EXPECT_EQ(i.get_resize(2, 1, 1, 1, 0, 3)[1], std::numeric_limits<int64>::min());
}

TEST(ResizeNoneValues, TwoAxesNearestEdge) {
  // (4,4) to (2,6) centred on both axes with the nearest edge: x offset -1,
  // y offset 1.
  Kelm<int> src(4, 4, 1, 1);
  for (int k = 0; k < 16; ++k) src[k] = k;
  const Kelm<int> r = src.get_resize(2, 6, 1, 1, 0, 1, 0.5f, 0.5f);
  for (unsigned int y = 0; y < 6; ++y)
    for (unsigned int x = 0; x < 2; ++x) {
      const int sy = y == 0 ? 0 : y == 5 ? 3 : static_cast<int>(y) - 1;
      EXPECT_EQ(r(x, y), src(x + 1, sy));
    }
}

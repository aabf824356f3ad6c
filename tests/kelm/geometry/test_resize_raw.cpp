// The resize frame (centering check, size rules, shortcuts), the raw mode and
// the mode without interpolation, and the in-place resize, on the double,
// int and unsigned int images that grow and cut work arrays.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "kelm/core/image.h"

using namespace kelm_library;

namespace {
template<typename T> Kelm<T> row(std::vector<T> v, unsigned int w = 0, unsigned int h = 1) {
  return Kelm<T>(v.data(), w ? w : static_cast<unsigned int>(v.size()), h, 1, 1, false);
}
template<typename T> std::vector<T> values(const Kelm<T>& img) { return std::vector<T>(img.begin(), img.end()); }
template<typename T> void expect_sizes(const Kelm<T>& img, unsigned w, unsigned h, unsigned d, unsigned s) {
  EXPECT_EQ(img.width, w); EXPECT_EQ(img.height, h); EXPECT_EQ(img.depth, d); EXPECT_EQ(img.spectrum, s);
}
}  // namespace

TEST(ResizeRaw, RawModeKeepsMemoryOrder) {
  const Kelm<double> src = row<double>({1, 2, 3, 4}, 2, 2);
  EXPECT_EQ(values(src.get_resize(3, 1, 1, 1, -1)), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(values(src.get_resize(3, 2, 1, 1, -1)), (std::vector<double>{1, 2, 3, 4, 0, 0}));
  const Kelm<double> ch = src.get_resize(1, 1, 1, 4, -1);
  expect_sizes(ch, 1, 1, 1, 4);
  EXPECT_EQ(values(ch), (std::vector<double>{1, 2, 3, 4}));
  // Bits are kept: NaN, infinities and negative zero.
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  const Kelm<double> odd = row<double>({nan, -inf, -0.0});
  const Kelm<double> grown = odd.get_resize(5, 1, 1, 1, -1);
  EXPECT_EQ(std::memcmp(grown.data, odd.data, 3 * sizeof(double)), 0);
  EXPECT_EQ(grown[3], 0.0);
}

TEST(ResizeRaw, NoInterpolationPlacesAndFillsByBoundary) {
  // Growth keeps values at their coordinates, new cells 0.
  Kelm<double> v = row<double>({1, 2, 3, 4});
  v.resize(-200, 1, 1, 1, 0, 0);
  EXPECT_EQ(values(v), (std::vector<double>{1, 2, 3, 4, 0, 0, 0, 0}));
  Kelm<unsigned int> ch(4, 1, 1, 3);
  for (unsigned int k = 0; k < 12; ++k) ch[k] = k + 1;
  ch.resize(9, 1, 1, 3, 0);
  for (unsigned int c = 0; c < 3; ++c)
    for (unsigned int x = 0; x < 9; ++x) EXPECT_EQ(ch(x, 0, 0, c), x < 4 ? 4 * c + x + 1 : 0u) << x << "," << c;
  Kelm<unsigned int> col(1, 8, 1, 1, 7u);
  col.resize(1, 16, 1, 1, 0);
  for (unsigned int y = 0; y < 16; ++y) EXPECT_EQ(col[y], y < 8 ? 7u : 0u);
  // Placement by the centering factor (single-precision product truncated).
  const Kelm<int> ten = row<int>({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  EXPECT_EQ(values(ten.get_resize(4, 1, 1, 1, 0)), (std::vector<int>{0, 1, 2, 3}));
  const Kelm<int> seven = row<int>({0, 1, 2, 3, 4, 5, 6});
  EXPECT_EQ(values(seven.get_resize(4, 1, 1, 1, 0, 0, 0.5f)), (std::vector<int>{1, 2, 3, 4}));
  const Kelm<int> four = row<int>({1, 2, 3, 4});
  EXPECT_EQ(values(four.get_resize(7, 1, 1, 1, 0, 0, 0.5f)), (std::vector<int>{0, 1, 2, 3, 4, 0, 0}));
  EXPECT_EQ(values(Kelm<int>(3, 1, 1, 1, 1).get_resize(13, 1, 1, 1, 0, 0, 0.7f))[7], 1);  // offset 7, not 6
  // Boundary conditions 1 (nearest), 2 (periodic), 3 (mirror); others as 0.
  EXPECT_EQ(values(row<int>({1, 2}).get_resize(5, 1, 1, 1, 0, 1, 0.5f)), (std::vector<int>{1, 1, 2, 2, 2}));
  EXPECT_EQ(values(row<int>({1, 2, 3}).get_resize(7, 1, 1, 1, 0, 2, 0.5f)),
            (std::vector<int>{2, 3, 1, 2, 3, 1, 2}));
  EXPECT_EQ(values(row<int>({1, 2, 3}).get_resize(8, 1, 1, 1, 0, 3, 0.5f)),
            (std::vector<int>{2, 1, 1, 2, 3, 3, 2, 1}));
  for (const unsigned int bc : {4u, 100u, 4294967295u})
    EXPECT_EQ(values(row<int>({1, 2}).get_resize(4, 1, 1, 1, 0, bc, 0.5f)), (std::vector<int>{0, 1, 2, 0}));
}

TEST(ResizeRaw, FrameRulesAndShortcuts) {
  kelm::Exception_mode_scope quiet(0);
  const Kelm<double> src = row<double>({1, 2, 3, 4, 5});
  // Percentages: integer division, 0 becomes 1.
  EXPECT_EQ(src.get_resize(-40, 1, 1, 1, 0).width, 2u);
  EXPECT_EQ(src.get_resize(-10, 1, 1, 1, 0).width, 1u);
  EXPECT_EQ(row<double>({1, 2, 3}).get_resize(-150, 1, 1, 1, -1).width, 4u);
  // A centering factor outside [0,1] fails first, even for an empty request.
  for (const float f : {1.5f, -0.1f}) {
    try {
      src.get_resize(0, 1, 1, 1, 0, 0, 0, 0, 0, f);
      FAIL();
    } catch (const KelmArgumentException& e) {
      EXPECT_NE(std::string(e.what()).find("[instance(5,1,1,1,"), std::string::npos);
      EXPECT_NE(std::string(e.what()).find("non-shared)] Kelm<double>::resize(): Specified centering arguments "),
                std::string::npos);
    }
    EXPECT_THROW(src.get_resize(0, 10, 10, 1, 0, 0, f), KelmArgumentException);
    EXPECT_THROW(src.get_resize(-100, -100, -100, -100, 0, 0, 0, f), KelmArgumentException);
    EXPECT_THROW(Kelm<double>().get_resize(3, 2, 1, 1, 0, 0, 0, 0, f), KelmArgumentException);
  }
  EXPECT_TRUE(src.get_resize(0, 10, 10, 1, 99).is_empty());
  // Interpolation codes outside -1..6 fail only when work is left to do.
  try {
    src.get_resize(3, 1, 1, 1, 7);
    FAIL();
  } catch (const KelmArgumentException& e) {
    EXPECT_NE(std::string(e.what()).find("Kelm<double>::resize(): Invalid specified interpolation 7 (should be { "
                                         "-1=raw | 0=none | 1=nearest | 2=average | 3=linear | 4=grid | 5=cubic | "
                                         "6=lanczos })."),
              std::string::npos);
  }
  EXPECT_EQ(values(src.get_resize(-100, -100, -100, -100, -2)), values(src));
  const Kelm<double> zeros = Kelm<double>().get_resize(3, 2, 1, 1, 7);
  expect_sizes(zeros, 3, 2, 1, 1);
  EXPECT_EQ(values(zeros), std::vector<double>(6, 0.0));
  // The copy of an unchanged shared image owns its buffer.
  double buf[2] = {1, 2};
  const Kelm<double> shared(buf, 2, 1, 1, 1, true);
  const Kelm<double> copy = shared.get_resize(-100, -100, -100, -100);
  EXPECT_FALSE(copy.is_shared);
  EXPECT_NE(copy.data, buf);
}

TEST(ResizeRaw, InPlaceCases) {
  kelm::Exception_mode_scope quiet(0);
  // Raw reshape of an equal count keeps the buffer; another count gets a new one.
  Kelm<double> img = row<double>({1, 2, 3, 4, 5, 6}, 2, 3);
  const double* const buffer = img.data;
  img.resize(3, 2, 1, 1, -1);
  EXPECT_EQ(img.data, buffer);
  expect_sizes(img, 3, 2, 1, 1);
  img.resize(4, 2, 1, 1, -1);
  EXPECT_EQ(values(img), (std::vector<double>{1, 2, 3, 4, 5, 6, 0, 0}));
  // Unchanged sizes: nothing is checked, nothing changes.
  img.resize(-100, -100, -100, -100, 99, 0, 5);
  expect_sizes(img, 4, 2, 1, 1);
  // An empty image gets zeros, with any interpolation code.
  Kelm<unsigned int> e;
  e.resize(1, 1, 1, 3, 99);
  EXPECT_EQ(values(e), std::vector<unsigned int>(3, 0u));
  // A size 0 empties; a shared image is left alone and becomes non-shared.
  double buf[4] = {1, 2, 3, 4};
  Kelm<double> shared(buf, 4, 1, 1, 1, true);
  EXPECT_THROW(shared.resize(8, 1, 1, 1, 0), KelmArgumentException);
  EXPECT_EQ(shared.data, buf);
  shared.resize(2, 2, 1, 1, 0);  // same count: written through the borrowed buffer
  EXPECT_TRUE(shared.is_shared);
  EXPECT_EQ(buf[2], 0.0);
  shared.resize(0, 1, 1, 1);
  EXPECT_TRUE(shared.is_empty());
  EXPECT_FALSE(shared.is_shared);
  EXPECT_EQ(buf[0], 1.0);
  // The memory cut of the expression engine: the first slots are kept.
  Kelm<double> mem(1000, 1, 1, 1);
  for (unsigned int k = 0; k < 1000; ++k) mem[k] = k;
  mem.resize(300, 1, 1, 1, -1);
  expect_sizes(mem, 300, 1, 1, 1);
  EXPECT_EQ(mem[299], 299.0);
}

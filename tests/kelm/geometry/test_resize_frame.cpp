// The resize frame on every pixel type: argument order, centering check
// (NaN included), size rules with percentages, shortcuts, the interpolation
// check, the raw mode, and the in-place resize with shared images.
#include "resize_test_helpers.h"

using namespace kelm_library;
using namespace resize_test;

namespace {
template<typename T> class ResizeFrame : public ::testing::Test {};
typedef ::testing::Types<unsigned char, char, unsigned short, short, unsigned int, int, uint64, int64, float, double>
    ResizeTypes;
TYPED_TEST_SUITE(ResizeFrame, ResizeTypes);
// The pixel types that have the in-place form.
template<typename T> class ResizeInPlace : public ::testing::Test {};
typedef ::testing::Types<unsigned char, char, unsigned int, int, uint64, float, double> InPlaceTypes;
TYPED_TEST_SUITE(ResizeInPlace, InPlaceTypes);

std::string message_of(const std::exception& e) { return e.what(); }
}  // namespace

TYPED_TEST(ResizeFrame, ArgumentsInOrder) {
  typedef TypeParam T;
  // (size_x, size_y, size_z, size_c, interpolation, boundary, cx, cy, cz, cc):
  // each argument acts on its own axis or choice.
  const Kelm<T> src = line<T>({1, 2});
  expect_sizes(src.get_resize(3, 2, 4, 5, 1), 3, 2, 4, 5);
  EXPECT_EQ(values(src.get_resize(4, 1, 1, 1, 0, 0, 0.5f)), (std::vector<double>{0, 1, 2, 0}));
  EXPECT_EQ(values(src.get_resize(4, 1, 1, 1, 0, 1, 0.5f)), (std::vector<double>{1, 1, 2, 2}));
  const Kelm<T> col = line<T>({1, 2}, 'y');
  EXPECT_EQ(values(col.get_resize(1, 4, 1, 1, 0, 0, 0, 0.5f)), (std::vector<double>{0, 1, 2, 0}));
  const Kelm<T> sl = line<T>({1, 2}, 'z');
  EXPECT_EQ(values(sl.get_resize(1, 1, 4, 1, 0, 0, 0, 0, 1)), (std::vector<double>{0, 0, 1, 2}));
  const Kelm<T> ch = line<T>({1, 2}, 'c');
  EXPECT_EQ(values(ch.get_resize(1, 1, 1, 4, 0, 2, 0, 0, 0, 1)), (std::vector<double>{1, 2, 1, 2}));
}

TYPED_TEST(ResizeFrame, CenteringIsCheckedFirstAndNaNFails) {
  typedef TypeParam T;
  kelm::Exception_mode_scope quiet(0);
  const Kelm<T> src = line<T>({1, 2, 3});
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const float f : {1.5f, -0.1f, nan}) {
    for (int axis = 0; axis < 4; ++axis) {
      float c[4] = { 0, 0, 0, 0 };
      c[axis] = f;
      try {
        src.get_resize(0, 1, 1, 1, 0, 0, c[0], c[1], c[2], c[3]);
        ADD_FAILURE() << "no error for " << f;
      } catch (const KelmArgumentException& e) {
        const std::string want = std::string("shared)] Kelm<") + Kelm<T>::pixel_type() +
                                 ">::resize(): Specified centering arguments (";
        EXPECT_NE(message_of(e).find(want), std::string::npos) << e.what();
        EXPECT_NE(message_of(e).find(") are outside range [0,1]."), std::string::npos);
      }
      EXPECT_THROW(src.get_resize(-100, -100, -100, -100, 42, 0, c[0], c[1], c[2], c[3]), KelmArgumentException);
      EXPECT_THROW(Kelm<T>().get_resize(3, 2, 1, 1, 0, 0, c[0], c[1], c[2], c[3]), KelmArgumentException);
    }
  }
  EXPECT_NO_THROW(src.get_resize(5, 1, 1, 1, 0, 0, 0, 1, 0, 1));
  EXPECT_THROW(src.get_resize(5, 1, 1, 1, 0, 0, 0, 0, 0, nan), KelmArgumentException);
}

TYPED_TEST(ResizeFrame, SizeRulesAndShortcuts) {
  typedef TypeParam T;
  kelm::Exception_mode_scope quiet(0);
  // Percentages: (p * n) / 100 truncated, 0 becomes 1.
  struct { int r; unsigned int n, want; } cases[] = {
    {-50, 7, 3}, {-1, 50, 1}, {-50, 5, 2}, {-33, 100, 33}, {-150, 3, 4}, {-200, 6, 12}, {-10, 5, 1}, {-1, 99, 1},
    {-50, 3, 1}, {-40, 5, 2}, {4, 9, 4}};
  for (const auto& k : cases) EXPECT_EQ(Kelm<T>(k.n, 1, 1, 1, T(1)).get_resize(k.r, 1, 1, 1, 1).width, k.want);
  // A size 0 gives the empty image, whatever the interpolation.
  const Kelm<T> src = line<T>({1, 2, 3, 4, 5});
  for (int z = 0; z < 4; ++z) {
    int s[4] = { 10, 10, 10, 1 };
    s[z] = 0;
    const Kelm<T> e = src.get_resize(s[0], s[1], s[2], s[3], 42);
    EXPECT_TRUE(e.is_empty());
    EXPECT_EQ(e.data, nullptr);
  }
  // Unchanged sizes: a copy with its own buffer, also of a shared source, for
  // any interpolation code.
  T buf[5] = { 1, 2, 3, 4, 5 };
  const Kelm<T> shared(buf, 5, 1, 1, 1, true);
  for (const int interp : {-2, 1, 7, 42}) {
    const Kelm<T> copy = shared.get_resize(-100, -100, -100, -100, interp);
    EXPECT_FALSE(copy.is_shared);
    EXPECT_NE(copy.data, buf);
    EXPECT_EQ(values(copy), values(src));
  }
  // A 1x1x1x1 source with -50 everywhere is unchanged.
  EXPECT_EQ(values(Kelm<T>(1, 1, 1, 1, T(7)).get_resize(-50, -50, -50, -50, 3)), (std::vector<double>{7}));
  // Empty source: zeros of the final sizes, any interpolation code; -100 of 0 is 1.
  for (const int interp : {-1, 3, 42}) {
    const Kelm<T> z = Kelm<T>().get_resize(3, 2, 1, 1, interp);
    expect_sizes(z, 3, 2, 1, 1);
    EXPECT_EQ(values(z), std::vector<double>(6, 0.0));
  }
  expect_sizes(Kelm<T>().get_resize(-100, -100, -100, -100, 0), 1, 1, 1, 1);
  Kelm<T> with_buffer(buf, 5, 1, 1, 1, true);
  with_buffer.height = 0;  // a size 0 with a buffer counts as empty
  expect_sizes(with_buffer.get_resize(3, 2, 1, 1, 42), 3, 2, 1, 1);
  // The interpolation code is checked only when a mode has to run.
  for (const int interp : {7, -2}) {
    try {
      src.get_resize(3, 1, 1, 1, interp);
      ADD_FAILURE();
    } catch (const KelmArgumentException& e) {
      const std::string want = std::string(">::resize(): Invalid specified interpolation ") + std::to_string(interp) +
                               " (should be { -1=raw | 0=none | 1=nearest | 2=average | 3=linear | 4=grid | "
                               "5=cubic | 6=lanczos }).";
      EXPECT_NE(message_of(e).find(want), std::string::npos) << e.what();
      EXPECT_EQ(message_of(e).find("[instance(5,1,1,1,"), 0u);
    }
  }
}

TYPED_TEST(ResizeFrame, RawModeKeepsMemoryOrder) {
  typedef TypeParam T;
  const Kelm<T> src = image<T>({1, 2, 3, 4, 5, 6, 7, 8}, 4, 2);
  EXPECT_EQ(values(src.get_resize(3, 3, 1, 1, -1)), (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 0}));
  EXPECT_EQ(values(src.get_resize(2, 2, 1, 1, -1, 3, 1, 1, 1, 1)), (std::vector<double>{1, 2, 3, 4}));
  const Kelm<T> ch = src.get_resize(1, 1, 2, 4, -1);
  expect_sizes(ch, 1, 1, 2, 4);
  EXPECT_EQ(values(ch), values(src));
  EXPECT_NE(ch.data, src.data);
}

TYPED_TEST(ResizeInPlace, Cases) {
  typedef TypeParam T;
  kelm::Exception_mode_scope quiet(0);
  // The centering (NaN included) is checked only when a result is computed.
  for (const float f : {1.5f, -0.1f, std::numeric_limits<float>::quiet_NaN()}) {
    Kelm<T> img = line<T>({1, 2, 3});
    EXPECT_THROW(img.resize(5, 1, 1, 1, 0, 0, 0, 0, f, 0), KelmArgumentException);
    EXPECT_EQ(img.width, 3u);
    img.resize(-100, -100, -100, -100, 0, 0, f, f, f, f);
    img.resize(3, 1, 1, 1, 1, 0, f);
  }
  // A size 0 empties; a shared image stops borrowing, its owner keeps its values.
  T buf[8] = { 1, 2, 3, 4, 5, 6, 7, 8 };
  Kelm<T> shared(buf, 4, 2, 1, 1, true);
  EXPECT_EQ(&shared.resize(0, 5, 5, 5), &shared);
  EXPECT_TRUE(shared.is_empty());
  EXPECT_FALSE(shared.is_shared);
  EXPECT_EQ(buf[7], T(8));
  // Unchanged sizes change and check nothing.
  Kelm<T> img = image<T>({1, 2, 3, 4, 5, 6, 7, 8}, 4, 2);
  const T* const b0 = img.data;
  img.resize(4, 2, 1, 1, 42, 0, 1.5f);
  img.resize(-100, -100, -100, -100, 42);
  EXPECT_EQ(img.data, b0);
  // Raw reshape of the same count keeps the buffer, also when shared.
  img.resize(2, 4, 1, 1, -1);
  EXPECT_EQ(img.data, b0);
  expect_sizes(img, 2, 4, 1, 1);
  Kelm<T> view(buf, 4, 2, 1, 1, true);
  view.resize(2, 4, 1, 1, -1, 0, 5.0f);
  EXPECT_TRUE(view.is_shared);
  EXPECT_EQ(view.data, buf);
  expect_sizes(view, 2, 4, 1, 1);
  // Another count gets a new buffer with the raw layout.
  img.resize(3, 3, 1, 1, -1);
  EXPECT_EQ(values(img), (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 0}));
  // An empty image gets zeros without any check.
  Kelm<T> e;
  e.resize(3, 2, 1, 1, 42, 0, 1.5f);
  EXPECT_EQ(values(e), std::vector<double>(6, 0.0));
  Kelm<T> e1;
  e1.resize(-100, -100, -100, -100);
  EXPECT_EQ(values(e1), std::vector<double>(1, 0.0));
  // A shared image keeps its buffer when the count stays (nearest values
  // written into it) and fails with the assign message otherwise.
  Kelm<T> s2(buf, 4, 2, 1, 1, true);
  s2.resize(2, 4, 1, 1, 1);
  EXPECT_TRUE(s2.is_shared);
  EXPECT_EQ(s2.data, buf);
  EXPECT_EQ(values(s2), (std::vector<double>{1, 3, 1, 3, 5, 7, 5, 7}));
  Kelm<T> s3(buf, 4, 2, 1, 1, true);
  try {
    s3.resize(3, 3, 1, 1, 3);
    ADD_FAILURE();
  } catch (const KelmArgumentException& e) {
    const std::string want = std::string("shared)] Kelm<") + Kelm<T>::pixel_type() +
                             ">::assign(): Invalid assignement request of shared instance from specified image "
                             "(3,3,1,1).";
    EXPECT_NE(message_of(e).find(want), std::string::npos) << e.what();
  }
  expect_sizes(s3, 4, 2, 1, 1);
  EXPECT_EQ(buf[1], T(3));
  // Growth keeps the values at their coordinates, zeros after them.
  Kelm<T> v = line<T>({1, 2, 3, 4});
  v.resize(-200, 1, 1, 1, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(values(v), (std::vector<double>{1, 2, 3, 4, 0, 0, 0, 0}));
}

TEST(ResizeFrameSizes, PercentagesIn64BitsAndOversizeFails) {
  kelm::Exception_mode_scope quiet(0);
  // 5000 percent of 500000 overflows a 32-bit product: 25000000 in 64 bits.
  Kelm<unsigned char> img(500000, 50, 1, 1, 1);
  const unsigned char* const b = img.data;
  img.resize(-5000, -2, 1, 1, -1);  // the same count: a raw reshape
  expect_sizes(img, 25000000, 1, 1, 1);
  EXPECT_EQ(img.data, b);
  // A final size beyond 2^32 - 1 fails as an allocation does, before any work.
  const Kelm<unsigned char> src(100000, 1, 1, 1, 1);
  EXPECT_THROW(src.get_resize(-5000000, 1, 1, 1, 1), KelmInstanceException);
  Kelm<unsigned char> in_place(src);
  EXPECT_THROW(in_place.resize(-5000000, 1, 1, 1, 1), KelmInstanceException);
  EXPECT_EQ(in_place.width, 100000u);
  // The most negative request is a percentage too.
  EXPECT_THROW(src.get_resize(std::numeric_limits<int>::min(), 1, 1, 1, 1), KelmInstanceException);
}

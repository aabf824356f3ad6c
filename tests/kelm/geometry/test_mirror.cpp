// Mirroring along each axis, odd and even lengths, against an index
// reference; the axes-text copy and the errors.
#include <gtest/gtest.h>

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

template<typename T> void check_axis(unsigned int w, unsigned int h, unsigned int d, unsigned int s, char axis) {
  const Kelm<T> src = ramp<T>(w, h, d, s);
  Kelm<T> img(src, false);
  img.mirror(axis);
  const char a = static_cast<char>(axis | 0x20);
  for (unsigned int c = 0; c < s; ++c)
    for (unsigned int z = 0; z < d; ++z)
      for (unsigned int y = 0; y < h; ++y)
        for (unsigned int x = 0; x < w; ++x)
          ASSERT_EQ(img(x, y, z, c), src(a == 'x' ? w - 1 - x : x, a == 'y' ? h - 1 - y : y, a == 'z' ? d - 1 - z : z,
                                         a == 'c' ? s - 1 - c : c))
              << axis << " " << w << h << d << s;
}

}  // namespace

TEST(Mirror, OddAndEvenLengthsOnEveryAxis) {
  for (char axis : { 'x', 'y', 'z', 'c', 'X', 'C' })
    for (unsigned int n : { 1u, 2u, 5u, 6u }) {
      check_axis<float>(axis == 'x' || axis == 'X' ? n : 3, axis == 'y' ? n : 2, axis == 'z' ? n : 2,
                        axis == 'c' || axis == 'C' ? n : 2, axis);
      check_axis<unsigned char>(axis == 'x' || axis == 'X' ? n : 4, axis == 'y' ? n : 3, axis == 'z' ? n : 1,
                                axis == 'c' || axis == 'C' ? n : 2, axis);
    }
  check_axis<uint64>(7, 2, 3, 2, 'z');
  check_axis<short>(9, 1, 1, 1, 'x');
  // A shared view changes its lender; sizes and buffer stay.
  double buf[5] = { 1, 2, 3, 4, 5 };
  Kelm<double> view(buf, 5, 1, 1, 1, true);
  view.mirror('x');
  EXPECT_EQ(view.data, buf);
  EXPECT_EQ(buf[0], 5.0);
  EXPECT_EQ(buf[2], 3.0);
}

TEST(Mirror, RowsOfEveryLengthInEachVectorForm) {
  // Rows along x of 4- and 8-byte values are reversed a vector from each
  // end at a time: every length up to four vectors of either form, and
  // lengths whose middle is left to the value swaps.
  vector_forms_test::for_each_form([](bool) {
    for (unsigned int n = 1; n <= 40; ++n) {
      check_axis<float>(n, 2, 1, 2, 'x');
      check_axis<int>(n, 1, 1, 1, 'x');
      check_axis<double>(n, 3, 1, 1, 'x');
      check_axis<int64>(n, 1, 2, 1, 'x');
    }
  });
}

TEST(Mirror, AxesTextAndErrors) {
  kelm_test::Message_capture quiet(0);
  const Kelm<float> src = ramp<float>(3, 2, 1, 1);
  const Kelm<float> xy = src.get_mirror("xy");
  for (int i = 0; i < 6; ++i) EXPECT_EQ(xy[i], 5.0f - i);
  EXPECT_EQ(std::memcmp(src.get_mirror("xx").data, src.data, 6 * sizeof(float)), 0);
  EXPECT_EQ(std::memcmp(src.get_mirror("").data, src.data, 6 * sizeof(float)), 0);
  EXPECT_THROW(src.get_mirror("xq"), KelmArgumentException);
  EXPECT_EQ(src[0], 0.0f);
  Kelm<float> img = ramp<float>(4, 3, 1, 3);
  try {
    img.mirror('W');
    FAIL();
  } catch (const KelmArgumentException& e) {
    EXPECT_NE(std::string(e.what()).find(",non-shared)] Kelm<float>::mirror(): Invalid specified axis 'W'."),
              std::string::npos);
    EXPECT_EQ(std::string(e.what()).find("[instance(4,3,1,3,"), 0u);
  }
  EXPECT_EQ(img[0], 0.0f);
  Kelm<int> none;
  none.mirror('w');  // empty: not looked at
  EXPECT_TRUE(none.is_empty());
}

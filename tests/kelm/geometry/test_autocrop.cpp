// Autocropping by a value and by a colour, the bounds search and the choice
// of get_autocrop.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "kelm/core/image.h"
#include "tests/kelm/core/capture.h"

using namespace kelm_library;

TEST(Autocrop, ValueTable) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  Kelm<float> base(5, 5, 1, 1, 0.0f);
  base(3, 2) = 1;
  const struct {
    const char* axes;
    float value;
    unsigned int w, h;
  } cases[] = { { "xy", 0, 1, 1 },  { "x", 0, 1, 5 }, { "Y", 0, 5, 1 }, { "czyx", 0, 1, 1 }, { "", 0, 5, 5 },
                { "xy", nan, 5, 5 }, { "xy", -0.0f, 1, 1 }, { "xy", 1, 5, 5 } };
  for (const auto& c : cases) {
    Kelm<float> img(base, false);
    img.autocrop(c.value, c.axes);
    EXPECT_EQ(img.width, c.w) << c.axes << " " << c.value;
    EXPECT_EQ(img.height, c.h) << c.axes << " " << c.value;
  }
  Kelm<float> one(base, false);
  one.autocrop(0.0f, "x");
  EXPECT_EQ(one(0, 2), 1.0f);
  // All values equal: empty, later letters not looked at.
  Kelm<float> flat(3, 3, 1, 2, 4.0f);
  flat.autocrop(4.0f, "cq");
  EXPECT_TRUE(flat.is_empty());
  // Unrecognised letters trim channels in the value form.
  Kelm<float> chans(2, 2, 1, 3, 0.0f);
  chans(0, 0, 0, 1) = 5;
  chans.autocrop(0.0f, "w");
  EXPECT_EQ(chans.spectrum, 1u);
  EXPECT_EQ(chans.width, 2u);
  // Texts trimmed of spaces.
  Kelm<char> txt("  ab ", 5, 1, 1, 1, false);
  txt.autocrop(' ', "czyx");
  EXPECT_EQ(std::string(txt.data, txt.size()), "ab");
  // Bounds.
  const Kelm<int> b = base.autocrop_bounds(0.0f, 'X');
  EXPECT_EQ(b.width, 1u);
  EXPECT_EQ(b.height, 2u);
  EXPECT_EQ(b[0], 3);
  EXPECT_EQ(b[1], 3);
  const Kelm<int> none = Kelm<char>(2, 2, 1, 1, 'a').autocrop_bounds('a', 'y');
  EXPECT_EQ(none[0], -1);
  EXPECT_EQ(none[1], -1);
}

TEST(Autocrop, Colours) {
  // A 5 x 4 three-channel image framed by (1, 2, 3); column 4 differs only in channel 2.
  Kelm<float> img(5, 4, 1, 3);
  const float frame[3] = { 1, 2, 3 };
  for (unsigned int c = 0; c < 3; ++c)
    for (unsigned int y = 0; y < 4; ++y)
      for (unsigned int x = 0; x < 5; ++x) img(x, y, 0, c) = frame[c];
  img(2, 1, 0, 0) = 9;
  img(4, 2, 0, 2) = 7;
  Kelm<float> a(img, false);
  a.autocrop(frame, "xy");
  EXPECT_EQ(a.width, 3u);  // columns 2..4
  EXPECT_EQ(a.height, 2u);
  EXPECT_EQ(a.spectrum, 3u);
  EXPECT_EQ(a(0, 0, 0, 0), 9.0f);
  // get_autocrop: a colour row of one value per channel, along "zyx".
  const Kelm<float> colour(frame, 3, 1, 1, 1, false);
  const Kelm<float> b = img.get_autocrop(colour);
  EXPECT_EQ(b.width, 3u);
  EXPECT_EQ(b.spectrum, 3u);
  // Width 1: the value form by its first value, along "czyx".
  Kelm<float> ones(3, 3, 1, 2, 1.0f);
  ones(1, 1, 0, 0) = 0;
  const Kelm<float> c = ones.get_autocrop(Kelm<float>(1, 1, 1, 1, 1.0f));
  EXPECT_EQ(c.spectrum, 1u);
  EXPECT_EQ(c.width, 1u);
  // Empty colour: the first pixel's colour, then the last pixel's.
  Kelm<float> framed(4, 4, 1, 1, 5.0f);
  framed(1, 1) = framed(2, 2) = 6;
  const Kelm<float> d = framed.get_autocrop(Kelm<float>());
  EXPECT_EQ(d.width, 2u);
  EXPECT_EQ(d.height, 2u);
  // Nothing framed by the first pixel's colour: the last one's is tried.
  const Kelm<float> corner(3, 2, 1, 1, { 1, 0, 0, 2, 0, 0 });
  const Kelm<float> last = corner.get_autocrop(Kelm<float>());
  EXPECT_EQ(last.width, 1u);
  EXPECT_EQ(last.height, 2u);
  EXPECT_EQ(last[1], 2.0f);
  // A colour shorter than the spectrum is refused, the image kept.
  kelm_test::Message_capture quiet(0);
  Kelm<float> e(img, false);
  EXPECT_THROW(e.autocrop(Kelm<float>(frame, 2, 1, 1, 1, false), "xy"), KelmArgumentException);
  EXPECT_EQ(e.width, 5u);
  EXPECT_THROW(img.get_autocrop(Kelm<float>(frame, 2, 1, 1, 1, false)), KelmArgumentException);
}

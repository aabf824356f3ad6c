// Display requests: there is no display, every request raises the display
// exception and leaves the image alone.
#include <gtest/gtest.h>

#include "kelm/core/image.h"
#include "tests/kelm/core/capture.h"

using namespace kelm_library;
using kelm_test::Message_capture;

TEST(Display, AlwaysRaisesDisplayException) {
  Kelm<float> img(2, 2, 1, 1, 3.0f);
  // The address is kept to show that the failed request neither reallocates nor releases the
  // pixels.
  const float* const data = img.data;
  // Distinct values, so that a write to the point would show.
  unsigned int point[3] = { 7, 8, 9 };
  Message_capture quiet(0);
  try {
    img.display("title", true, point, false);
    // Reached if display() returns, which would otherwise pass unnoticed.
    FAIL();
  } catch (const KelmDisplayException& e) {
    EXPECT_STREQ(e.what(), "KelmDisplay(): No display available.");
  }
  EXPECT_EQ(quiet.text(), "");
  EXPECT_EQ(img.data, data);
  EXPECT_EQ(img.width, 2u);
  for (float v : img) EXPECT_EQ(v, 3.0f);
  EXPECT_EQ(point[0], 7u);
  EXPECT_EQ(point[2], 9u);
  // An empty image raises the same exception, not one about the missing pixels.
  EXPECT_THROW(Kelm<float>().display(), KelmDisplayException);
  EXPECT_THROW(Kelm<double>(1, 1, 1, 1, 0.0).display("[nuxa_math_parser] Memory snapshot"), KelmDisplayException);
}

TEST(Display, AnnouncedAtModeOne) {
  Message_capture capture(1);
  // A null title and a null point are accepted, and the message doesn't depend on them.
  EXPECT_THROW(Kelm<double>().display(nullptr, true, nullptr, false), KelmDisplayException);
  EXPECT_EQ(capture.text(), "\n[Kelm] *** KelmDisplayException *** KelmDisplay(): No display available.\n");
}

// Hostile arguments of the drawing functions: they fail or can be cancelled,
// never run for minutes.
#include <gtest/gtest.h>

#include <atomic>

#include "kelm/core/abort.h"
#include "kelm/core/exception.h"
#include "kelm/core/image.h"
#include "kelm/core/list.h"

using namespace kelm_library;

namespace {

// The flag is raised on the second read: the read at the start of the row
// sees it down, a read inside the pixel's iterations sees it up.
std::atomic<bool> raised_flag(false);
std::atomic<int> reads(0);
std::atomic<bool>* raise_on_second_read() {
  if (++reads >= 2) raised_flag = true;
  return &raised_flag;
}

}  // namespace

TEST(DrawRobustness, MandelbrotHugeIterationCountIsCancelledInsideAPixel) {
  // c = 0 lies inside the set: the single pixel would iterate 2^31 times.
  Kelm<float> img(1, 1, 1, 1, -1.0f);
  raised_flag = false;
  reads = 0;
  kelm::set_abort_flag_reader(raise_on_second_read);
  EXPECT_THROW(img.draw_mandelbrot(0, 0, 0, 0, Kelm<float>(), 1, 0, 0, 1, 1, 2147483647u, false, false, 0, 0),
               KelmAbortException);
  kelm::set_abort_flag_reader(nullptr);
  EXPECT_EQ(img[0], -1.0f);
}

TEST(DrawRobustness, HugeFontHeightIsCancelledWhileTheGlyphsAreScaled) {
  // Glyphs a million pixels high: scaling the 256 of them takes minutes (or
  // fails on the memory); the current run's abort flag stops it.
  raised_flag = true;
  reads = 0;
  kelm::set_abort_flag_reader(raise_on_second_read);
  EXPECT_THROW(KelmList<unsigned char>::font(1000000, false), KelmAbortException);
  Kelm<float> img(4, 4, 1, 1, 0.0f);
  const float white = 255;
  EXPECT_THROW(img.draw_text(0, 0, "Hi", &white, 0, 1, 999999u), KelmAbortException);
  kelm::set_abort_flag_reader(nullptr);
  raised_flag = false;
  for (float v : img) EXPECT_EQ(v, 0.0f);
}

// Hostile arguments of the filters: they fail or can be cancelled, never run
// for minutes.
#include <gtest/gtest.h>

#include <atomic>

#include "kelm/core/abort.h"
#include "kelm/core/exception.h"
#include "kelm/core/image.h"

using namespace kelm_library;

namespace {
std::atomic<bool> raised(true);
std::atomic<bool>* raised_reader() { return &raised; }
}  // namespace

TEST(FilterRobustness, BoxWindowFarWiderThanTheLineIsCancellable) {
  // A window of 2^31 values over a line of 3: summing it takes seconds
  // per line, so the current run's abort flag must be read while it is summed.
  Kelm<float> img(3, 2, 1, 1, 1.0f);
  kelm::set_abort_flag_reader(raised_reader);
  for (const bool neumann : {true, false})
    EXPECT_THROW(img.boxfilter(2147483647.0f, 0, 'x', neumann, 1), KelmAbortException) << neumann;
  // Many lines with a moderate window take long too: the flag is read for
  // every group of lines.
  EXPECT_THROW(img.boxfilter(3, 0, 'y', true, 2), KelmAbortException);
  kelm::set_abort_flag_reader(nullptr);
  // Without an abort, a window wider than the line still gives the mean of
  // the continued line: constant in, constant out.
  Kelm<float> flat(3, 1, 1, 1, 2.0f);
  flat.boxfilter(9, 0, 'x', true, 1);
  for (float v : flat) EXPECT_FLOAT_EQ(v, 2.0f);
}

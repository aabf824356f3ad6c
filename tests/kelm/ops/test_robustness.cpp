// Long matrix operations can be cancelled through the current run's abort
// flag (an SVD of a few thousand columns takes minutes).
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

TEST(OpsRobustness, SvdStopsOnTheAbortFlag) {
  // 200 columns: work enough for the flag to be looked at; a 3 x 3 matrix
  // (the decompositions pixel by pixel) never looks at it.
  Kelm<float> large(200, 200, 1, 1, 1.0f), u, s, v;
  kelm::set_abort_flag_reader(raised_reader);
  EXPECT_THROW(large.SVD(u, s, v), KelmAbortException);
  Kelm<float> a(3, 3, 1, 1, 1.0f);
  a(0, 0) = 4;
  EXPECT_NO_THROW(a.SVD(u, s, v));
  kelm::set_abort_flag_reader(nullptr);
  // Without the flag the same call completes: U S V' gives the matrix back.
  a.SVD(u, s, v);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) {
      double sum = 0;
      for (int k = 0; k < 3; ++k) sum += static_cast<double>(u(k, y)) * s[k] * v(k, x);
      EXPECT_NEAR(sum, a(x, y), 1e-5) << x << "," << y;
    }
}

TEST(OpsRobustness, LuAndProductStopOnTheAbortFlag) {
  // 300 x 300: work enough for the flag to be looked at.
  Kelm<float> large(300, 300, 1, 1, 0.0f), column(1, 300, 1, 1, 1.0f);
  for (int k = 0; k < 300; ++k) large(k, k) = 2;
  kelm::set_abort_flag_reader(raised_reader);
  EXPECT_THROW(Kelm<float>(large).invert(true), KelmAbortException);
  EXPECT_THROW(Kelm<float>(column).solve(large), KelmAbortException);
  EXPECT_THROW(large * column, KelmAbortException);
  kelm::set_abort_flag_reader(nullptr);
  // 4 x 4 keeps invert() off its closed forms for small matrices.
  Kelm<float> a(4, 4, 1, 1, 0.0f), b(1, 4, 1, 1, 1.0f);
  for (int k = 0; k < 4; ++k) a(k, k) = 2;
  // Without the flag: the inverse of 2I is I/2, and 2I * 1 is 2.
  const Kelm<float> inverse = Kelm<float>(a).invert(true), product = a * b;
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) EXPECT_EQ(inverse(x, y), x == y ? 0.5f : 0.0f);
    EXPECT_EQ(product[y], 2.0f);
  }
}

// The formula field of the streamline tracer: one evaluation per
// component with x, y, z and c set, no box (the path always has its n
// points), the nearest mode's rounding of negative coordinates, the end()
// code run once when the field goes, and compile errors under the name
// "streamline".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kelm/core/image.h"
#include "kelm/core/exception.h"
#include "kelm/math/math.h"
#include "kelm/math/streamline_expression.h"

using namespace kelm_library;

namespace {

std::vector<float> row_of(const Kelm<float>& p, unsigned int r) {
  std::vector<float> v;
  for (unsigned int i = 0; i < p.width; ++i) v.push_back(p(i, r));
  return v;
}

TEST(StreamlineExpression, ComponentsPerEvaluationWithoutBox) {
  const streamline_functor_expression f("c==0?x+10*y:c==1?y*z:7");
  EXPECT_EQ(f(0, 1, 2, 3), 21.0f);
  EXPECT_EQ(f(1, 1, 2, 3), 6.0f);
  EXPECT_EQ(f(2, 1, 2, 3), 7.0f);
  // A field (1, 0, -0.5) from (0, 0, 0), no box: floor(10 / 1 + 1.5) = 11
  // points, also far outside any image.
  const streamline_functor_expression g("c==0?1:c==1?0:-0.5");
  const Kelm<float> p = Kelm<float>::streamline(g, 0, 0, 0, 10, 1, 1, false, false, 0, 0, 0, 0, 0, 0);
  ASSERT_EQ(p.width, 11U);
  EXPECT_EQ(row_of(p, 0), (std::vector<float>{ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 }));
  EXPECT_EQ(p(10, 1), 0.0f);
  EXPECT_EQ(p(10, 2), -5.0f);
  // A box given to the tracer bounds the formula field as any other.
  EXPECT_EQ(Kelm<float>::streamline(g, 0, 0, 0, 10, 1, 1, false, false, -1, -1, -10, 3.5f, 1, 0).width, 4U);
}

TEST(StreamlineExpression, NearestModeRoundsHalvesAwayFromZero) {
  // F = (x, 0, 0) read at the nearest whole position: 2.5 -> 3, -2.5 -> -3,
  // -0.4 -> 0, 0 -> 0.
  const streamline_functor_expression f("c==0?x:0");
  const struct {
    float start, next;
  } cases[] = { { 2.5f, 5.5f }, { -2.5f, -5.5f }, { -0.4f, -0.4f }, { 0, 0 }, { -1.6f, -3.6f } };
  for (const auto& t : cases) {
    const Kelm<float> p = Kelm<float>::streamline(f, t.start, 0, 0, 1, 1, 0, false, false, 0, 0, 0, 0, 0, 0);
    ASSERT_EQ(p.width, 2U);
    EXPECT_FLOAT_EQ(p(1, 0), t.next) << t.start;
  }
}

TEST(StreamlineExpression, EndCodeRunsOnceAndErrorsNameTheCaller) {
  static std::vector<std::string> calls;
  calls.clear();
  kelm::set_math_ext_callback([](char* command, const KelmList<float>&) {
    calls.push_back(command);
    return 0.0;
  });
  {
    const streamline_functor_expression f("end(ext('end ',x,y,z,c));c==0");
    Kelm<float>::streamline(f, 0, 0, 0, 5, 1, 3, false, false, 0, 0, 0, 0, 0, 0);
    EXPECT_TRUE(calls.empty());
  }
  kelm::set_math_ext_callback(nullptr);
  EXPECT_EQ(calls, (std::vector<std::string>{ "end 0000" }));
  kelm::Exception_mode_scope quiet(0);
  try {
    const streamline_functor_expression bad("x+");
    FAIL();
  } catch (const KelmArgumentException& e) {
    EXPECT_EQ(std::string(e.what()),
              "[nuxa_math_parser] Kelm<float>::streamline(): Unrecognized item 'x+' in expression 'x+'.");
  }
}

}  // namespace

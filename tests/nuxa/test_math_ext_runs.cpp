// ext() in expressions that the interpreter evaluates: the status of the
// command line as a number, NaN for an error with the outer run going on,
// and command lines that remove the image that the expression reads or
// fills.
#include <gtest/gtest.h>

#include <string>

#include "tests/nuxa/run_helper.h"

using namespace kelm_library;
using nuxa_test::contains;

namespace {

nuxa::Images<float> rows(unsigned int n) {
  nuxa::Images<float> images(n);
  for (unsigned int l = 0; l < n; ++l) images[l] = Kelm<float>(3, 1, 1, 1, 10.0f * (l + 1));
  return images;
}

TEST(MathExtRuns, StatusAndErrors) {
  nuxa_test::Runner runner;
  nuxa_test::Run_result r = runner.run("u {ext('u',[32],41)+1}");
  EXPECT_FALSE(r.is_error) << r.error;
  EXPECT_EQ(r.status, "42");
  r = runner.run("u {ext('u',[32],'abc')}");
  EXPECT_EQ(r.status, "nan");
  // An error inside ext() gives NaN; the run goes on.
  r = runner.run("u {ext('error',[32],'boom')} u after", rows(1));
  EXPECT_FALSE(r.is_error) << r.error;
  EXPECT_TRUE(contains(r.console, "boom")) << r.console;
  EXPECT_EQ(r.status, "after");
  r = runner.run("u {ext('error',[32],'boom')}");
  EXPECT_EQ(r.status, "nan");
}

TEST(MathExtRuns, RemovedImages) {
  nuxa_test::Runner runner;
  // The image being filled goes: the fill stops, the run goes on.
  nuxa_test::Run_result r = runner.run("fill[0] x==1?ext('rm[0]');x+1 u {w#0}", rows(2));
  EXPECT_FALSE(r.is_error) << r.error;
  EXPECT_EQ(r.images.width, 1u);
  EXPECT_EQ(r.status, "3");
  // Reads of list images after they are gone read zeros (w#0 was folded
  // while compiling).
  r = runner.run("a={ext('rm');i(#0,0)+i[#1,1]+w#0+(I[#0,0])[0]+l()+w(#0)} u $a", rows(2));
  EXPECT_FALSE(r.is_error) << r.error;
  EXPECT_EQ(r.images.width, 0u);
  EXPECT_EQ(r.status, "3");
  // A selected image that an earlier image's expression removed is skipped.
  r = runner.run("add[0,1] \"x==0?ext('rm[1]'):0\"", rows(2));
  EXPECT_FALSE(r.is_error) << r.error;
  EXPECT_EQ(r.images.width, 1u);
}

}  // namespace

// The analysis families' instance lists: every listed member links for every
// listed type, and each instance is listed once.
#include <gtest/gtest.h>

#include "kelm/analysis/inst/inpaint_patch_inst.h"
#include "kelm/analysis/inst/streamline_inst.h"
#include "tests/kelm/core/instances.h"

using namespace kelm_library;

TEST(AnalysisInstances, InpaintPatch) {
  kelm_test::expect_listed_once(KELM_TEST_LINK_INSTANCES(KELM_INPAINT_PATCH_INSTANCES));
}
TEST(AnalysisInstances, Streamline) {
  kelm_test::expect_listed_once(KELM_TEST_LINK_INSTANCES(KELM_STREAMLINE_INSTANCES));
}

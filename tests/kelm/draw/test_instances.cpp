// The drawing families built in several type groups: every listed
// member links for every listed type, and each instance is listed once.
#include <gtest/gtest.h>

#include "kelm/draw/inst/blit_inst.h"
#include "kelm/draw/inst/points_boxes_inst.h"
#include "tests/kelm/core/instances.h"

using namespace kelm_library;

TEST(DrawInstances, Blit) { kelm_test::expect_listed_once(KELM_TEST_LINK_INSTANCES(KELM_BLIT_INSTANCES)); }
TEST(DrawInstances, PointsBoxes) {
  kelm_test::expect_listed_once(KELM_TEST_LINK_INSTANCES(KELM_POINTS_BOXES_INSTANCES));
}

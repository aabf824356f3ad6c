// The geometry families built in several type groups: every listed member
// links for every listed type, and each instance is listed once.
#include <gtest/gtest.h>

#include "kelm/geometry/inst/append_inst.h"
#include "kelm/geometry/inst/autocrop_inst.h"
#include "kelm/geometry/inst/crop_inst.h"
#include "kelm/geometry/inst/mirror_inst.h"
#include "kelm/geometry/inst/permute_inst.h"
#include "kelm/geometry/inst/resize_inst.h"
#include "kelm/geometry/inst/split_inst.h"
#include "tests/kelm/core/instances.h"

using namespace kelm_library;

// Expands the instance list of each geometry family through a macro that links its members, then
// checks that no instance is listed twice. Each test stands alone and covers one list.
TEST(GeometryInstances, Append) { kelm_test::expect_listed_once(KELM_TEST_LINK_INSTANCES(KELM_APPEND_INSTANCES)); }
TEST(GeometryInstances, Autocrop) {
  kelm_test::expect_listed_once(KELM_TEST_LINK_INSTANCES(KELM_AUTOCROP_INSTANCES));
}
TEST(GeometryInstances, Crop) { kelm_test::expect_listed_once(KELM_TEST_LINK_INSTANCES(KELM_CROP_INSTANCES)); }
TEST(GeometryInstances, Mirror) { kelm_test::expect_listed_once(KELM_TEST_LINK_INSTANCES(KELM_MIRROR_INSTANCES)); }
TEST(GeometryInstances, Permute) {
  kelm_test::expect_listed_once(KELM_TEST_LINK_INSTANCES(KELM_PERMUTE_INSTANCES));
}
TEST(GeometryInstances, Resize) { kelm_test::expect_listed_once(KELM_TEST_LINK_INSTANCES(KELM_RESIZE_INSTANCES)); }
// Families are not gathered automatically: a new one needs its instance header included above and
// a test of its own here.
TEST(GeometryInstances, Split) { kelm_test::expect_listed_once(KELM_TEST_LINK_INSTANCES(KELM_SPLIT_INSTANCES)); }

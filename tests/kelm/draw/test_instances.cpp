// The drawing families' instance lists: every listed member links for every
// listed type, and each instance is listed once.
#include <gtest/gtest.h>

#include "kelm/draw/inst/blit_inst.h"
#include "kelm/draw/inst/circles_inst.h"
#include "kelm/draw/inst/flood_fill_inst.h"
#include "kelm/draw/inst/graphs_inst.h"
#include "kelm/draw/inst/lines_inst.h"
#include "kelm/draw/inst/points_boxes_inst.h"
#include "kelm/draw/inst/polygons_inst.h"
#include "kelm/draw/inst/text_inst.h"
#include "kelm/draw/inst/textured_triangles_inst.h"
#include "kelm/draw/inst/triangles_inst.h"
#include "tests/kelm/core/instances.h"

using namespace kelm_library;

// The list macro from one family's header goes to KELM_TEST_LINK_INSTANCES, and what that yields
// goes to expect_listed_once. The linking half shows when the test program is built, the listing
// half when the test runs. Each call is given the list of a single family, so a failing test name
// leads straight to the header whose list has to be corrected.
TEST(DrawInstances, Blit) { kelm_test::expect_listed_once(KELM_TEST_LINK_INSTANCES(KELM_BLIT_INSTANCES)); }
TEST(DrawInstances, Circles) { kelm_test::expect_listed_once(KELM_TEST_LINK_INSTANCES(KELM_CIRCLES_INSTANCES)); }
TEST(DrawInstances, FloodFill) {
  kelm_test::expect_listed_once(KELM_TEST_LINK_INSTANCES(KELM_FLOOD_FILL_INSTANCES));
}
TEST(DrawInstances, Graphs) { kelm_test::expect_listed_once(KELM_TEST_LINK_INSTANCES(KELM_GRAPHS_INSTANCES)); }
TEST(DrawInstances, Lines) { kelm_test::expect_listed_once(KELM_TEST_LINK_INSTANCES(KELM_LINES_INSTANCES)); }
TEST(DrawInstances, PointsBoxes) {
  kelm_test::expect_listed_once(KELM_TEST_LINK_INSTANCES(KELM_POINTS_BOXES_INSTANCES));
}
TEST(DrawInstances, Polygons) { kelm_test::expect_listed_once(KELM_TEST_LINK_INSTANCES(KELM_POLYGONS_INSTANCES)); }
TEST(DrawInstances, Text) { kelm_test::expect_listed_once(KELM_TEST_LINK_INSTANCES(KELM_TEXT_INSTANCES)); }
TEST(DrawInstances, TexturedTriangles) {
  kelm_test::expect_listed_once(KELM_TEST_LINK_INSTANCES(KELM_TEXTURED_TRIANGLES_INSTANCES));
}
// A drawing family is covered here only through a test of this shape, so a new one needs both its
// list header among the includes and its own TEST.
TEST(DrawInstances, Triangles) {
  kelm_test::expect_listed_once(KELM_TEST_LINK_INSTANCES(KELM_TRIANGLES_INSTANCES));
}

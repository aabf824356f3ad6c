// The 3D object families' instance lists: every listed member links for every
// listed type, and each instance is listed once.
#include <gtest/gtest.h>

#include "kelm/object3d/inst/renderer_inst.h"
#include "tests/kelm/core/instances.h"

using namespace kelm_library;

TEST(Object3dInstances, Renderer) {
  kelm_test::expect_listed_once(KELM_TEST_LINK_INSTANCES(KELM_RENDERER_INSTANCES));
}

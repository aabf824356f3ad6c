// The printing members built in several type groups: every listed
// member links for every listed type, and each instance is listed once.
#include <gtest/gtest.h>

#include "kelm/core/inst/print_inst.h"
#include "tests/kelm/core/instances.h"

using namespace kelm_library;

TEST(CoreInstances, Print) { kelm_test::expect_listed_once(KELM_TEST_LINK_INSTANCES(KELM_PRINT_INSTANCES)); }

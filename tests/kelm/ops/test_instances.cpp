// The value families built in several type groups: every listed
// member links for every listed type, and each instance is listed once.
#include <gtest/gtest.h>

#include "kelm/ops/inst/sort_inst.h"
#include "kelm/ops/inst/stats_inst.h"
#include "tests/kelm/core/instances.h"

using namespace kelm_library;

TEST(OpsInstances, Sort) { kelm_test::expect_listed_once(KELM_TEST_LINK_INSTANCES(KELM_SORT_INSTANCES)); }
TEST(OpsInstances, Stats) { kelm_test::expect_listed_once(KELM_TEST_LINK_INSTANCES(KELM_STATS_INSTANCES)); }

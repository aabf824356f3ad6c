// The value families' instance lists: every listed member links for every
// listed type, and each instance is listed once.
#include <gtest/gtest.h>

#include "kelm/ops/inst/arithmetic_inst.h"
#include "kelm/ops/inst/bitwise_inst.h"
#include "kelm/ops/inst/compare_inst.h"
#include "kelm/ops/inst/functions_inst.h"
#include "kelm/ops/inst/lu_solve_inst.h"
#include "kelm/ops/inst/sort_inst.h"
#include "kelm/ops/inst/stats_inst.h"
#include "tests/kelm/core/instances.h"

using namespace kelm_library;

// Each test passes one family's instance list through KELM_TEST_LINK_INSTANCES and hands the
// result to expect_listed_once, so a listed member with no definition for its type already stops
// the test program from linking, while a repeated entry is found only when the test runs. The
// tests share no state and need no order among themselves.
TEST(OpsInstances, Arithmetic) {
  kelm_test::expect_listed_once(KELM_TEST_LINK_INSTANCES(KELM_ARITHMETIC_INSTANCES));
}
TEST(OpsInstances, Bitwise) { kelm_test::expect_listed_once(KELM_TEST_LINK_INSTANCES(KELM_BITWISE_INSTANCES)); }
TEST(OpsInstances, Compare) { kelm_test::expect_listed_once(KELM_TEST_LINK_INSTANCES(KELM_COMPARE_INSTANCES)); }
TEST(OpsInstances, Functions) {
  kelm_test::expect_listed_once(KELM_TEST_LINK_INSTANCES(KELM_FUNCTIONS_INSTANCES));
}
TEST(OpsInstances, LuSolve) { kelm_test::expect_listed_once(KELM_TEST_LINK_INSTANCES(KELM_LU_SOLVE_INSTANCES)); }
TEST(OpsInstances, Sort) { kelm_test::expect_listed_once(KELM_TEST_LINK_INSTANCES(KELM_SORT_INSTANCES)); }
TEST(OpsInstances, Stats) { kelm_test::expect_listed_once(KELM_TEST_LINK_INSTANCES(KELM_STATS_INSTANCES)); }

// The file and buffer families' instance lists: every listed member links for
// every listed type, and each instance is listed once.
#include <gtest/gtest.h>

#include "kelm/io/inst/dispatch_inst.h"
#include "kelm/io/inst/external_inst.h"
#include "kelm/io/inst/native_inst.h"
#include "kelm/io/inst/raster_inst.h"
#include "kelm/io/inst/raw_files_inst.h"
#include "kelm/io/inst/serialize_inst.h"
#include "kelm/io/inst/volume_inst.h"
#include "tests/kelm/core/instances.h"

using namespace kelm_library;

// The two checks fail at different times: a listed member without an instance stops the test
// program from linking, so no test runs at all, while an instance listed twice fails only the test
// of its family.
TEST(IoInstances, Dispatch) { kelm_test::expect_listed_once(KELM_TEST_LINK_INSTANCES(KELM_DISPATCH_INSTANCES)); }
TEST(IoInstances, External) { kelm_test::expect_listed_once(KELM_TEST_LINK_INSTANCES(KELM_EXTERNAL_INSTANCES)); }
TEST(IoInstances, Native) { kelm_test::expect_listed_once(KELM_TEST_LINK_INSTANCES(KELM_NATIVE_INSTANCES)); }
TEST(IoInstances, Raster) { kelm_test::expect_listed_once(KELM_TEST_LINK_INSTANCES(KELM_RASTER_INSTANCES)); }
TEST(IoInstances, RawFiles) { kelm_test::expect_listed_once(KELM_TEST_LINK_INSTANCES(KELM_RAW_FILES_INSTANCES)); }
TEST(IoInstances, Serialize) { kelm_test::expect_listed_once(KELM_TEST_LINK_INSTANCES(KELM_SERIALIZE_INSTANCES)); }
// Each family has a test of its own, so a failure names the list at fault. A new family needs both
// its include and a line here.
TEST(IoInstances, Volume) { kelm_test::expect_listed_once(KELM_TEST_LINK_INSTANCES(KELM_VOLUME_INSTANCES)); }

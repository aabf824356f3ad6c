// The check of a run's procedure parameters: counts, run modes, mode ranges
// and the command string.
#include <gtest/gtest.h>

#include "plugin/run_parameters.h"

using namespace nuxa_gimp;

namespace {

// Six parameters in the order the check expects: run mode, image, drawable, input mode, output
// mode, command. The array always holds all six, whatever count a test passes beside it.
struct Call {
  GimpParam params[6];
  Call(gint32 run_mode, gint32 input, gint32 output, const char* command) {
    params[0].type = GIMP_PDB_INT32;
    params[0].data.d_int32 = run_mode;
    params[1].type = GIMP_PDB_IMAGE;
    params[1].data.d_image = 1;
    params[2].type = GIMP_PDB_DRAWABLE;
    params[2].data.d_drawable = 2;
    params[3].type = GIMP_PDB_INT32;
    params[3].data.d_int32 = input;
    params[4].type = GIMP_PDB_INT32;
    params[4].data.d_int32 = output;
    params[5].type = GIMP_PDB_STRING;
    // The pointer is stored as it is, so the text must outlive the Call; a null command stays
    // null, which one row below relies on. The cast is needed because the host's field is not
    // const.
    params[5].data.d_string = const_cast<gchar*>(command);
  }
};

}  // namespace

TEST(PluginRunParameters, Ranges) {
  // Both ends of each range are tried: input 0 and 9 pass while -1 and 10 fail, output 0 and 3
  // pass while -1 and 4 fail.
  const struct {
    gint32 run_mode, input, output;
    const char* command;
    gint n;
    bool valid;
  } cases[] = {
      {GIMP_RUN_NONINTERACTIVE, 1, 0, "", 6, true},
      {GIMP_RUN_NONINTERACTIVE, 0, 3, "x", 6, true},
      {GIMP_RUN_NONINTERACTIVE, 9, 0, "", 6, true},
      {GIMP_RUN_NONINTERACTIVE, 10, 0, "", 6, false},
      {GIMP_RUN_NONINTERACTIVE, -1, 0, "", 6, false},
      {GIMP_RUN_NONINTERACTIVE, 1, 4, "", 6, false},
      {GIMP_RUN_NONINTERACTIVE, 1, -1, "", 6, false},
      {GIMP_RUN_NONINTERACTIVE, 1, 0, nullptr, 6, false},  // no command
      {GIMP_RUN_NONINTERACTIVE, 1, 0, "", 5, false},       // too few parameters
      {GIMP_RUN_WITH_LAST_VALS, 42, 42, nullptr, 2, true}, // modes are not read
      {GIMP_RUN_INTERACTIVE, 42, 42, nullptr, 3, true},
      {GIMP_RUN_INTERACTIVE, 1, 0, "", 1, false},
      {3, 1, 0, "", 6, false},
      {-1, 1, 0, "", 6, false},
  };
  for (const auto& c : cases) {
    const Call call(c.run_mode, c.input, c.output, c.command);
    // The count comes from the row, not from the array, so the row with 5 differs from a valid
    // call in its count alone.
    EXPECT_EQ(parameters_are_valid(c.n, call.params), c.valid)
        << c.run_mode << " " << c.input << " " << c.output << " " << c.n;
  }
  // A full count does not excuse a missing array: it must be refused before any entry is read.
  EXPECT_FALSE(parameters_are_valid(6, nullptr));
}

// The check of a run's procedure parameters.
#include "plugin/run_parameters.h"

namespace nuxa_gimp {

// The count is tested before each group of entries is read: two entries suffice for interactive
// and last-values runs, while non-interactive ones need six because entries 3 to 5 are read.
bool parameters_are_valid(gint n_params, const GimpParam* params) {
  if (!params || n_params < 2) return false;
  const gint32 mode = params[0].data.d_int32;
  if (mode < GIMP_RUN_INTERACTIVE || mode > GIMP_RUN_WITH_LAST_VALS) return false;
  if (mode != GIMP_RUN_NONINTERACTIVE) return true;
  if (n_params < 6) return false;
  const gint32 input = params[3].data.d_int32, output = params[4].data.d_int32;
  return input >= 0 && input <= 9 && output >= 0 && output <= 3 && params[5].data.d_string;
}

}  // namespace nuxa_gimp

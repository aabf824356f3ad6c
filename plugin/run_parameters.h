// The check of a run's procedure parameters before they are used.
#pragma once

#include <libgimp/gimp.h>

namespace nuxa_gimp {

// Are the parameters of a call usable: the run mode, the image and, in
// non-interactive runs, the input mode 0 to 9, the output mode 0 to 3 and a
// command? A call that fails the check is a calling error.
bool parameters_are_valid(gint n_params, const GimpParam* params);

}  // namespace nuxa_gimp

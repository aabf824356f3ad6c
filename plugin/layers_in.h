// Input layers: the layers an input mode chooses, read from the host into
// planar images (only the selection's bounding box when there is one).
#pragma once

#include "kelm/core/list.h"

namespace nuxa_gimp {

using kelm_library::Kelm;
using kelm_library::KelmList;

struct interpreter_job;

// Fills the job's images with one float image per chosen layer (empty when
// the layer is gone or outside the selection) and returns the layer ids.
// input_mode -1 means the stored input mode.
Kelm<int> gather_input_layers(interpreter_job& job, int input_mode);
// The same into 8-bit images (for the preview).
Kelm<int> gather_preview_input_layers(KelmList<unsigned char>& images, int input_mode);

}  // namespace nuxa_gimp

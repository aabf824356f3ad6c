// Input layers: the layers an input mode chooses, read from the host into
// planar images (only the selection's bounding box when there is one).
#pragma once

#include <string>
#include <vector>

#include "kelm/core/list.h"

namespace nuxa_gimp {

using kelm_library::Kelm;
using kelm_library::KelmList;

struct interpreter_job;

// The image's layers with pixels of their own, top first: the layers inside
// layer groups at their group's place, the groups left out; a layer is
// visible when it and every group above it are.
void plain_layers(int image, std::vector<int>& layers, std::vector<bool>& visible);

// The layer ids an input mode chooses (-1: the stored input mode), one row
// each. None, with the reason in refusal, when the run cannot take them:
// the image is indexed, or the only input is a layer group.
Kelm<int> choose_input_layers(int input_mode, std::string& refusal);

// Fills the job's images with one float image per layer id (empty when the
// layer is gone or outside the selection).
void read_input_layers(interpreter_job& job, const Kelm<int>& ids);
// The same into 8-bit images (for the preview).
void read_preview_input_layers(KelmList<unsigned char>& images, const Kelm<int>& ids);

}  // namespace nuxa_gimp

// Output layers: the interpreter's output images written back into the host
// as replaced layers, new layers or a new image.
#pragma once

#include <string>
#include <vector>

#include "kelm/core/image.h"

namespace nuxa_gimp {

using kelm_library::Kelm;

struct interpreter_job;

// What the application knows of the run when it writes the outputs.
struct Output_context {
  Kelm<int> layer_ids;                      // the input layers
  std::vector<unsigned int> input_width, input_height, input_depth, input_channels;
  int output_mode = 0;                      // the effective output mode
  bool has_selection = false;
  int image_width = 0, image_height = 0;    // 0 when the image had no layers
  int verbosity_level = 0;
  const char* layer_text = "";              // name of new layers
};

// Drops the empty outputs, then writes the others by output mode inside one
// undo group. An output that GIMP cannot hold (larger than its largest
// layer, or a layer or image it refuses) is an error: false, with its
// message in error, and the image as it was.
bool write_outputs(interpreter_job& job, Output_context& context, std::string& error);

}  // namespace nuxa_gimp

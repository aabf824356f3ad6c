// The plug-in's one process-wide state record: the filter catalogue, the
// joined filter definitions, the running job, the log file and the status
// of the current run.
#pragma once

#include <gtk/gtk.h>

#include <cstdio>

#include "kelm/core/list.h"

namespace nuxa_gimp {

using kelm_library::Kelm;
using kelm_library::KelmList;

struct interpreter_job;

struct Plugin_state {
  // The filter catalogue, indexed by catalogue index; entry 0 stands for no
  // filter. Filters come first, then faves.
  KelmList<char> filter_names, folder_paths, filter_commands, filter_preview_commands, filter_parameters,
      fave_lines;
  KelmList<double> preview_ratios;     // one 1x2 image (ratio, flag) per entry
  KelmList<unsigned int> button_parameters;  // parameter numbers of the current filter's buttons
  Kelm<float> preview_result;
  Kelm<unsigned char> preview_bytes;
  Kelm<char> definitions_text;         // extra commands of every interpreter
  bool apply_on_ok = false;
  bool skip_next_preview = false;
  int image_id = 0;
  int preview_image_copy = 0;
  int preview_width = 0, preview_height = 0;
  double preview_zoom = 1;
  int first_fave_index = 0;
  int filters_outside_testing = 0;
  std::FILE* log_file = nullptr;
  interpreter_job* running_job = nullptr;  // under mutex slot 25 only
  int run_mode = 0;
  GtkTreeStore* filter_tree_store = nullptr;
  GtkTreeIter faves_folder_row = {};
  int return_status = 3;
  // The size of libgimp's tile cache set for the run, in tiles.
  int tile_cache_tiles = 0;

  // Called on the main thread after each pass of a worker's waiting loop;
  // null in the plug-in (the host tests' build sets it to drive aborts).
  void (*poll_hook)(interpreter_job& job) = nullptr;

  // Number of catalogue entries.
  unsigned int catalogue_size() const { return filter_names.width; }
};

Plugin_state& state();

}  // namespace nuxa_gimp

// Applying a filter or a command line to the image: the command line, the
// progress and layer texts, the input layers with their attribute names,
// the interpreter job (on a worker thread unless the run is
// non-interactive), the error report, the output layers and the status
// parameter rule.
#include "plugin/apply.h"

#include <libgimp/gimp.h>

#include <cstring>
#include <string>

#include "kelm/core/mutex.h"
#include "plugin/command_line.h"
#include "plugin/jobs.h"
#include "plugin/layer_attributes.h"
#include "plugin/layers_in.h"
#include "plugin/layers_out.h"
#include "plugin/log.h"
#include "plugin/markup.h"
#include "plugin/settings.h"
#include "plugin/state.h"
#include "plugin/step_times.h"
#include "plugin/status_values.h"
#include "plugin/translations.h"
#include "plugin/version.h"

namespace nuxa_gimp {

using namespace kelm_library;

namespace {

// Carries one run of a filter or command line from the settings to the image. run_filter_on_image
// settles the command line and texts, reads the chosen layers into a job, lets the interpreter
// work on it, and then either reports an error or writes the outputs and stores the status values.
// These steps share the job, the output context and the plug-in state, whose return_status records
// a failure. Interactive runs use a worker while progress_poll updates the bar; non-interactive
// runs stay on the calling thread.
void progress_poll(interpreter_job& job) {
  const float progress = job.progress.load();
  // The job's progress is a percentage, so 50 draws the bar at 0.5 and values of 100 or more fill
  // it. It starts at -1, and while it is negative the bar pulses instead.
  if (progress >= 0) gimp_progress_update(progress / 100 < 1 ? progress / 100 : 1.0);
  else gimp_progress_pulse();
}

// Cuts at 255 bytes. A text from shorten_text has at most 240 and fits with the fixed words around
// it; a filter name can make the interactive texts longer.
std::string bounded(const std::string& text) { return text.size() > 255 ? text.substr(0, 255) : text; }

// The error of an application: in interactive runs, where the toolkit runs,
// a modal error dialog whose title quotes the version; in the other runs
// the host's message console.
void show_apply_error(const char* message) {
  if (state().run_mode != GIMP_RUN_INTERACTIVE || !gdk_display_get_default()) {
    gimp_message(message);
    return;
  }
  // The message goes through "%s" so that a percent sign in it is not read as a format.
  GtkWidget* const dialog =
      gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s", message);
  gtk_window_set_title(GTK_WINDOW(dialog), message_dialog_title().c_str());
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

void end_progress(bool is_noninteractive) {
  if (is_noninteractive) return;
  gimp_progress_end();
  gimp_displays_flush();
}

}  // namespace

std::string message_dialog_title() {
  char title[64];
  kelm::locked_snprintf(title, sizeof(title), "%s - %d.%d.%d_pre#%s", translate_text("Nuxa-GTK for GIMP"),
                        static_cast<int>(version_major), static_cast<int>(version_minor),
                        static_cast<int>(version_patch), pre_release);
  return title;
}

void report_error(const char* message) {
  gimp_message(message ? message : "");
  log_line("error", message);
}

void run_filter_on_image(const char* command, bool from_apply) {
  Plugin_state& s = state();
  (void)from_apply;
  const int image = s.image_id;
  if (!gimp_image_is_valid(image)) return;
  const bool is_noninteractive = s.run_mode == GIMP_RUN_NONINTERACTIVE;

  const unsigned int filter = get_current_filter();
  int output_mode = get_output_mode(true);
  const int input_mode = get_input_mode(true);
  const int verbosity = get_verbosity_mode(true);
  if (!command && !filter) return;

  const Kelm<char> line = command ? Kelm<char>(command, static_cast<unsigned int>(std::strlen(command) + 1), 1, 1,
                                               1, false)
                                  : build_filter_command_line(false);
  if (!line.data) return;
  // The leading space matches a command right behind the verbosity prefix, as in "v -99 _none_";
  // such a filter does nothing.
  if (std::strstr(line.data, " _none_") || std::strstr(line.data, " -_none_")) return;

  // A pressed button acts once: the command line holds its value already.
  for (unsigned int l = 0; l < s.button_parameters.width; ++l)
    if (s.button_parameters[l].data) set_filter_parameter(filter, s.button_parameters[l][0], "0");

  // Progress and layer texts.
  std::string progress_text, layer_text;
  const std::string shortened = shorten_text(line.data);
  if (is_noninteractive) {
    progress_text = bounded("Nuxa: " + shortened + "...");
    layer_text = bounded("[Nuxa]: " + shortened);
    gimp_progress_init_printf("%s", progress_text.c_str());
  } else {
    const char* const name = filter < s.filter_names.width ? s.filter_names[filter].data : nullptr;
    const std::string plain = strip_markup(name ? name : "");
    progress_text = bounded(" Nuxa: " + plain + "...");
    layer_text = bounded("[Nuxa] " + plain + ": " + shorten_text(skip_verbosity_prefix(line.data)));
    gimp_progress_init_printf("%s", progress_text.c_str());
  }

  // Changes the local copy alone: build_environment_prefix reads the setting itself, so the
  // interpreter still gets _output_mode=0.
  if (input_mode == 0 && output_mode == 0) output_mode = 1;

  Output_context context;
  context.output_mode = output_mode;
  context.verbosity_level = verbosity;
  context.layer_text = layer_text.c_str();
  {
    gint n = 0;
    // The call is made for the count alone; the id array it allocates is freed at once.
    g_free(gimp_image_get_layers(image, &n));
    if (n > 0) {
      context.image_width = gimp_image_width(image);
      context.image_height = gimp_image_height(image);
    }
  }
  gint x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  gboolean non_empty = FALSE;
  context.has_selection = gimp_selection_bounds(image, &non_empty, &x1, &y1, &x2, &y2) && non_empty;
  if (context.has_selection && (output_mode == 0 || output_mode >= 3)) x1 = y1 = 0;

  interpreter_job job;
  job.command = line.data;
  job.verbosity_level = verbosity;
  job.for_preview = false;
  job.progress.store(-1);
  job.abort_requested.store(false);
  build_environment_prefix(job);
  // Logs and shows the message and marks the run as failed, but does not leave the function, so
  // the code that uses it still has to end the progress.
  auto report = [&](const char* message) {
    log_text("\n[nuxa_gimp]./error/ When running command '%s', this error occurred:\n%s\n", line.data, message);
    show_apply_error(message);
    s.return_status = GIMP_PDB_CALLING_ERROR;
  };
  mark_step("start");
  std::string refusal;
  context.layer_ids = choose_input_layers(-1, refusal);
  if (!refusal.empty()) {
    report(refusal.c_str());
    end_progress(is_noninteractive);
    return;
  }
  read_input_layers(job, context.layer_ids);
  mark_step("read, rest");
  const unsigned int n = context.layer_ids.height;
  // Sizes are recorded before the job starts, because the interpreter works on the job's own
  // images. Index l names the same layer in layer_ids, images and image_names.
  for (unsigned int l = 0; l < n; ++l) {
    const Kelm<float>& input = job.images[l];
    context.input_width.push_back(input.width);
    context.input_height.push_back(input.height);
    context.input_depth.push_back(input.depth);
    context.input_channels.push_back(input.spectrum);
    const int layer = context.layer_ids[l];
    int x = 0, y = 0;
    // In mode 0, or without a selection, a layer keeps its own offsets. With a selection, modes 1
    // and 2 use its corner, say 40,30, and modes from 3 up stay at 0,0.
    if (output_mode == 0 || !context.has_selection) {
      gimp_drawable_offsets(layer, &x, &y);
    } else if (output_mode <= 2) {
      x = x1;
      y = y1;
    }
    gchar* const name = gimp_item_get_name(layer);
    const std::string attributes =
        format_layer_attributes(gimp_layer_get_mode(layer), gimp_layer_get_opacity(layer), x, y, name);
    g_free(name);
    job.image_names.insert(
        Kelm<char>(attributes.c_str(), static_cast<unsigned int>(attributes.size() + 1), 1, 1, 1, false));
  }

  bool aborted = false;
  if (is_noninteractive) {
    job.in_thread = false;
    interpreter_thread_main(&job);
  } else {
    aborted = run_job_on_worker(job, progress_poll);
    gimp_progress_update(1.0);
  }

  mark_step("interpreter");
  std::string failure;
  // The order decides: an interpreter error is reported even after an abort, an abort without one
  // writes nothing, and the status values are stored only once the outputs have been written.
  if (job.error_message.data)
    report(job.error_message.data);
  else if (!aborted && !write_outputs(job, context, failure))
    report(failure.c_str());
  else if (!aborted)
    store_status_parameters(filter, job.status.data);
  mark_step("write, rest");
  end_progress(is_noninteractive);
}

}  // namespace nuxa_gimp

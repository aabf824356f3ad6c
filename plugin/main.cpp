// The plug-in's entry points: the process entry, the registration of the
// host procedure plug-in-nuxa-gtk, and the run with its three modes
// (interactive, non-interactive, with last values).
#include <libgimp/gimp.h>
#include <sys/stat.h>

#include <cstring>
#include <ctime>
#include <exception>
#include <new>
#include <string>

#include "kelm/core/exception.h"
#include "kelm/core/mutex.h"
#include "nuxa/nuxa.h"
#include "plugin/apply.h"
#include "plugin/command_line.h"
#include "plugin/definitions.h"
#include "plugin/dialog.h"
#include "plugin/jobs.h"
#include "plugin/log.h"
#include "plugin/run_parameters.h"
#include "plugin/settings.h"
#include "plugin/state.h"
#include "plugin/step_times.h"
#include "plugin/version.h"

using namespace kelm_library;
using namespace nuxa_gimp;

namespace {

// Installs one procedure in GIMP's Filters menu and carries out its calls. GIMP enters through
// gimp_main, which uses the function table to reach plugin_query for the registration or
// plugin_run for a call. plugin_run checks the parameters and hands over to run_mode_work, which
// prepares the log, the definitions and the tile cache before one of the three run modes starts.
// These functions share the object returned by state(). An exception from any mode ends in
// plugin_run, which turns it into a status, cleans up and reports to GIMP.
const char* const makers = "Nuxa";

void plugin_query();
void plugin_run(const gchar* name, gint n_params, const GimpParam* params, gint* n_return_vals,
                GimpParam** return_vals);

// The slots are init, quit, query and run; the null ones mean that nothing happens at the start or
// end of the process.
const GimpPlugInInfo plugin_info = {nullptr, nullptr, plugin_query, plugin_run};

void plugin_query() {
  detect_locale();
  // The run code reads these parameters by position: 1 is the image, 3 the input mode, 4 the
  // output mode and 5 the command. A change of order here must be made there too.
  static const GimpParamDef parameters[] = {
      {GIMP_PDB_INT32, const_cast<gchar*>("run_mode"), const_cast<gchar*>("Interactive, non-interactive")},
      {GIMP_PDB_IMAGE, const_cast<gchar*>("image"), const_cast<gchar*>("Input image")},
      {GIMP_PDB_DRAWABLE, const_cast<gchar*>("drawable"), const_cast<gchar*>("Input drawable (unused)")},
      {GIMP_PDB_INT32, const_cast<gchar*>("input"),
       const_cast<gchar*>("Input layers mode, when non-interactive(0=none, 1=active, 2=all, 3=active & below, "
                          "4=active & above, 5=all visibles, 6=all invisibles, 7=all visibles (decr.), "
                          "8=all invisibles (decr.), 9=all (decr.))")},
      {GIMP_PDB_INT32, const_cast<gchar*>("output"),
       const_cast<gchar*>("Output layers mode, when non-interactive(0=in-place, 1=new layers, "
                          "2=new active layers, 3=new image)")},
      {GIMP_PDB_STRING, const_cast<gchar*>("command"),
       const_cast<gchar*>("Nuxa command string, when non-interactive")},
  };
  char name[64], blurb[64], label[64];
  kelm::locked_snprintf(name, sizeof(name), "plug-in-nuxa-gtk");
  kelm::locked_snprintf(blurb, sizeof(blurb), "Nuxa-GTK (%u.%u.%u)", version_major, version_minor, version_patch);
  kelm::locked_snprintf(label, sizeof(label), "_Nuxa-GTK...");
  gimp_install_procedure(name, blurb, blurb, makers, makers, "2017", label, "RGB*, GRAY*", GIMP_PLUGIN,
                         G_N_ELEMENTS(parameters), 0, parameters, nullptr);
  gimp_plugin_menu_register(name, "<Image>/Filters");
}

// The stored command line key of a catalogue entry.
const char* command_line_key(char* key, unsigned int filter) {
  return format_key(key, "nuxa_command_line%u", filter);
}

// When no line can be built, the line stored earlier stays.
void store_command_line(unsigned int filter) {
  const Kelm<char> line = build_filter_command_line(false);
  if (!line.data) return;
  char key[48];
  set_stored_text(command_line_key(key, filter), line.data);
}

// The weekly update of the filter definitions (interactive runs only).
void weekly_update() {
  if (!get_stored_flag("nuxa_lock_update", true)) return;
  const char* const folder = nuxa::path_rc();
  const std::string path = std::string(folder) + "gui_update.lock";
  struct stat status;
  const bool exists = !stat(path.c_str(), &status);
  // Without a lock file there is no time to compare, so exists is passed along with a time of 0.
  if (!update_is_due(std::time(nullptr), exists, exists ? status.st_mtime : 0)) return;
  read_filter_definitions(true, true);
  // The file stays empty and serves as a time stamp: opening it with "wb" creates it or renews the
  // modification time that stat reads above.
  if (std::FILE* const file = std::fopen(path.c_str(), "wb")) std::fclose(file);
  set_stored_flag("nuxa_lock_update", false);
}

// Leaving the dialog loop with false applies nothing and stores nothing. Otherwise the running job
// is asked to stop before the filter runs on the image, and the command line is stored only if
// that run does not throw.
void run_interactive() {
  weekly_update();
  if (!run_dialog_loop()) return;
  request_abort_of_running_job();
  run_filter_on_image(nullptr, false);
  store_command_line(get_current_filter());
}

void run_noninteractive(const GimpParam* params) {
  // The call's modes replace the user's stored ones during the run, so these are kept to be put
  // back on both ways out.
  const int stored_input = get_input_mode(false), stored_output = get_output_mode(false);
  // Stored modes lie 2 above the procedure's arguments: input 1 (active) is stored as 3, output 0
  // (in-place) as 2.
  set_input_mode(params[3].data.d_int32 + 2);
  set_output_mode(params[4].data.d_int32 + 2);
  try {
    run_filter_on_image(params[5].data.d_string, false);
  } catch (...) {
    // A stored input below 2 has no matching argument and becomes 3, the active layer; low output
    // values become 2, in-place. The exception then goes on to plugin_run.
    set_input_mode(stored_input < 2 ? 3 : stored_input);
    set_output_mode(stored_output <= 2 ? 2 : stored_output);
    throw;
  }
  set_input_mode(stored_input < 2 ? 3 : stored_input);
  set_output_mode(stored_output <= 2 ? 2 : stored_output);
}

// Filter 0 means that none is selected: the run does nothing and still reports success.
void run_with_last_values() {
  const unsigned int filter = get_current_filter();
  if (!filter) return;
  char key[48];
  const Kelm<char> line = get_stored_text(command_line_key(key, filter));
  run_filter_on_image(line.data, false);
  store_command_line(filter);
}

void run_mode_work(const GimpParam* params) {
  Plugin_state& s = state();
  select_log_output();
  detect_locale();
  if (!get_preview_size(false)) {
    kelm::_exception_mode(0, true);
    set_preview_size(3);
  }
  // A failure here is only reported; the run goes on.
  if (!nuxa::create_path_rc()) {
    std::FILE* const stream = kelm::output();
    std::fputs("\n[nuxa_gimp] Unable to create resources folder.\n", stream);
    std::fflush(stream);
  }
  read_filter_definitions(false, true);
  s.image_id = params[1].data.d_image;
  const gint tile_width = gimp_tile_width();
  // Enough tiles for two rows across the image: a width of 1000 with tiles of 64 gives 2 * 15 + 2
  // = 32, twice the 16 tiles of a row. The fallback of 2 also avoids a division by zero.
  const gint tiles = tile_width > 0 ? 2 * (gimp_image_width(s.image_id) / tile_width) + 2 : 2;
  s.tile_cache_tiles = tiles > 0 ? tiles : 2;
  gimp_tile_cache_ntiles(static_cast<gulong>(s.tile_cache_tiles));
  switch (s.run_mode) {
    case GIMP_RUN_INTERACTIVE: run_interactive(); break;
    case GIMP_RUN_NONINTERACTIVE: run_noninteractive(params); break;
    case GIMP_RUN_WITH_LAST_VALS: run_with_last_values(); break;
    default: break;
  }
}

void plugin_run(const gchar*, gint n_params, const GimpParam* params, gint* n_return_vals,
                GimpParam** return_vals) {
  // GIMP reads the returned array after this function has ended, so it must be static.
  static GimpParam values[1];
  Plugin_state& s = state();
  *n_return_vals = 1;
  *return_vals = values;
  values[0].type = GIMP_PDB_STATUS;
  s.return_status = GIMP_PDB_SUCCESS;
  // Nothing has been opened yet, so this return needs no cleanup; params[0] is read only after the
  // check.
  if (!parameters_are_valid(n_params, params)) {
    values[0].data.d_status = GIMP_PDB_CALLING_ERROR;
    return;
  }
  s.run_mode = params[0].data.d_int32;
  start_step_times();
  // No exception may leave through GIMP's C code. bad_alloc derives from std::exception, so its
  // handler must come first to keep its own message.
  try {
    run_mode_work(params);
  } catch (KelmException& e) {
    report_error(e.what());
    s.return_status = GIMP_PDB_CALLING_ERROR;
  } catch (std::bad_alloc&) {
    report_error("Failed to allocate memory.");
    s.return_status = GIMP_PDB_CALLING_ERROR;
  } catch (std::exception& e) {
    report_error(e.what());
    s.return_status = GIMP_PDB_CALLING_ERROR;
  } catch (...) {
    report_error("Unknown exception.");
    s.return_status = GIMP_PDB_CALLING_ERROR;
  }
  // The cleanup stands after the handlers, so it runs for failed runs too. Clearing each field
  // keeps it from being released twice.
  if (s.preview_image_copy) {
    gimp_image_delete(s.preview_image_copy);
    s.preview_image_copy = 0;
  }
  if (s.log_file) {
    // Messages go back to stdout before the file is closed, so that none is written to a closed
    // stream.
    kelm::output(stdout);
    std::fclose(s.log_file);
    s.log_file = nullptr;
  }
  mark_step("end of the run");
  write_step_times();
  values[0].data.d_status = static_cast<GimpPDBStatusType>(s.return_status);
}

}  // namespace

int main(int argc, char** argv) { return gimp_main(&plugin_info, argc, argv); }

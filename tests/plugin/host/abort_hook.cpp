// Linked into the plug-in that the abort test drives: the first pass of a
// worker's waiting loop asks the running job to stop, as the dialog's Cancel
// does, and says so on the log.
#include "plugin/jobs.h"
#include "plugin/log.h"
#include "plugin/state.h"

namespace {

void abort_on_first_poll(nuxa_gimp::interpreter_job&) {
  static bool requested = false;
  if (requested) return;
  requested = true;
  nuxa_gimp::log_line("test", "abort requested");
  nuxa_gimp::request_abort_of_running_job();
}

const bool installed = (nuxa_gimp::state().poll_hook = abort_on_first_poll, true);

}  // namespace

// The end of an item and of a call of the item loop: views left without
// their owner's buffer become own copies, the groups of `parallel` go, the
// views of the outermost run on a list are detached, and a thread whose
// outermost call ends by an error or an abort gives back its script mutexes.
#include <atomic>

#include "nuxa/commands/parallel.h"
#include "nuxa/commands/views.h"

using namespace kelm_library;

namespace nuxa_commands {

namespace {
thread_local unsigned int frames_of_thread = 0;
thread_local unsigned long long run_of_thread = 0;
std::atomic<unsigned long long> last_run{0};
}  // namespace

unsigned int enter_run_frame() {
  if (!frames_of_thread) run_of_thread = ++last_run;
  return frames_of_thread++;
}

unsigned long long current_thread_run() { return frames_of_thread ? run_of_thread : 0; }

Run_frame::~Run_frame() {
  delete parallel_groups;
  parallel_groups = nullptr;
  // Nothing may leave a destructor; a view that cannot be detached for want
  // of memory keeps its buffer in the registry until a later end.
  try {
    detach_views_at_run_end(images);
  } catch (...) {
  }
  if (!thread_depth) {
    const bool is_failed = std::uncaught_exceptions() > exceptions_at_start;
    if (is_failed || nuxa::process_abort_flag()->load()) release_script_mutexes_of_run();
  }
  if (frames_of_thread) --frames_of_thread;
}

Command::~Command() {
  try {
    detach_orphan_views(images);
  } catch (...) {
  }
}

}  // namespace nuxa_commands

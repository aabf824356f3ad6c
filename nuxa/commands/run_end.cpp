// The end of an item and of a call of the item loop: views left without
// their owner's buffer become images of their own, the groups of `parallel`
// go, the views of the outermost run on a list are detached (an image that
// cannot be kept is an error, never dropped quietly), and a thread whose
// outermost call ends by an error or an abort gives back its script mutexes.
#include <atomic>
#include <vector>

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

namespace {

// The images of lost (emptied: no memory was left to copy them) named in
// the run's error.
void report_lost(nuxa& nx, Images& images, const Texts& names, const std::vector<unsigned int>& lost) {
  if (lost.empty()) return;
  Selection selection(1, static_cast<unsigned int>(lost.size()), 1, 1);
  for (unsigned int l = 0; l < selection.height; ++l) selection[l] = lost[l];
  Text indices, shown;
  nx.format_selection(selection, names, 1, indices);
  nx.format_selection(selection, names, 2, shown);
  const bool is_one = lost.size() == 1;
  nx.error(images, nullptr, nullptr, "Image%s (%s) cannot be kept: not enough memory to copy the values %s.",
           indices.data, shown.data, is_one ? "it shares" : "they share");
}

}  // namespace

void end_item(Command& command) {
  report_lost(command.interpreter, command.images, command.image_names, detach_orphan_views(command.images));
}

void end_run(nuxa& nx, Run_frame& frame) {
  report_lost(nx, frame.images, frame.image_names, detach_views_at_run_end(frame.images, !frame.thread_depth));
}

Run_frame::~Run_frame() {
  delete parallel_groups;
  parallel_groups = nullptr;
  // After an error or an abort (the normal end detached them already):
  // nothing may leave a destructor, and the run's images are not its result.
  try {
    detach_views_at_run_end(images, !thread_depth);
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

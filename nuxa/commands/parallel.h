// What `parallel` and `mutex` leave behind them in a run: the groups of
// records of a call of the item loop, and the script mutexes a thread holds.
#pragma once

#include "nuxa/parallel.h"

namespace nuxa_commands {

// The groups of `parallel` records that one call of the item loop owns (one
// record image per command, one record per command line).
struct Parallel_groups {
  kelm_library::KelmList<_nuxa_parallel<float>> list;
};

// The outermost call of the item loop that runs on the current thread, as
// a number that no earlier outermost call of the process had (0: none).
unsigned long long current_thread_run();

// Unlocks every script mutex that the outermost run of the current thread
// (current_thread_run()) holds.
void release_script_mutexes_of_run();

}  // namespace nuxa_commands

// The current run's abort flag as the image library sees it. The interpreter
// registers the reader of its registry (flags keyed by process); until it
// does, the flag read is an always-false one. Long loops of the library test
// it and leave with KelmAbortException.
#pragma once

#include <atomic>

namespace kelm_library {
namespace kelm {

typedef std::atomic<bool>* (*Abort_flag_reader)();

// Installs the reader (null restores the always-false flag).
void set_abort_flag_reader(Abort_flag_reader reader);

// The flag of the current run, never null.
std::atomic<bool>& abort_flag();

inline bool is_abort_requested() { return abort_flag().load(std::memory_order_relaxed); }

// Throws KelmAbortException when the current run's abort flag is set.
void test_abort();

}  // namespace kelm
}  // namespace kelm_library

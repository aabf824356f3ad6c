// The current run's abort flag as the image library sees it. The interpreter
// registers the reader of its registry (flags keyed by process); until it
// does, the flag read is an always-false one. Long loops of the library test
// it and leave with KelmAbortException.
#pragma once

#include <atomic>

#include "kelm/core/exception.h"
#include "kelm/core/types.h"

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

// Poll of the abort flag in a long loop over pixels, called once a row (or
// once per tile or unit of the work) with the work done since the last call,
// counted in values (times the taps or the steps of each, for heavy work).
// The flag is read every 2^14 values, from one row or a few; it is looked up
// (behind the interpreter's lock) at the first read, so that small images
// never pay for it. Reading the flag changes nothing of the results.
class Abort_poll {
 public:
  void operator()(uint64 work) {
    if ((done_ += work) < 16384) return;
    done_ = 0;
    if (!flag_) flag_ = &abort_flag();
    if (flag_->load(std::memory_order_relaxed)) throw KelmAbortException();
  }

 private:
  std::atomic<bool>* flag_ = nullptr;
  uint64 done_ = 0;
};

// body(begin, end) over [0, n) in runs of some 2^14 values of work (each
// index costing `cost` values), the abort flag polled between runs: the
// tiles of a flat loop over the values of an image.
template<typename Body>
inline void for_polled_runs(const uint64 n, const uint64 cost, Body&& body) {
  Abort_poll poll;
  const uint64 c = cost ? cost : 1, run = c >= 16384 ? 1 : 16384 / c;
  for (uint64 k = 0; k < n;) {
    const uint64 end = n - k > run ? k + run : n;
    body(k, end);
    poll((end - k) * c);
    k = end;
  }
}

}  // namespace kelm
}  // namespace kelm_library

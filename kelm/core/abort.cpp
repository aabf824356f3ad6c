// Access of the image library to the current run's abort flag.
#include "kelm/core/abort.h"

#include "kelm/core/exception.h"

namespace kelm_library {
namespace kelm {

namespace {
std::atomic<Abort_flag_reader>& reader_slot() {
  static std::atomic<Abort_flag_reader> reader(nullptr);
  return reader;
}
std::atomic<bool>& never_set() {
  static std::atomic<bool> flag(false);
  return flag;
}
}  // namespace

void set_abort_flag_reader(Abort_flag_reader reader) { reader_slot().store(reader); }

std::atomic<bool>& abort_flag() {
  const Abort_flag_reader reader = reader_slot().load();
  if (reader) {
    std::atomic<bool>* const flag = reader();
    if (flag) return *flag;
  }
  return never_set();
}

void test_abort() {
  if (is_abort_requested()) throw KelmAbortException();
}

}  // namespace kelm
}  // namespace kelm_library

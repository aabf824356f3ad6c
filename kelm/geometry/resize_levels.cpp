// The cap on the vector forms of the float resize passes.
#include "kelm/geometry/resize_levels.h"

#include <atomic>

namespace kelm_library {
namespace kelm {

namespace {
std::atomic<int>& level_cap() {
  static std::atomic<int> cap(2);
  return cap;
}
}  // namespace

int resize_vector_level_cap(int level) { return level_cap().exchange(level); }
int resize_vector_level_cap() { return level_cap().load(std::memory_order_relaxed); }

}  // namespace kelm
}  // namespace kelm_library

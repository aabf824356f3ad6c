// The process-wide slot of the buffer keeper.
#include "kelm/core/buffer_keeper.h"

namespace kelm_library {
namespace kelm {

std::atomic<Buffer_keeper>& buffer_keeper() {
  static std::atomic<Buffer_keeper> keeper(nullptr);
  return keeper;
}

}  // namespace kelm
}  // namespace kelm_library

// Mirror members of Kelm<uint64> and Kelm<int64>.
#include "kelm/geometry/mirror_impl.h"

namespace kelm_library {
template Kelm<uint64>& Kelm<uint64>::mirror(char);
template Kelm<int64>& Kelm<int64>::mirror(char);
}  // namespace kelm_library

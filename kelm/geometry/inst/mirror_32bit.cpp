// Mirror members of Kelm<unsigned int> and Kelm<int>.
#include "kelm/geometry/mirror_impl.h"

namespace kelm_library {
template Kelm<unsigned int>& Kelm<unsigned int>::mirror(char);
template Kelm<int>& Kelm<int>::mirror(char);
}  // namespace kelm_library

// Mirror members of Kelm<unsigned short> and Kelm<short>.
#include "kelm/geometry/mirror_impl.h"

namespace kelm_library {
template Kelm<unsigned short>& Kelm<unsigned short>::mirror(char);
template Kelm<short>& Kelm<short>::mirror(char);
}  // namespace kelm_library

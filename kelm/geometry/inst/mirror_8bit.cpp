// Mirror members of Kelm<char> and Kelm<unsigned char>.
#include "kelm/geometry/mirror_impl.h"

namespace kelm_library {
template Kelm<char>& Kelm<char>::mirror(char);
template Kelm<unsigned char>& Kelm<unsigned char>::mirror(char);
}  // namespace kelm_library

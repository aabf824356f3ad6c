// Permutation members of Kelm<unsigned char>.
#include "kelm/geometry/permute_impl.h"

namespace kelm_library {
template Kelm<unsigned char> Kelm<unsigned char>::get_permute_axes(const char*) const;
template Kelm<unsigned char>& Kelm<unsigned char>::permute_axes(const char*);
}  // namespace kelm_library

// Append members of KelmList<unsigned int> and KelmList<int>.
#include "kelm/geometry/append_impl.h"

namespace kelm_library {
template Kelm<unsigned int> KelmList<unsigned int>::get_append(char, float) const;
template Kelm<int> KelmList<int>::get_append(char, float) const;
}  // namespace kelm_library

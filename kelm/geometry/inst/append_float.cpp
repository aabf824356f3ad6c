// Append members of Kelm<float> and KelmList<float>.
#include "kelm/geometry/append_impl.h"

namespace kelm_library {
template Kelm<float> KelmList<float>::get_append(char, float) const;
}  // namespace kelm_library

// Append members of Kelm<float> and KelmList<float>.
#include "kelm/geometry/append_impl.h"

namespace kelm_library {
template Kelm<float> KelmList<float>::get_append(char, float) const;
template Kelm<float> Kelm<float>::get_append(const Kelm<float>&, char, float) const;
template Kelm<float>& Kelm<float>::append(const Kelm<float>&, char, float);
}  // namespace kelm_library

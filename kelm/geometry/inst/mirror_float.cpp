// Mirror members of Kelm<float> and Kelm<double>.
#include "kelm/geometry/mirror_impl.h"

namespace kelm_library {
template Kelm<float>& Kelm<float>::mirror(char);
template Kelm<double>& Kelm<double>::mirror(char);
template Kelm<float> Kelm<float>::get_mirror(const char*) const;
}  // namespace kelm_library

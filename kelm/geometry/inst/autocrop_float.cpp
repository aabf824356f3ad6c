// Autocrop members of Kelm<float>.
#include "kelm/geometry/autocrop_impl.h"

namespace kelm_library {
template Kelm<int> Kelm<float>::autocrop_bounds(const float&, char) const;
template Kelm<float>& Kelm<float>::autocrop(const float&, const char*);
template Kelm<float>& Kelm<float>::autocrop(const float*, const char*);
template Kelm<float>& Kelm<float>::autocrop(const Kelm<float>&, const char*);
template Kelm<float> Kelm<float>::get_autocrop(const Kelm<float>&) const;
}  // namespace kelm_library

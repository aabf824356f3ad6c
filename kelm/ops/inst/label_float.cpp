// Labelling members of Kelm<float>.
#include "kelm/ops/label_impl.h"

namespace kelm_library {
template Kelm<uint64> Kelm<float>::get_label(bool, float) const;
template Kelm<uint64> Kelm<float>::_label(unsigned int, const int*, const int*, const int*, float) const;
}  // namespace kelm_library

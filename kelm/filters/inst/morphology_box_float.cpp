// Box morphology members of Kelm<float>.
#include "kelm/filters/morphology_box_impl.h"

namespace kelm_library {
template Kelm<float>& Kelm<float>::dilate(unsigned int, unsigned int, unsigned int);
template Kelm<float>& Kelm<float>::erode(unsigned int, unsigned int, unsigned int);
}  // namespace kelm_library

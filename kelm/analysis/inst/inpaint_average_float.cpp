// Neighbourhood inpainting members of Kelm<float>.
#include "kelm/analysis/inpaint_average_impl.h"

namespace kelm_library {
template Kelm<float>& Kelm<float>::inpaint(const Kelm<float>&, unsigned int);
}  // namespace kelm_library

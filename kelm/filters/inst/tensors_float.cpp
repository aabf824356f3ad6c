// Structure and diffusion tensor members of Kelm<float>.
#include "kelm/filters/tensors_impl.h"

namespace kelm_library {
template Kelm<float> Kelm<float>::get_structure_tensors(bool) const;
template Kelm<float>& Kelm<float>::structure_tensors(bool);
template Kelm<float>& Kelm<float>::diffusion_tensors(float, float, float, float, bool);
}  // namespace kelm_library

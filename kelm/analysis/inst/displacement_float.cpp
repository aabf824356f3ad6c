// Displacement field members of Kelm<float>.
#include "kelm/analysis/displacement_impl.h"

namespace kelm_library {
// Explicit instantiation emits the float bodies in this unit; the const form returns a new image
// by value, the other a reference.
template Kelm<float> Kelm<float>::get_displacement(const Kelm<float>&, float, float, unsigned int, unsigned int, bool,
                                                   const Kelm<float>&) const;
template Kelm<float>& Kelm<float>::displacement(const Kelm<float>&, float, float, unsigned int, unsigned int, bool,
                                                const Kelm<float>&);
}  // namespace kelm_library

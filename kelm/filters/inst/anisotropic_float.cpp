// Anisotropic smoothing members of Kelm<float>.
#include "kelm/filters/anisotropic_impl.h"

namespace kelm_library {
// Explicitly instantiates both blur_anisotropic overloads for float, the one taking an image and
// the one taking only scalar parameters, from the templates in the included header.
template Kelm<float>& Kelm<float>::blur_anisotropic(const Kelm<float>&, float, float, float, float, unsigned int,
                                                    bool);
template Kelm<float>& Kelm<float>::blur_anisotropic(float, float, float, float, float, float, float, float,
                                                    unsigned int, bool);
}  // namespace kelm_library

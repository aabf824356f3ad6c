// The predefined palettes of Kelm<float>.
#include "kelm/ops/palettes_impl.h"

namespace kelm_library {
// Each of the eight returns a reference to a const image, so a caller that wants to change a
// palette must work on its own copy.
template const Kelm<float>& Kelm<float>::default_LUT256();
template const Kelm<float>& Kelm<float>::HSV_LUT256();
template const Kelm<float>& Kelm<float>::lines_LUT256();
template const Kelm<float>& Kelm<float>::hot_LUT256();
template const Kelm<float>& Kelm<float>::cool_LUT256();
template const Kelm<float>& Kelm<float>::jet_LUT256();
template const Kelm<float>& Kelm<float>::flag_LUT256();
template const Kelm<float>& Kelm<float>::cube_LUT256();
}  // namespace kelm_library

// Colour-space conversions: HSV to RGB of Kelm<float>, RGB and YCbCr of
// Kelm<unsigned char>.
#include "kelm/ops/colour_spaces_impl.h"

namespace kelm_library {
template Kelm<float>& Kelm<float>::HSVtoRGB();
template Kelm<unsigned char>& Kelm<unsigned char>::RGBtoYCbCr();
template Kelm<unsigned char>& Kelm<unsigned char>::YCbCrtoRGB();
}  // namespace kelm_library

// Interpolating readers of Kelm<float>.
#include "kelm/geometry/interpolate_impl.h"

namespace kelm_library {
// Instantiates the float readers, whose definitions in the implementation header are inline, so
// that code seeing only their declarations can link. Linear and cubic readers come in pairs: the
// plain form ends with an outside value, the _clamped form has none. Interpolated coordinates are
// float and the remaining ones are unsigned indices.
template float Kelm<float>::linear_atX(float, unsigned int, unsigned int, unsigned int, const float&) const;
template float Kelm<float>::linear_atX_clamped(float, unsigned int, unsigned int, unsigned int) const;
template float Kelm<float>::linear_atXY(float, float, unsigned int, unsigned int, const float&) const;
template float Kelm<float>::linear_atXY_clamped(float, float, unsigned int, unsigned int) const;
template float Kelm<float>::linear_atXYZ(float, float, float, unsigned int, const float&) const;
template float Kelm<float>::linear_atXYZ_clamped(float, float, float, unsigned int) const;
template float Kelm<float>::linear_atXYZC(float, float, float, float, const float&) const;
template float Kelm<float>::linear_atXYZC_clamped(float, float, float, float) const;
// The cubic readers stop at three axes, so the channel stays a whole index in each of them.
template float Kelm<float>::cubic_atX(float, unsigned int, unsigned int, unsigned int, const float&) const;
template float Kelm<float>::cubic_atX_clamped(float, unsigned int, unsigned int, unsigned int) const;
template float Kelm<float>::cubic_atXY(float, float, unsigned int, unsigned int, const float&) const;
template float Kelm<float>::cubic_atXY_clamped(float, float, unsigned int, unsigned int) const;
template float Kelm<float>::cubic_atXYZ(float, float, float, unsigned int, const float&) const;
template float Kelm<float>::cubic_atXYZ_clamped(float, float, float, unsigned int) const;
}  // namespace kelm_library

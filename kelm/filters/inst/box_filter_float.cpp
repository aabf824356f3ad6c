// Box filter members of Kelm<float>.
#include "kelm/filters/box_filter_impl.h"

namespace kelm_library {
// Emits the float box filters: the single-axis and whole-image members that work in place, the
// const form returning a new image, and the line routine working on a raw pointer.
template Kelm<float>& Kelm<float>::boxfilter(float, int, char, bool, unsigned int);
template Kelm<float>& Kelm<float>::blur_box(float, float, float, float, int, bool, unsigned int);
template Kelm<float> Kelm<float>::get_blur_box(float, int, bool, unsigned int) const;
template Kelm<float>& Kelm<float>::blur_box(float, bool);
template void Kelm<float>::box_filter_line(float*, unsigned int, uint64, int, bool, unsigned int, float);
}  // namespace kelm_library

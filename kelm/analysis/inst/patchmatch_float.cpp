// PatchMatch members of Kelm<float>.
#include "kelm/analysis/patchmatch_impl.h"

namespace kelm_library {
// Emits the float matching members; this overload returns an int image and takes a writable float
// image last.
template Kelm<int> Kelm<float>::get_patchmatch(const Kelm<float>&, unsigned int, unsigned int, unsigned int,
                                               unsigned int, unsigned int, const Kelm<float>&, bool,
                                               Kelm<float>&) const;
// Return type alone cannot separate overloads: here the bool comes before the last image, above it
// follows one.
template Kelm<float> Kelm<float>::get_patchmatch(const Kelm<float>&, unsigned int, unsigned int, unsigned int,
                                                 unsigned int, unsigned int, bool, const Kelm<float>&) const;
template Kelm<float>& Kelm<float>::patchmatch(const Kelm<float>&, unsigned int, unsigned int, unsigned int,
                                              unsigned int, unsigned int, bool, const Kelm<float>&);
// Nine unsigned values stand in a row, so arguments passed in the wrong order still compile.
template float Kelm<float>::_patch_ssd(const Kelm<float>&, const Kelm<float>&, unsigned int, unsigned int,
                                       unsigned int, unsigned int, unsigned int, unsigned int, unsigned int,
                                       unsigned int, unsigned int, float);
}  // namespace kelm_library
